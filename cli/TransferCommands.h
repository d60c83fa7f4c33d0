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
// out when a folder is given.
class TransferCommands : public CommandGroup {
  public:
    explicit TransferCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    int get(const std::string& remote, const std::optional<std::string>& folder);
    int transfers();

    // Copies a file into a folder under its own name, written aside and renamed into place.
    static bool copyInto(const std::string& file, const std::string& folder,
                         const std::string& name, std::string* copied, std::string* error);

  private:
    // The complete file's path, or none after a failure (already shown).
    std::optional<std::string> download(const std::shared_ptr<FileInfo>& file);
    bool alreadyHere(const FileInfo& file, const std::string& complete) const;

    CliSession& session_;
    CLI::App* get_ = nullptr;
    CLI::App* transfers_ = nullptr;
    std::string remote_;
    std::optional<std::string> to_;
};

}  // namespace kelvo
