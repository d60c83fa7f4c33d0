#pragma once

#include <optional>
#include <string>

#include "app/Value.h"
#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;
class FileInfo;
class Waiter;

// kelvo ls, stat, rm, rename, mkdir and recent. Each returns the process's exit code.
class FileCommands : public CommandGroup {
  public:
    struct ListOptions {
        std::optional<std::string> path;
        std::string sort;  // "", "name", "time", "type", "size"
        bool desc = false;
        bool longForm = false;
        bool json = false;
    };

    explicit FileCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    int ls(const ListOptions& options);
    int stat(const std::string& path, bool json);
    int rm(const std::string& path, bool yes);
    int rename(const std::string& path, const std::string& newName);
    int mkdir(const std::string& path);
    int recent(bool json);

    // The sort code of a key name and direction; 0 for no key.
    static int sortCode(const std::string& key, bool desc);
    // One line of a long listing: kind, size, last change, name.
    static std::string longLine(const Json& record);
    // A path as the service knows it: leading "/" kept, trailing "/" dropped; a relative
    // path is taken under "/Netdisk" (but "Syncbox", the sync folder, stands as it is).
    static std::string remotePath(const std::string& path);

    // The entry at `path`, as a record with its bare name and its folder as parent; says on
    // standard error when there is none.
    std::optional<std::shared_ptr<FileInfo>> lookUp(const std::string& path);
    // The service's records of a folder now, never the cached ones; none after saying why
    // ("文件夹不存在: PATH" for a folder that is not there).
    std::optional<Json> listing(const std::string& path);
    // Changes on the service; each says on standard error why it failed, unless the
    // service's own message said it already.
    bool makeFolder(const std::string& path);
    bool remove(const FileInfo& file);
    bool renameTo(const FileInfo& file, const std::string& newName);
    // Whether the last call above ended because its wait ran out: the service is not
    // answering, and further calls would wait as long.
    bool expired() const { return expired_; }

  private:
    // Waits for the answer to a change (新建文件夹, 删除, 重命名) of `path`: true when the
    // service answered, else the failure said on standard error.
    bool answered(Waiter& waiter, const std::string& change, const std::string& path);
    CliSession& session_;
    CLI::App* ls_ = nullptr;
    CLI::App* stat_ = nullptr;
    CLI::App* rm_ = nullptr;
    CLI::App* rename_ = nullptr;
    CLI::App* mkdir_ = nullptr;
    CLI::App* recent_ = nullptr;
    ListOptions list_;
    std::string path_;
    std::string newName_;
    bool yes_ = false;
    bool json_ = false;
    bool expired_ = false;
};

}  // namespace kelvo
