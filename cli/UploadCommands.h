#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandGroup.h"
#include "cli/PutRun.h"

namespace kelvo {

class CliSession;

// kelvo put PATH... [--to FOLDER] [--on-conflict RULE] and kelvo backup [DIR].
class UploadCommands : public CommandGroup {
  public:
    // The local paths of a put and the service's folder they go into.
    struct PutPaths {
        std::vector<std::string> local;
        std::string folder;
    };

    explicit UploadCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    // Uploads local files and folders into a folder of the service (see PutRun). A file is
    // hashed and cut into blocks from the disk, never held in memory whole. `conflictRule`
    // is "replace", "rename", "skip", or "" for a taken name to fail.
    int put(const std::vector<std::string>& paths, const std::optional<std::string>& to,
            const std::string& conflictRule);
    // Backs up the pictures of a folder (default: the configured album) into the backup
    // folder, skipping those already backed up; an interrupted backup resumes where the
    // service stopped receiving.
    int backup(const std::optional<std::string>& dir);

    // --to names the folder. Without it, the last of two or more paths is the folder when
    // nothing on this machine has that name, as in the form kelvo put FILE FOLDER; else the
    // folder is /Netdisk. The folder is a path of the service as FileCommands::remotePath
    // reads it.
    static PutPaths splitPaths(std::vector<std::string> paths,
                               const std::optional<std::string>& to);
    // The rule of --on-conflict; none for a word that is none.
    static std::optional<PutRun::OnConflict> onConflict(const std::string& rule);

  private:
    CliSession& session_;
    CLI::App* put_ = nullptr;
    CLI::App* backup_ = nullptr;
    std::vector<std::string> paths_;
    std::optional<std::string> to_;
    std::string onConflict_;
    std::optional<std::string> dir_;
};

}  // namespace kelvo
