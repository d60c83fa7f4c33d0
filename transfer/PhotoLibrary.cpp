/*
 * Picks the album folder, lists the picture files in it and gives each one an address built from
 * its full path. The folder is the configured album, else the XDG pictures folder that
 * picturesFolder reads from user-dirs.dirs through picturesFromUserDirs, else $HOME/Pictures.
 * photos reads the folder fresh on every call, keeps regular picture files whose names do not
 * start with a dot, and sorts them by name. find lists the folder again and compares addresses, so
 * an address resolves only while a file still stands at that path.
 */
#include "transfer/PhotoLibrary.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/ConfigFile.h"
#include "app/Md5.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

// An unset variable and an empty one both give the fallback, so HOME="" yields "/tmp".
std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// Only ASCII a to z change; every other byte, including those of UTF-8 sequences, passes through.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The text after the last dot: "a.tar.gz" gives "gz", "photo." gives "", and a name with no dot or
// only a leading one (".profile") has no extension.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

}  // namespace

PhotoLibrary::PhotoLibrary(std::string folder) : folder_(std::move(folder)) {}

// An empty "album" setting falls back to the pictures folder, which is looked up again on each
// call.
PhotoLibrary PhotoLibrary::current() {
    const std::string album = ConfigFile::current().album();
    return PhotoLibrary(album.empty() ? picturesFolder() : album);
}

std::optional<std::string> PhotoLibrary::picturesFromUserDirs(const std::string& text,
                                                              const std::string& home) {
    std::istringstream lines(text);
    std::string line;
    std::optional<std::string> found;
    // The loop does not stop at a match, so a later XDG_PICTURES_DIR line overrides an earlier
    // one.
    while (std::getline(lines, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        const std::size_t start = line.find_first_not_of(" \t");
        // Leading spaces and tabs are allowed, and every line that does not begin with the key is
        // skipped, comment lines included.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        // Trailing spaces and a CR are cut before the quote check, so a CRLF file's
        // "\"$HOME/Pics\"" still loses its quotes.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) {
            value.pop_back();
        }
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Only a leading "$HOME" is replaced: "$HOME/Photos" with home "/home/u" gives
        // "/home/u/Photos".
        if (value.rfind("$HOME", 0) == 0) {
            value = home + value.substr(5);
        }
        // the file only defines absolute paths or paths under $HOME
        if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    return found;
}

std::string PhotoLibrary::picturesFolder() {
    // Without HOME, "/tmp" serves both as the base of the config folder and as the base of the
    // fallback.
    const std::string home = envOr("HOME", "/tmp");
    std::ifstream in(envOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs");
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        if (auto folder = picturesFromUserDirs(text.str(), home)) {
            return *folder;
        }
    }
    return home + "/Pictures";
}

bool PhotoLibrary::isPictureName(const std::string& name) {
    static const char* const kExtensions[] = {"JPG",  "JPEG", "PNG", "GIF",  "HEIC",
                                              "HEIF", "BMP",  "TIF", "TIFF", "WEBP"};
    // Both sides are in upper case, so the match ignores case and "IMG.Jpg" counts as a picture.
    const std::string extension = upper(extensionOf(name));
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* known) { return extension == known; });
}

std::string PhotoLibrary::addressOf(const std::string& path) {
    // The path is hashed, not the content, so editing a file keeps its address while renaming or
    // moving it gives a new one. The hex digits are split 8-4-4-4-rest like a UUID.
    const std::string hex = upper(Md5::of(path));
    const std::string id = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) +
                           "-" + hex.substr(16, 4) + "-" + hex.substr(20);
    const std::string ext = upper(extensionOf(Paths::lastComponent(path)));
    return "assets-library://asset/asset." + ext + "?id=" + id + "&ext=" + ext;
}

std::optional<std::vector<PhotoLibrary::Photo>> PhotoLibrary::photos(std::string* error) const {
    // `error` is set only when the folder cannot be opened; entries that fail later are skipped
    // without a report.
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) {
        if (error) {
            *error = folder_ + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    std::vector<Photo> found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The dot test drops hidden files as well as "." and "..", before any stat call is made.
        if (name.empty() || name.front() == '.' || !isPictureName(name)) {
            continue;
        }
        const std::string path = folder_ + "/" + name;
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is listed, while directories
        // and broken links are skipped.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        found.push_back({name, path, addressOf(path)});
    }
    ::closedir(dir);
    // readdir gives no fixed order, so the result is sorted by std::string comparison, which is
    // byte order ("B.jpg" before "a.jpg").
    std::sort(found.begin(), found.end(),
              [](const Photo& a, const Photo& b) { return a.name < b.name; });
    return found;
}

std::optional<PhotoLibrary::Photo> PhotoLibrary::find(const std::string& address) const {
    // Each call lists and hashes the whole folder again. A folder that cannot be read also gives
    // none.
    auto all = photos();
    if (!all) {
        return std::nullopt;
    }
    for (auto& photo : *all) {
        if (photo.address == address) {
            return photo;
        }
    }
    return std::nullopt;
}

}  // namespace kelvo
