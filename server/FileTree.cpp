/*
 * Keeps each account's folder tree as rows of an entries table keyed by account and full path,
 * each row also holding its parent path and bare name so a listing is one query on parent. Static
 * helpers check client text, turn it into canonical paths and split those paths. Reads go through
 * fromRow. Each write method runs inside db_.transaction and returns "" or a refusal, with
 * "internal error" when the transaction failed without one. Removal copies rows into a trash table
 * before deleting them. A move rewrites, by prefix, the path and parent of every row below the
 * moved folder. Attributes are a JSON object stored as text.
 */
#include "server/FileTree.h"

#include <array>

#include "app/Utf8.h"

namespace kelvo::server {

namespace {

// The order of these columns must match the row indexes 0 to 10 that fromRow reads.
constexpr const char* kColumns =
    "id, user_id, path, parent, name, type, size, md5, create_time, modify_time, attrs";
// This limit applies to the raw text in bytes, before empty components are dropped.
constexpr std::size_t kMaxPathBytes = 4096;
// These are the keys record fills from the entry itself, so setAttrs refuses to store them.
constexpr std::array<const char*, 9> kReservedAttrs = {
    "name", "type", "size", "md5", "url", "createTime", "modifyTime", "fileCount", "dirCount"};

}  // namespace

// Sizes are in bytes. The loop reads unsigned bytes, so bytes of 0x80 and above pass through to
// the UTF-8 check, while a byte such as the tab in "a\tb" is refused here.
bool FileTree::isSafeComponent(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
            return false;
        }
    }
    return Utf8::isValid(name);
}

// Empty components are dropped, so leading, doubled and trailing slashes vanish: "Netdisk//a/"
// becomes "/Netdisk/a". "." and ".." are refused rather than resolved. The loop runs while start
// <= size so that the last component is read; start then becomes size + 1.
std::optional<std::string> FileTree::canonical(const std::string& text, std::string* error) {
    if (text.size() > kMaxPathBytes) {
        *error = "path too long";
        return std::nullopt;
    }
    std::string path;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            slash = text.size();
        }
        const std::string component = text.substr(start, slash - start);
        if (!component.empty()) {
            if (!isSafeComponent(component)) {
                *error = "invalid name in path";
                return std::nullopt;
            }
            path += "/" + component;
        }
        start = slash + 1;
    }
    // rfind with position 0 is a prefix test, and the trailing slash keeps "/Netdiskx" out. A path
    // outside both roots is refused with the same text as one that does not exist.
    if (path != "/Netdisk" && path != "/Syncbox" && path.rfind("/Netdisk/", 0) != 0 &&
        path.rfind("/Syncbox/", 0) != 0) {
        *error = text + " is not exist";
        return std::nullopt;
    }
    return path;
}

// "/Netdisk/a/b" gives "/Netdisk/a". A root such as "/Netdisk" gives "", which callers use to
// recognise a root.
std::string FileTree::parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string FileTree::nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Stored attributes that fail to parse, or parse to something other than an object, are replaced
// by an empty object instead of throwing.
FileTree::Entry FileTree::fromRow(const Database::Row& row) {
    Entry e;
    e.id = std::stoll(row[0]);
    e.userId = std::stoll(row[1]);
    e.path = row[2];
    e.parent = row[3];
    e.name = row[4];
    e.type = row[5];
    e.size = std::stoll(row[6]);
    e.md5 = row[7];
    e.createTime = std::stoll(row[8]);
    e.modifyTime = std::stoll(row[9]);
    e.attrs = nlohmann::json::parse(row[10], nullptr, false);
    if (!e.attrs.is_object()) {
        e.attrs = nlohmann::json::object();
    }
    return e;
}

// Folders already present are skipped, so calling this again is harmless. It stops at the first
// folder that cannot be made.
bool FileTree::createRoots(long long userId, long long now) {
    for (const char* path :
         {"/Netdisk", "/Syncbox", "/Netdisk/我的文件", "/Netdisk/我收到的文件"}) {
        if (!find(userId, path) && !makeFolder(userId, path, now).empty()) {
            return false;
        }
    }
    return true;
}

std::optional<FileTree::Entry> FileTree::find(long long userId, const std::string& path) {
    const auto rows = db_.query(
        std::string("SELECT ") + kColumns + " FROM entries WHERE user_id = ? AND path = ?",
        {userId, path});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fromRow(rows[0]);
}

std::optional<FileTree::Entry> FileTree::byId(long long id) {
    const auto rows =
        db_.query(std::string("SELECT ") + kColumns + " FROM entries WHERE id = ?", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return fromRow(rows[0]);
}

// Ordering by type puts "Directory" rows before "File" rows, then sorts each group by name.
std::vector<FileTree::Entry> FileTree::children(long long userId, const std::string& path) {
    std::vector<Entry> list;
    for (const auto& row : db_.query(std::string("SELECT ") + kColumns +
                                         " FROM entries WHERE user_id = ? AND parent = ? "
                                         "ORDER BY type, name",
                                     {userId, path})) {
        list.push_back(fromRow(row));
    }
    return list;
}

// Only direct children are counted, and any type other than "Directory" is counted as a file.
std::pair<long long, long long> FileTree::counts(long long userId, const std::string& path) {
    long long files = 0;
    long long folders = 0;
    for (const auto& row : db_.query(
             "SELECT type, count(*) FROM entries WHERE user_id = ? AND parent = ? GROUP BY type",
             {userId, path})) {
        (row[0] == "Directory" ? folders : files) = std::stoll(row[1]);
    }
    return {files, folders};
}

// ?1 binds the one user id into both subqueries, and coalesce makes an account without rows count
// as 0.
long long FileTree::usedSpace(long long userId) {
    // the account's files and the bytes of its unfinished uploads
    return std::stoll(db_.scalar(
        "SELECT (SELECT coalesce(sum(size), 0) FROM entries WHERE user_id = ?1 AND type = 'File')"
        " + (SELECT coalesce(sum(received), 0) FROM uploads WHERE user_id = ?1)",
        {userId}, "0"));
}

// Either a File entry with the same md5 and size, or a grants row, is enough.
bool FileTree::ownsContent(long long userId, const std::string& md5, long long size) {
    return !db_.query(
                   "SELECT 1 FROM entries WHERE user_id = ? AND md5 = ? AND size = ? "
                   "AND type = 'File' LIMIT 1",
                   {userId, md5, size})
                .empty() ||
           !db_.query("SELECT 1 FROM grants WHERE user_id = ? AND md5 = ? AND size = ?",
                      {userId, md5, size})
                .empty();
}

// Take "/Netdisk/a/b" when only /Netdisk exists: missing becomes [/Netdisk/a/b, /Netdisk/a], and
// the rows are inserted as a and then b. A File found on the way stops the climb and then fails
// the parent check as not existing.
std::string FileTree::makeFolder(long long userId, const std::string& path, long long now) {
    std::string result;
    const bool ok = db_.transaction([&] {
        if (find(userId, path)) {
            result = kSameName;
            return false;
        }
        // Missing parents are made first, from the top down.
        std::vector<std::string> missing{path};
        for (std::string p = parentOf(path); !p.empty() && !find(userId, p); p = parentOf(p)) {
            missing.push_back(p);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const std::string parent = parentOf(*it);
            if (!parent.empty()) {
                const auto above = find(userId, parent);
                if (!above || !above->isFolder()) {
                    result = notExist(parent);
                    return false;
                }
            }
            if (!db_.exec("INSERT INTO entries (user_id, path, parent, name, type, create_time, "
                          "modify_time) VALUES (?, ?, ?, ?, 'Directory', ?, ?)",
                          {userId, *it, parent, nameOf(*it), now, now}, &result)) {
                return false;
            }
        }
        return true;
    });
    if (!ok && result.empty()) {
        result = "internal error";
    }
    return result;
}

// Unlike makeFolder, no parents are made here: the parent must already exist as a folder.
std::string FileTree::addFile(long long userId, const std::string& path, long long size,
                              const std::string& md5, long long now) {
    std::string result;
    const bool ok = db_.transaction([&] {
        const std::string parent = parentOf(path);
        const auto folder = find(userId, parent);
        if (!folder || !folder->isFolder()) {
            result = notExist(parent);
            return false;
        }
        if (find(userId, path)) {
            result = kSameName;
            return false;
        }
        return db_.exec(
            "INSERT INTO entries (user_id, path, parent, name, type, size, md5, "
            "create_time, modify_time) VALUES (?, ?, ?, ?, 'File', ?, ?, ?, ?)",
            {userId, path, parent, nameOf(path), size, md5, now, now}, &result);
    });
    if (!ok && result.empty()) {
        result = "internal error";
    }
    return result;
}

std::string FileTree::remove(long long userId, const std::string& path, long long now) {
    // Roots are refused before any transaction opens.
    if (parentOf(path).empty()) {
        return "the root folder cannot be removed";
    }
    std::string result;
    // The trash copy comes first because the DELETE removes the rows it reads. Matching on path +
    // "/" keeps "/Netdisk/ab" out when "/Netdisk/a" is removed.
    const bool ok = db_.transaction([&] {
        if (!find(userId, path)) {
            result = notExist(path);
            return false;
        }
        // Lengths in characters on both sides: substr() counts characters in text.
        const std::vector<Database::Value> scope{userId, path, path + "/"};
        return db_.exec(
                   "INSERT INTO trash (user_id, path, type, size, md5, deleted) "
                   "SELECT user_id, path, type, size, md5, " +
                       std::to_string(now) +
                       " FROM entries WHERE user_id = ?1 AND (path = ?2 OR "
                       "substr(path, 1, length(?3)) = ?3)",
                   scope, &result) &&
               db_.exec(
                   "DELETE FROM entries WHERE user_id = ?1 AND (path = ?2 OR "
                   "substr(path, 1, length(?3)) = ?3)",
                   scope, &result);
    });
    if (!ok && result.empty()) {
        result = "internal error";
    }
    return result;
}

std::string FileTree::move(long long userId, const std::string& from, const std::string& to,
                           long long now) {
    (void)now;
    // now is not used.
    if (parentOf(from).empty() || parentOf(to).empty()) {
        return "the root folder cannot be moved";
    }
    // Moving "/Netdisk/a" to "/Netdisk/a/b" is refused, while moving it to "/Netdisk/ab" is
    // allowed.
    if (to == from || to.rfind(from + "/", 0) == 0) {
        return "a folder cannot be moved into itself";
    }
    std::string result;
    const bool ok = db_.transaction([&] {
        const auto entry = find(userId, from);
        if (!entry) {
            result = notExist(from);
            return false;
        }
        const auto folder = find(userId, parentOf(to));
        if (!folder || !folder->isFolder()) {
            result = notExist(parentOf(to));
            return false;
        }
        if (find(userId, to)) {
            result = kSameName;
            return false;
        }
        // The entry is moved by id first. Its new path cannot start with from + "/" (refused
        // above), so the prefix UPDATE cannot catch it again.
        return db_.exec("UPDATE entries SET path = ?, parent = ?, name = ? WHERE id = ?",
                        {to, parentOf(to), nameOf(to), entry->id}, &result) &&
               db_.exec(
                   "UPDATE entries SET path = ?1 || substr(path, length(?3)), "
                   "parent = ?1 || substr(parent, length(?3)) "
                   "WHERE user_id = ?2 AND substr(path, 1, length(?3)) = ?3",
                   {to, userId, from + "/"}, &result);
    });
    if (!ok && result.empty()) {
        result = "internal error";
    }
    return result;
}

// The checks run before the transaction. Keys are merged one by one, so stored keys not named
// stay. The dump replaces invalid UTF-8 instead of throwing.
std::string FileTree::setAttrs(long long userId, const std::string& path,
                               const nlohmann::json& attrs) {
    if (!attrs.is_object()) {
        return "attributes must be an object";
    }
    for (const char* reserved : kReservedAttrs) {
        if (attrs.contains(reserved)) {
            return std::string("attribute ") + reserved + " cannot be set";
        }
    }
    if (attrs.contains("update") && !attrs["update"].is_array()) {
        return "update must be a list";
    }
    std::string result;
    const bool ok = db_.transaction([&] {
        auto entry = find(userId, path);
        if (!entry) {
            result = notExist(path);
            return false;
        }
        for (const auto& [key, value] : attrs.items()) {
            entry->attrs[key] = value;
        }
        return db_.exec(
            "UPDATE entries SET attrs = ? WHERE id = ?",
            {entry->attrs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
             entry->id},
            &result);
    });
    if (!ok && result.empty()) {
        result = "internal error";
    }
    return result;
}

}  // namespace kelvo::server
