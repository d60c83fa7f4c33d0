/*
 * Derives the program's folders from environment variables and checks, escapes and splits names
 * before they become paths. The name rules build on each other: isSafeName rejects separators and
 * dot names, isReservedName adds the client's own entries and temporary names, and accountFolder
 * combines both to choose a plain or an escaped entry. The remaining helpers wrap stat, lstat and
 * mkdir and keep no state.
 */
#include "app/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/Md5.h"

namespace kelvo {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset.
    return value && *value ? std::string(value) : fallback;
}

}  // namespace

std::string Paths::home() {
    // Used as given, with no "kelvo-tablet" appended.
    if (const char* home = std::getenv("KELVO_HOME"); home && *home) {
        return home;
    }
    // With HOME=/home/a and no XDG_DATA_HOME the result is /home/a/.local/share/kelvo-tablet.
    std::string userHome = envOr("HOME", "/tmp");
    return envOr("XDG_DATA_HOME", userHome + "/.local/share") + "/kelvo-tablet";
}

std::string Paths::baseFolder() {
    return home() + "/Library/Caches/ZENT";
}

bool Paths::isSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> Paths::join(const std::string& folder, const std::string& name) {
    if (!isSafeName(name)) {
        return std::nullopt;
    }
    return folder + "/" + name;
}

std::string Paths::neutralise(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        // NUL is below 0x20 and so replaced too; bytes from 0x80 up stay, so UTF-8 names pass
        // unchanged, and "a/b" becomes "a_b".
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    if (safe.empty() || safe == "." || safe == "..") {
        // "" becomes "_" and ".." becomes "_..".
        safe.insert(safe.begin(), '_');
    }
    return safe;
}

bool Paths::isTemporaryName(const std::string& name) {
    constexpr std::string_view kMarker = ".tmp-";
    constexpr std::size_t kRandom = 6;
    // At least one byte must precede the marker, so the shortest match has 12 characters:
    // "x.tmp-Ab12Cd" passes, ".tmp-Ab12Cd" does not.
    if (name.size() < kMarker.size() + kRandom + 1) {
        return false;
    }
    // The marker starts 11 characters before the end.
    std::size_t marker = name.size() - kRandom - kMarker.size();
    if (name.compare(marker, kMarker.size(), kMarker) != 0) {
        return false;
    }
    for (std::size_t i = name.size() - kRandom; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

bool Paths::isReservedName(const std::string& name) {
    static constexpr std::string_view kOwnEntries[] = {
        "data",    "chahe.data", "backIphoto.data", "backFileList.data", "isShow.data", ".DS_Store",
        "history", "iphoto",     "converted",       "photoDigests.data", "display"};
    static constexpr std::string_view kTraceSuffixes[] = {".download", ".fileinfo", ".thumbnail"};
    static constexpr std::string_view kTracePrefixes[] = {"265x200", "48x48"};
    for (std::string_view own : kOwnEntries) {
        if (name == own) {
            return true;
        }
    }
    for (std::string_view suffix : kTraceSuffixes) {
        // The bare suffix counts too: ".download" alone is reserved.
        if (name.ends_with(suffix)) {
            return true;
        }
    }
    for (std::string_view prefix : kTracePrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return isTemporaryName(name);
}

std::string Paths::accountFolder(const std::string& account) {
    constexpr std::size_t kMaxEntry = 255;
    // A leading "~" is kept for escaped names, so "~x" is escaped to "~~x" and cannot meet an
    // escaped account.
    bool plain = isSafeName(account) && !isReservedName(account) && account.front() != '~';
    for (char c : account) {
        auto byte = static_cast<unsigned char>(c);
        // Control characters pass isSafeName but still force escaping here.
        plain = plain && byte >= 0x20 && byte != 0x7f;
    }
    // 255 bytes is the longest plain entry kept.
    if (plain && account.size() <= kMaxEntry) {
        return account;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped = "~";
    for (char c : account) {
        auto byte = static_cast<unsigned char>(c);
        // "%" is escaped too, so the escaped form maps back to one account: "a/b" becomes
        // "~a%2Fb", and "50%" becomes "~50%25".
        if (c == '%' || c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    // escaping never writes "%%", so these names cannot meet an escaped one
    return escaped.size() <= kMaxEntry ? escaped : "~%%" + Md5::of(account);
}

bool Paths::ensureFolder(const std::string& path, std::string* error) {
    if (path.empty()) {
        return false;
    }
    std::string partial;
    std::size_t start = 0;
    // Creates each prefix ending before a slash in turn: "/a/b" tries "" (skipped), "/a", then
    // "/a/b".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        start = end + 1;
        if (partial.empty()) {
            continue;
        }
        // EEXIST is accepted for any existing part, even a file; the final isFolder check catches
        // that case. Existing folders keep their mode.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) {
                *error = partial + ": " + std::strerror(errno);
            }
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // A regular file standing at the path passes mkdir with EEXIST and is refused here.
    if (!isFolder(path)) {
        if (error) {
            *error = path + ": not a folder";
        }
        return false;
    }
    return true;
}

bool Paths::exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool Paths::isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Paths::isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Paths::isFolderEntry(unsigned char type, const std::string& path) {
    // With a reported type no system call is made; only DT_DIR counts, so a link to a folder is
    // not walked.
    if (type == DT_UNKNOWN) {
        return isRealFolder(path);
    }
    return type == DT_DIR;
}

bool Paths::isLinkEntry(unsigned char type, const std::string& path) {
    if (type != DT_UNKNOWN) {
        return type == DT_LNK;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

long long Paths::fileSize(const std::string& path) {
    struct stat info {};
    // Folders and other non-regular entries give -1 like a missing path, so a size of 0 always
    // means an empty regular file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<long long>(info.st_size);
}

std::string Paths::lastComponent(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes are dropped but "/" itself is kept: "a/b/" gives "b", "/" gives "".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string Paths::deletingLastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    // "/a" gives "/", "a/b/" gives "a", and a name without a slash gives "".
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

}  // namespace kelvo
