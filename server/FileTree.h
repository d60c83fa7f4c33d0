#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/Database.h"

namespace kelvo::server {

// The folder entries of every account. A path is canonical when it is "/" followed by
// components joined with "/", the first being one of the roots "Netdisk" or "Syncbox".
// Every query is scoped to one account: nothing here reaches another account's entries.
class FileTree {
  public:
    static constexpr const char* kSameName = "目标文件夹下面包含同名文件";

    struct Entry {
        long long id = 0;
        long long userId = 0;
        std::string path;
        std::string parent;
        std::string name;
        std::string type;  // "Directory" or "File"
        long long size = 0;
        std::string md5;
        long long createTime = 0;
        long long modifyTime = 0;
        nlohmann::json attrs = nlohmann::json::object();

        bool isFolder() const { return type == "Directory"; }
    };

    explicit FileTree(Database& db) : db_(db) {}

    // A name that may stand as one component: valid UTF-8, 1 to 255 bytes, not "." or "..",
    // without "/", "\\", NUL or other control characters.
    static bool isSafeComponent(const std::string& name);
    // The canonical form of a path the client sent ("Netdisk", "/Netdisk//a" and "/Netdisk/a/"
    // are accepted); none with `error` set for a hostile or foreign path.
    static std::optional<std::string> canonical(const std::string& text, std::string* error);
    static std::string parentOf(const std::string& path);
    static std::string nameOf(const std::string& path);
    static std::string notExist(const std::string& path) { return path + " is not exist"; }

    // The roots and the two folders the service provides in every account.
    bool createRoots(long long userId, long long now);

    std::optional<Entry> find(long long userId, const std::string& path);
    std::optional<Entry> byId(long long id);
    std::vector<Entry> children(long long userId, const std::string& path);
    // Files and folders directly inside the folder.
    std::pair<long long, long long> counts(long long userId, const std::string& path);
    long long usedSpace(long long userId);
    // True when the account names this content in a file or has uploaded it.
    bool ownsContent(long long userId, const std::string& md5, long long size);

    // Each returns "" on success, otherwise the refusal's text.
    // Creates the folder and its missing parents; an existing entry of that name is refused.
    std::string makeFolder(long long userId, const std::string& path, long long now);
    std::string addFile(long long userId, const std::string& path, long long size,
                        const std::string& md5, long long now);
    // Moves the entry and everything below it to the recycle area.
    std::string remove(long long userId, const std::string& path, long long now);
    std::string move(long long userId, const std::string& from, const std::string& to,
                     long long now);
    std::string setAttrs(long long userId, const std::string& path, const nlohmann::json& attrs);

  private:
    static Entry fromRow(const Database::Row& row);

    Database& db_;
};

}  // namespace kelvo::server
