/*
 * Keeps the backup map as a JSON object of string values read from a property list, and derives
 * the keys and upload names its entries use. set re-reads the file before writing, so entries
 * another writer added in between are not lost.
 */
#include "transfer/BackupMap.h"

#include <cctype>

#include "app/Log.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "beans/PlistFile.h"
#include "files/LocalStore.h"

namespace kelvo {

namespace {

// Only string values are kept. A missing file, an unreadable file or a root that is not a
// dictionary all give an empty object.
Json readEntries(const std::string& path) {
    Json entries = Json::object();
    auto root = PlistFile::read(path);
    if (!root || !root->is_object()) {
        return entries;
    }
    for (const auto& [key, value] : root->items()) {
        if (value.is_string()) {
            entries[key] = value;
        }
    }
    return entries;
}

}  // namespace

BackupMap::BackupMap(std::string path) : path_(std::move(path)) {
    load();
}

BackupMap BackupMap::current() {
    return BackupMap(LocalStore::current().backupMapFile());
}

void BackupMap::load() {
    entries_ = readEntries(path_);
}

std::optional<std::string> BackupMap::name(const std::string& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool BackupMap::holdsName(const std::string& name) const {
    for (const auto& [key, value] : entries_.items()) {
        // get<std::string> cannot throw here, because readEntries and set store only strings.
        if (value.get<std::string>() == name) {
            return true;
        }
    }
    return false;
}

bool BackupMap::set(const std::string& key, const std::string& name) {
    // The file's entries are the base, and the ones held here are added only where the file lacks
    // the key. For a key both hold, the file's value wins, until this call's key overwrites it.
    Json merged = readEntries(path_);
    for (const auto& [held, value] : entries_.items()) {
        if (!merged.contains(held)) {
            merged[held] = value;
        }
    }
    merged[key] = name;
    entries_ = std::move(merged);
    Paths::ensureFolder(Paths::deletingLastComponent(path_));
    // On a failed write, entries_ already holds the new entry.
    if (!PlistFile::write(path_, entries_)) {
        Log::line("备份记录写入失败: " + path_);
        return false;
    }
    return true;
}

std::optional<std::string> BackupMap::photoKey(const std::string& address) {
    const std::size_t id = address.find("id=");
    if (id == std::string::npos) {
        return std::nullopt;
    }
    // For "album?id=AB12&ext=JPG" the key is "AB12&ext=JPG", and the loop below turns it into
    // "AB12.JPG".
    std::string key = address.substr(id + 3);
    const std::string ext = "&ext=";
    // The search resumes one past the replaced ".", so repeated markers are all replaced.
    for (std::size_t at = key.find(ext); at != std::string::npos; at = key.find(ext, at + 1)) {
        key.replace(at, ext.size(), ".");
    }
    if (!Paths::isSafeName(key)) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> BackupMap::contentKey(const std::string& md5,
                                                 const std::string& address) {
    auto key = photoKey(address);
    if (!key || !Md5::isDigest(md5)) {
        return std::nullopt;
    }
    // The extension is taken from the last ".", dot included, and the digest is lowered. A digest
    // "0A…F" with the key "AB12.JPG" gives "0a…f.JPG". A key with no dot gives the bare digest.
    const std::size_t dot = key->rfind('.');
    std::string lower = md5;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower + (dot == std::string::npos ? "" : key->substr(dot));
}

std::string BackupMap::uploadName(std::time_t when, const std::string& key) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %I.%M.%S", &local);
    const std::size_t dot = key.rfind('.');
    return std::string(stamp) + "." + (dot == std::string::npos ? "" : key.substr(dot + 1));
}

}  // namespace kelvo
