/*
 * Registers the six folder calls on the REST endpoint and answers each for the account of the
 * caller's session, turning request text into canonical paths through FileTree::canonical and then
 * into FileTree reads or writes. Parameters are checked first, and a bad parameter answers a
 * single "error" object. Once they pass, rmfile, movefile, setattr and mkfile try each entry on
 * its own and report it in successList or failList, while getattr gives up at the first missing
 * path. record builds every entry object that lsdir and getattr return. mkfile runs its whole
 * batch inside one database transaction and keeps a running total of the space in use.
 */
#include "server/FileCalls.h"

#include <algorithm>

#include "app/Digits.h"

namespace kelvo::server {

namespace {

// The answer shape shared by getattr and the four write calls; each list is a JSON array.
nlohmann::json outcome(const nlohmann::json& successList, const nlohmann::json& failList) {
    return {{"successList", successList}, {"failList", failList}};
}

// One failList item; rmfile and movefile pass the canonical path, while setattr and mkfile pass
// the name exactly as the client sent it.
nlohmann::json failure(const std::string& name, const std::string& message) {
    return {{"name", name}, {"errMsg", message}};
}

// A JSON integer is accepted only when it is not negative, so -5 is refused at the sign check. A
// string is left wholly to Digits::decimal. Anything else, such as 1.5 or true, is refused.
bool parseSize(const nlohmann::json& value, long long* size) {
    if (value.is_number_integer()) {
        *size = value.get<long long>();
        return *size >= 0;
    }
    if (!value.is_string()) {
        return false;
    }
    const auto parsed = Digits::decimal(value.get<std::string>());
    if (!parsed) {
        return false;
    }
    *size = *parsed;
    return true;
}

}  // namespace

// Each handler captures this, so this object has to outlive every call the api dispatches to it.
void FileCalls::addTo(RestApi& api) {
    using S = RestApi::Secret;
    api.add("mox.vfs.lsdir", S::Session, {"fields", "path"},
            [this](const RestApi::Call& c) { return lsdir(c); });
    api.add("mox.vfs.getattr", S::Session, {"fields", "files"},
            [this](const RestApi::Call& c) { return getattr(c); });
    api.add("mox.vfs.rmfile", S::Session, {"files"},
            [this](const RestApi::Call& c) { return rmfile(c); });
    api.add("mox.vfs.movefile", S::Session, {"files", "path"},
            [this](const RestApi::Call& c) { return movefile(c); });
    api.add("mox.vfs.setattr", S::Session, {"files"},
            [this](const RestApi::Call& c) { return setattr(c); });
    api.add("mox.vfs.mkfile", S::Session, {"files"},
            [this](const RestApi::Call& c) { return mkfile(c); });
}

// Items that are not strings are dropped without error, so ["size", 3, "md5"] yields {"size",
// "md5"}. An empty list is accepted and makes record return only name and type. Any failure,
// including one reported by jsonParam, ends with the same message.
std::optional<std::vector<std::string>> FileCalls::fieldsOf(const RestApi::Call& call,
                                                            std::string* error) {
    const auto fields = RestApi::jsonParam(call, "fields", error);
    if (!fields || !fields->is_array()) {
        *error = "fields must be a list";
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& name : *fields) {
        if (name.is_string()) {
            names.push_back(name.get<std::string>());
        }
    }
    return names;
}

// The list must hold 1 to kMaxFilesPerCall strings. One bad item refuses the whole list, and a
// path refused by canonical keeps canonical's own message. Duplicates are kept, so the callers act
// on them twice.
std::optional<std::vector<std::string>> FileCalls::pathsOf(const RestApi::Call& call,
                                                           std::string* error) {
    const auto files = RestApi::jsonParam(call, "files", error);
    if (!files || !files->is_array() || files->empty() || files->size() > kMaxFilesPerCall) {
        *error = "files must be a list of paths";
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const auto& item : *files) {
        if (!item.is_string()) {
            *error = "files must be a list of paths";
            return std::nullopt;
        }
        auto path = FileTree::canonical(item.get<std::string>(), error);
        if (!path) {
            return std::nullopt;
        }
        paths.push_back(*path);
    }
    return paths;
}

// Fields are looked up by a linear search of the asked list, and names nobody asked for are
// ignored. Each built-in key is written before the stored attributes, and setAttrs refuses those
// names, so a stored attribute never replaces them.
nlohmann::json FileCalls::record(const RestApi::Call& call, const std::string& session,
                                 const FileTree::Entry& entry,
                                 const std::vector<std::string>& fields, bool fullName) const {
    nlohmann::json r = {{"name", fullName ? entry.path : entry.name}, {"type", entry.type}};
    auto wants = [&](const char* name) {
        return std::find(fields.begin(), fields.end(), name) != fields.end();
    };
    if (wants("size")) {
        r["size"] = entry.size;
    }
    if (wants("createTime")) {
        r["createTime"] = ServerContext::timeText(entry.createTime);
    }
    if (wants("modifyTime")) {
        r["modifyTime"] = ServerContext::timeText(entry.modifyTime);
    }
    if (wants("url")) {
        std::string url;
        if (!entry.isFolder()) {
            // The expiry is an absolute time: with now at 1000 and urlLifetime at 3600, the token
            // carries 4600. A folder gets an empty url string instead.
            const long long expiry = ServerContext::now() + ctx_.options.urlLifetime;
            url = ctx_.baseUrl(call.req) + "dl/" +
                  ctx_.tokens.make("dl", entry.id, entry.userId, expiry, session);
        }
        r["url"] = url;
    }
    if (wants("md5")) {
        r["md5"] = entry.md5;
    }
    // One counts query serves both fields, and it runs only for a folder; a file reports 0 for
    // both.
    if (wants("fileCount") || wants("dirCount")) {
        const auto [files, folders] =
            entry.isFolder() ? ctx_.tree.counts(entry.userId, entry.path) : std::pair{0LL, 0LL};
        if (wants("fileCount")) {
            r["fileCount"] = files;
        }
        if (wants("dirCount")) {
            r["dirCount"] = folders;
        }
    }
    // Stored attributes appear only when the caller named their keys in fields.
    for (const auto& [key, value] : entry.attrs.items()) {
        if (wants(key.c_str())) {
            r[key] = value;
        }
    }
    // The /Netdisk root answers an empty "update" list when one is asked for and none is stored.
    if (wants("update") && entry.path == "/Netdisk" && !r.contains("update")) {
        r["update"] = nlohmann::json::array();
    }
    return r;
}

// Checks run in order (fields, path, existence, folder), and the first failure is the whole
// answer. Children come in the order of FileTree::children. The session handle is computed once
// for all records.
nlohmann::json FileCalls::lsdir(const RestApi::Call& call) {
    std::string error;
    const auto fields = fieldsOf(call, &error);
    if (!fields) {
        return {{"error", error}};
    }
    const auto path = FileTree::canonical(call.params.get("path"), &error);
    if (!path) {
        return {{"error", error}};
    }
    const long long userId = call.session->userId;
    const auto folder = ctx_.tree.find(userId, *path);
    if (!folder) {
        return {{"error", FileTree::notExist(*path)}};
    }
    if (!folder->isFolder()) {
        return {{"error", *path + " is not a folder"}};
    }
    nlohmann::json list = nlohmann::json::array();
    const std::string session = ctx_.sessionHandle(*call.session);
    for (const auto& entry : ctx_.tree.children(userId, *path)) {
        list.push_back(record(call, session, entry, *fields, false));
    }
    return {{"childList", list}};
}

nlohmann::json FileCalls::getattr(const RestApi::Call& call) {
    std::string error;
    const auto fields = fieldsOf(call, &error);
    // pathsOf runs only when fields parsed, so a bad fields list keeps its own message in error.
    const auto paths = fields ? pathsOf(call, &error) : std::nullopt;
    if (!paths) {
        return {{"error", error}};
    }
    nlohmann::json found = nlohmann::json::array();
    const std::string session = ctx_.sessionHandle(*call.session);
    for (const auto& path : *paths) {
        const auto entry = ctx_.tree.find(call.session->userId, path);
        // A missing path makes the whole answer an error, so failList stays empty here.
        if (!entry) {
            return {{"error", FileTree::notExist(path)}};
        }
        // unlike a listing, an attributes answer names each entry by its full path
        found.push_back(record(call, session, *entry, *fields, true));
    }
    return outcome(found, nlohmann::json::array());
}

// Each path is removed in its own FileTree transaction, so earlier removals stand when a later one
// fails. Listing a folder and then a path inside it makes the second path fail as not existing.
nlohmann::json FileCalls::rmfile(const RestApi::Call& call) {
    std::string error;
    const auto paths = pathsOf(call, &error);
    if (!paths) {
        return {{"error", error}};
    }
    nlohmann::json done = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    for (const auto& path : *paths) {
        const std::string result =
            ctx_.tree.remove(call.session->userId, path, ServerContext::now());
        if (result.empty()) {
            done.push_back({{"name", path}});
        } else {
            failed.push_back(failure(path, result));
        }
    }
    return outcome(done, failed);
}

nlohmann::json FileCalls::movefile(const RestApi::Call& call) {
    std::string error;
    const auto paths = pathsOf(call, &error);
    // The target is parsed only when the file list passed, so error holds the first failure.
    const auto target = paths ? FileTree::canonical(call.params.get("path"), &error) : std::nullopt;
    if (!target) {
        return {{"error", error}};
    }
    // One entry: "path" is its new full path. Several: "path" is the folder they move into.
    nlohmann::json done = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    // With ["/Netdisk/a", "/Netdisk/b"] and path "/Netdisk/c", the entries go to "/Netdisk/c/a"
    // and "/Netdisk/c/b". With "/Netdisk/a" alone, it is renamed to "/Netdisk/c". A success names
    // the new path and a failure the old one.
    for (const auto& from : *paths) {
        const std::string to =
            paths->size() == 1 ? *target : *target + "/" + FileTree::nameOf(from);
        const std::string result =
            ctx_.tree.move(call.session->userId, from, to, ServerContext::now());
        if (result.empty()) {
            done.push_back({{"name", to}});
        } else {
            failed.push_back(failure(from, result));
        }
    }
    return outcome(done, failed);
}

// Here files is an object from path to attributes rather than a list. The fallback message is used
// only when jsonParam left error empty.
nlohmann::json FileCalls::setattr(const RestApi::Call& call) {
    std::string error;
    const auto files = RestApi::jsonParam(call, "files", &error);
    if (!files || !files->is_object() || files->empty() || files->size() > kMaxFilesPerCall) {
        return {{"error", error.empty() ? "files must map paths to attributes" : error}};
    }
    nlohmann::json done = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    for (const auto& [name, attrs] : files->items()) {
        // error is reused across entries, but it is read only when canonical has just failed and
        // rewritten it.
        const auto path = FileTree::canonical(name, &error);
        const std::string result =
            path ? ctx_.tree.setAttrs(call.session->userId, *path, attrs) : error;
        if (result.empty()) {
            done.push_back({{"name", *path}});
        } else {
            failed.push_back(failure(name, result));
        }
    }
    return outcome(done, failed);
}

// Checks go in order: the shape of size and md5, then that the content is stored and the account
// owns it, then space, then creation in the tree. An unknown user gets the same space refusal as a
// full account.
std::string FileCalls::makeFileEntry(long long userId, const std::string& path,
                                     const nlohmann::json& item, long long& used) {
    long long size = 0;
    // item is an object here, since mkfile reaches this method only when it found "type" equal to
    // "File".
    const std::string md5 = item.value("md5", "");
    if (!item.contains("size") || !parseSize(item["size"], &size) || !ContentStore::isMd5(md5)) {
        return "a file entry needs its md5 and size";
    }
    // Only content this account uploaded (or already holds) can be given a name.
    if (!ctx_.content.has(md5, size) || !ctx_.tree.ownsContent(userId, md5, size)) {
        return "content " + md5 + " is not exist";
    }
    const auto user = ctx_.accounts.userById(userId);
    // With used at 900 and capacity at 1000, a size of 200 gives 1100 and is refused. A size of
    // 100 gives exactly 1000, which passes, and used becomes 1000.
    if (!user || used + size > user->capacity) {
        return "空间不足";
    }
    std::string result = ctx_.tree.addFile(userId, path, size, md5, ServerContext::now());
    // used grows only on success, so later entries of the same call see the space already taken.
    if (result.empty()) {
        used += size;
    }
    return result;
}

nlohmann::json FileCalls::mkfile(const RestApi::Call& call) {
    std::string error;
    const auto files = RestApi::jsonParam(call, "files", &error);
    if (!files || !files->is_array() || files->empty() || files->size() > kMaxFilesPerCall) {
        return {{"error", error.empty() ? "files must be a list of entries" : error}};
    }
    nlohmann::json done = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    // one commit for the call, and the space in use summed once: a call of a thousand
    // entries into a large folder costs neither a thousand disk syncs nor a thousand sums
    // over the account's files (an entry that fails undoes only itself)
    const bool stored = ctx_.db.transaction([&] {
        // The sum runs once, inside the transaction, and makeFileEntry updates it from then on.
        long long used = ctx_.tree.usedSpace(call.session->userId);
        for (const auto& item : *files) {
            // An item that is not an object gets empty name and type. canonical("") then fails
            // with the message " is not exist", and that item lands in failList under the name "".
            const std::string name = item.is_object() ? item.value("name", "") : "";
            const std::string type = item.is_object() ? item.value("type", "") : "";
            const auto path = FileTree::canonical(name, &error);
            // Entries are handled in list order, so a Directory entry can come before the files
            // placed inside it.
            std::string result;
            if (!path) {
                result = error;
            } else if (type == "Directory") {
                result = ctx_.tree.makeFolder(call.session->userId, *path, ServerContext::now());
            } else if (type == "File") {
                result = makeFileEntry(call.session->userId, *path, item, used);
            } else {
                result = "type must be Directory or File";
            }
            if (result.empty()) {
                done.push_back({{"name", *path}});
            } else {
                failed.push_back(failure(name, result));
            }
        }
        // The lambda always returns true, so stored is false only when the transaction itself
        // fails.
        return true;
    });
    // On that failure the per-entry results are dropped and the call answers only an error.
    if (!stored) {
        return {{"error", "internal error"}};
    }
    return outcome(done, failed);
}

}  // namespace kelvo::server
