/*
 * Works inside a local folder through an open directory descriptor. Every lookup, creation, open
 * and rename is made relative to fd_ with the *at calls, and each name must pass
 * Paths::isSafeName. Sub-folders and files are opened with O_NOFOLLOW, so a symbolic link is
 * refused rather than followed. copyIn writes to a randomly named file beside the target, syncs it
 * and renames it into place, so the target holds either its old content or the whole copy. A move
 * hands fd_ over and leaves -1 behind, so only one object closes the descriptor.
 */
#include "cli/LocalFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "app/FdWrite.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

// Copies are made in 1 MiB chunks.
constexpr std::size_t kCopyChunkBytes = 1 << 20;
// A short name of its own, so that a copy of a name near the length limit still has one
constexpr const char* kAsidePrefix = ".kelvo-copy-";
// After 16 names that all exist, createAside gives up and returns -1.
constexpr int kAsideAttempts = 16;

std::string randomLetters(std::size_t count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof - 2 leaves out the terminating NUL, so indices run 0–35 over the 36 letters and
    // digits.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kLetters[pick(generator)];
    }
    return text;
}

LocalFolder::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return LocalFolder::Kind::File;
    }
    if (S_ISDIR(mode)) {
        return LocalFolder::Kind::Folder;
    }
    // Anything else, such as a socket or device, is Other.
    return S_ISLNK(mode) ? LocalFolder::Kind::Link : LocalFolder::Kind::Other;
}

std::string badName(const std::string& name) {
    return "文件名不合法: " + name;
}

}  // namespace

std::optional<LocalFolder> LocalFolder::open(const std::string& path, std::string* error) {
    // The top folder is opened without O_NOFOLLOW; only the entries below it are guarded against
    // links.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOTDIR ? "不是文件夹: " + path
                                  : "无法打开文件夹 " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return LocalFolder(fd, path);
}

LocalFolder::LocalFolder(LocalFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LocalFolder& LocalFolder::operator=(LocalFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

LocalFolder::~LocalFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::vector<LocalFolder::Entry>> LocalFolder::entries(std::string* error) const {
    // a descriptor of its own: the listing's position is not shared with this one
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success fdopendir takes over fd and closedir later closes it. On failure it is closed
    // here.
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        *error = "无法读取文件夹 " + path_ + ": " + std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return std::nullopt;
    }
    std::vector<Entry> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        Kind kind = Kind::Other;
        switch (entry->d_type) {
            case DT_REG:
                kind = Kind::File;
                break;
            case DT_DIR:
                kind = Kind::Folder;
                break;
            case DT_LNK:
                kind = Kind::Link;
                break;
            case DT_UNKNOWN: {
                // some file systems do not say: asked without following a link
                struct stat info {};
                if (::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    kind = kindOf(info.st_mode);
                }
                break;
            }
            default:
                break;
        }
        found.push_back({name, kind});
    }
    ::closedir(dir);
    // Sorting by name gives a stable order whatever order readdir returned.
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return found;
}

std::optional<LocalFolder> LocalFolder::folder(const std::string& name, bool create,
                                               std::string* error) const {
    if (!Paths::isSafeName(name)) {
        *error = badName(name);
        return std::nullopt;
    }
    const std::string path = pathOf(name);
    // EEXIST is tolerated so an existing folder is reused. The openat below checks that the entry
    // really is a folder and not a link.
    if (create && ::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "无法新建文件夹 " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved because fstatat below may overwrite it.
        const int why = errno;
        struct stat info {};
        // A second look without following links tells a symbolic link apart from other failures to
        // open.
        if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            *error = "符号链接, 不进入: " + path;
        } else if (why == ENOTDIR) {
            *error = "不是文件夹: " + path;
        } else {
            *error = "无法打开文件夹 " + path + ": " + std::strerror(why);
        }
        return std::nullopt;
    }
    return LocalFolder(fd, path);
}

int LocalFolder::openFile(const std::string& name, std::string* error) const {
    if (!Paths::isSafeName(name)) {
        *error = badName(name);
        return -1;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat then rejects anything
    // that is not a regular file.
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = "not a regular file";
        return -1;
    }
    // reads of a regular file never wait; the flag only kept the open from blocking
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int LocalFolder::createAside(std::string* aside) const {
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
        *aside = kAsidePrefix + randomLetters(6);
        // O_EXCL never reuses an existing name, and O_NOFOLLOW refuses a link planted under that
        // name.
        const int fd = ::openat(fd_, aside->c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // An error other than EEXIST ends the retries and returns -1 with errno set.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool LocalFolder::copyIn(const std::string& source, const std::string& name,
                         std::string* error) const {
    if (!Paths::isSafeName(name)) {
        *error = badName(name);
        return false;
    }
    const std::string target = pathOf(name);
    // The source is opened by its full path, not relative to fd_.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::string aside;
    const int out = in >= 0 ? createAside(&aside) : -1;
    bool ok = in >= 0 && out >= 0;
    // The buffer is allocated only when both files are open.
    std::vector<char> buffer(ok ? kCopyChunkBytes : 0);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // 0 means end of file, so the copy is complete. A negative result is a read error.
            ok = got == 0;
            break;
        }
        ok = FdWrite::writeAll(out, {buffer.data(), static_cast<std::size_t>(got)});
    }
    ok = ok && ::fsync(out) == 0;
    // The first error is captured before the closes can change errno.
    int why = ok ? 0 : errno;
    if (in >= 0) {
        ::close(in);
    }
    // A failed close counts only when nothing failed before, so the first cause is the one
    // reported.
    if (out >= 0 && ::close(out) != 0 && ok) {
        ok = false;
        why = errno;
    }
    // renameat replaces an existing target in one step, so readers never see a partial copy under
    // `name`.
    if (ok && ::renameat(fd_, aside.c_str(), fd_, name.c_str()) != 0) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        // When the aside file was created, it is removed, so a failed copy leaves nothing behind.
        if (out >= 0) {
            ::unlinkat(fd_, aside.c_str(), 0);
        }
        *error = "无法复制到 " + target + ": " + std::strerror(why);
    }
    return ok;
}

}  // namespace kelvo
