#pragma once

#include <optional>
#include <string>

#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;

// kelvo put FILE [FOLDER] and kelvo backup [DIR].
class UploadCommands : public CommandGroup {
  public:
    explicit UploadCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    // Uploads a local file into a folder of the service (default /Netdisk). The file is
    // hashed and cut into blocks from the disk, never held in memory whole.
    int put(const std::string& file, const std::optional<std::string>& folder);
    // Backs up the pictures of a folder (default: the configured album) into the backup
    // folder, skipping those already backed up; an interrupted backup resumes where the
    // service stopped receiving.
    int backup(const std::optional<std::string>& dir);

  private:
    CliSession& session_;
    CLI::App* put_ = nullptr;
    CLI::App* backup_ = nullptr;
    std::string file_;
    std::optional<std::string> folder_;
    std::optional<std::string> dir_;
};

}  // namespace kelvo
