#include "files/LocalStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/AtomicFile.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/FileInfo.h"

namespace kelvo {

namespace {

constexpr std::string_view kSeparator = "#.#";
constexpr std::string_view kPartialSuffix = ".download";
constexpr std::string_view kLargePrefix = "265x200";
constexpr std::string_view kSmallPrefix = "48x48";
constexpr std::string_view kAlbumPrefix = "asset.";
constexpr std::string_view kAlbumAddress = "assets-library://asset/";
// folders nested deeper than this are left in place rather than run out of descriptors
constexpr int kMaxRemoveDepth = 64;

// The names in an open folder but "." and "..", read through a descriptor of its own so
// the caller's descriptor stays usable for the *at calls.
std::vector<std::string> entryNames(int folderFd) {
    std::vector<std::string> names;
    int readFd = ::dup(folderFd);
    if (readFd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(readFd);
    if (!dir) {
        ::close(readFd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Removes one entry of an open folder. A folder is opened with O_NOFOLLOW, so an entry
// that is (or has just become) a symbolic link is never entered: it fails to open and is
// then removed as the link it is.
bool removeEntryAt(int folderFd, const char* name, int depth) {
    struct stat info {};
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        if (depth >= kMaxRemoveDepth) {
            return false;
        }
        int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            for (const std::string& inner : entryNames(fd)) {
                removeEntryAt(fd, inner.c_str(), depth + 1);
            }
            ::close(fd);
            return ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
        }
    }
    return ::unlinkat(folderFd, name, 0) == 0;
}

// "<width>x<height>": the start of the name of a picture kept for a file (its previews and
// its display copies).
bool isPictureBox(std::string_view prefix) {
    const auto x = prefix.find('x');
    if (x == 0 || x == std::string_view::npos || x + 1 == prefix.size()) {
        return false;
    }
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return digits(prefix.substr(0, x)) && digits(prefix.substr(x + 1));
}

// unlink never removes a folder, so a history name that happens to be a folder stays
void removeFile(const std::optional<std::string>& path) {
    if (path) {
        ::unlink(path->c_str());
    }
}

bool isRegularFile(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_REG) {
        return true;
    }
    if (entry->d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info {};
    std::string path = folder + "/" + entry->d_name;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

LocalStore::LocalStore(std::string folder) : folder_(std::move(folder)) {}

LocalStore LocalStore::current() {
    return LocalStore(IZENTCommon::documentFolder());
}

std::optional<std::string> LocalStore::trace(std::string_view prefix, const std::string& name,
                                             std::string_view suffix) const {
    // a reserved name would put its traces over the client's own files or another name's
    if (!Paths::isSafeName(name) || Paths::isReservedName(name)) {
        return std::nullopt;
    }
    std::string entry;
    entry.reserve(prefix.size() + name.size() + suffix.size());
    entry.append(prefix).append(name).append(suffix);
    return Paths::join(folder_, entry);
}

std::optional<std::string> LocalStore::completeFile(const std::string& name) const {
    return trace("", name, "");
}

std::optional<std::string> LocalStore::partialFile(const std::string& name) const {
    return trace("", name, kPartialSuffix);
}

std::optional<std::string> LocalStore::fileInfoFile(const std::string& name) const {
    return trace("", name, ".fileinfo");
}

std::optional<std::string> LocalStore::thumbnailFile(const std::string& name) const {
    return trace("", name, ".thumbnail");
}

std::optional<std::string> LocalStore::largePreview(const std::string& name) const {
    return trace(kLargePrefix, name, "");
}

std::optional<std::string> LocalStore::smallPreview(const std::string& name) const {
    return preview(48, 48, name);
}

std::optional<std::string> LocalStore::preview(double width, double height,
                                               const std::string& name) const {
    char box[64];
    std::snprintf(box, sizeof box, "%.0fx%.0f", width, height);
    const std::string_view boxName = box;
    if (boxName == kLargePrefix || boxName == kSmallPrefix) {
        return trace(box, name, "");
    }
    // any other box could spell a name the user downloads ("1024x768.jpg" of "8.jpg"), so
    // its copies keep to a folder of their own
    auto copy = trace(box, name, "");
    return copy ? std::optional(folder_ + "/" + kDisplayFolder + "/" + std::string(box) + name)
                : std::nullopt;
}

std::string LocalStore::fileInfoText(const Json& size, const std::string& url,
                                     const std::string& parent, const std::string& name) {
    std::string text = FileInfo::sizeText(size);
    text.append(kSeparator).append(url).append(kSeparator).append(parent).append(name);
    return text;
}

Json LocalStore::parseFileInfo(std::string_view text) {
    Json fields = {{"size", ""}, {"url", ""}, {"parent", ""}};
    auto first = text.find(kSeparator);
    fields["size"] = std::string(text.substr(0, first));
    if (first == std::string_view::npos) {
        return fields;
    }
    text.remove_prefix(first + kSeparator.size());
    auto second = text.find(kSeparator);
    fields["url"] = std::string(text.substr(0, second));
    if (second != std::string_view::npos) {
        fields["parent"] = std::string(text.substr(second + kSeparator.size()));
    }
    return fields;
}

bool LocalStore::writeFileInfo(const FileInfo& file) const {
    auto path = fileInfoFile(file.name());
    if (!path) {
        return false;
    }
    return AtomicFile::write(*path,
                             fileInfoText(file.size(), file.url(), file.parent(), file.name()));
}

std::optional<Json> LocalStore::readFileInfo(const std::string& name) const {
    auto path = fileInfoFile(name);
    std::string text;
    if (!path || !AtomicFile::read(*path, text)) {
        return std::nullopt;
    }
    return parseFileInfo(text);
}

Json LocalStore::scan() const {
    return scan(false);
}

Json LocalStore::historyScan() const {
    return scan(true);
}

Json LocalStore::scan(bool albumAddresses) const {
    Json records = Json::array();
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) {
        return records;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view entryName = entry->d_name;
        bool partial = entryName.ends_with(kPartialSuffix);
        bool preview = !partial && entryName.starts_with(kLargePrefix);
        if ((!partial && !preview) || !isRegularFile(folder_, entry)) {
            continue;
        }
        std::string name(partial ? entryName.substr(0, entryName.size() - kPartialSuffix.size())
                                 : entryName.substr(kLargePrefix.size()));
        // the temporary file of a picture being written, or left by a crash, is no entry
        if (!Paths::isSafeName(name) || Paths::isReservedName(name)) {
            continue;
        }
        Json record = Json::object();
        record["name"] = name;
        if (partial) {
            // a partial file without a readable information file still counts: what is
            // unknown reads as "" and the download asks the service again
            Json fields = readFileInfo(name).value_or(parseFileInfo(""));
            record["size"] = fields["size"];
            record["url"] = fields["url"];
            record["parent"] = fields["parent"];
        } else if (albumAddresses && name.starts_with(kAlbumPrefix)) {
            record["url"] = std::string(kAlbumAddress) + name;
        } else {
            record["url"] = folder_ + "/" + std::string(entryName);
        }
        records.push_back(std::move(record));
    }
    ::closedir(dir);
    return records;
}

bool LocalStore::clearForSignOut() const {
    auto user = IZENTCommon::userPath();
    if (!user || folder_ != Paths::baseFolder() + "/" + Paths::accountFolder(*user)) {
        return false;
    }
    // O_NOFOLLOW: a user's folder that is a symbolic link is not cleared at all
    int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    for (const std::string& name : entryNames(fd)) {
        if (name != ".DS_Store" && name != "backIphoto.data") {
            removeEntryAt(fd, name.c_str(), 0);
        }
    }
    ::close(fd);
    return true;
}

int LocalStore::removeStaleTemporaries(std::chrono::seconds age) const {
    int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (const std::string& name : entryNames(fd)) {
        struct stat info {};
        if (!Paths::isTemporaryName(name) ||
            ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto written = std::chrono::system_clock::from_time_t(info.st_mtime);
        if (now - written >= age && ::unlinkat(fd, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::close(fd);
    return removed;
}

void LocalStore::removeHistoryEntry(const std::string& name) const {
    removeFile(completeFile(name));
    removeFile(thumbnailFile(name));
    removeFile(partialFile(name));
    removeFile(fileInfoFile(name));
    removeKeptPictures(name);
}

void LocalStore::removeKeptPictures(const std::string& name) const {
    // the folder browser's small thumbnail 48x48N is no trace of the history
    removeFile(largePreview(name));
    if (!Paths::isSafeName(name) || Paths::isReservedName(name)) {
        return;
    }
    const std::string copies = folder_ + "/" + kDisplayFolder;
    DIR* dir = ::opendir(copies.c_str());
    if (!dir) {
        return;
    }
    std::vector<std::string> kept;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view found = entry->d_name;
        if (found.size() > name.size() && found.ends_with(name) &&
            isPictureBox(found.substr(0, found.size() - name.size()))) {
            kept.emplace_back(found);
        }
    }
    ::closedir(dir);
    for (const std::string& entry : kept) {
        ::unlink((copies + "/" + entry).c_str());  // never a folder: unlink(2) refuses one
    }
}

std::vector<std::string> LocalStore::clearHistory() const {
    std::vector<std::string> cancelled;
    for (const Json& entry : historyScan()) {
        const std::string& name = entry["name"].get_ref<const std::string&>();
        auto partial = partialFile(name);
        if (partial && ::unlink(partial->c_str()) == 0) {
            cancelled.push_back(name);
        }
        removeKeptPictures(name);
        removeFile(fileInfoFile(name));
    }
    return cancelled;
}

}  // namespace kelvo
