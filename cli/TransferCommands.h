#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;
class FileInfo;

// kelvo get and kelvo transfers. A download goes into the document folder exactly as the
// tablet's does (a download object of the pool, the partial file, resume), and is copied
// out when a folder is given. kelvo get -r takes a whole folder (see FolderGet).
class TransferCommands : public CommandGroup {
  public:
    explicit TransferCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    int get(const std::string& remote, const std::optional<std::string>& folder,
            bool recursive = false);
    int transfers();

    // The complete file of a remote one in the document folder: there already, or
    // downloaded now, resuming what an earlier attempt left. None after a failure, which has
    // been said; `expired` tells whether the wait for it ran out.
    std::optional<std::string> fetch(const std::shared_ptr<FileInfo>& file,
                                     bool* expired = nullptr);

    // Copies a file into a folder under its own name, written aside and renamed into place.
    static bool copyInto(const std::string& file, const std::string& folder,
                         const std::string& name, std::string* copied, std::string* error);

  private:
    std::optional<std::string> download(const std::shared_ptr<FileInfo>& file, bool* expired);
    bool alreadyHere(const FileInfo& file, const std::string& complete) const;

    CliSession& session_;
    CLI::App* get_ = nullptr;
    CLI::App* transfers_ = nullptr;
    std::string remote_;
    std::optional<std::string> to_;
    bool recursive_ = false;
};

}  // namespace kelvo
