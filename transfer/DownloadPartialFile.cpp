#include "transfer/DownloadPartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/AtomicFile.h"

namespace kelvo {

namespace {

constexpr std::size_t kReadChunkBytes = 1 << 20;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

DownloadPartialFile::DownloadPartialFile(std::string path, bool hashing)
    : path_(std::move(path)), md5_(hashing ? std::make_unique<Md5>() : nullptr) {}

bool DownloadPartialFile::adopt() {
    size_ = 0;
    if (md5_) {
        md5_->hexDigest();  // starts the digest over
    }
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return true;
        }
        error_ = systemError("无法读取 " + path_);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = "不是普通文件: " + path_;
        ::close(fd);
        return false;
    }
    if (!md5_) {
        size_ = info.st_size;
        ::close(fd);
        return true;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = systemError("无法读取 " + path_);
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        md5_->update(buffer.data(), static_cast<std::size_t>(got));
        size_ += got;
    }
    ::close(fd);
    return true;
}

bool DownloadPartialFile::truncate() {
    if (::truncate(path_.c_str(), 0) != 0 && errno != ENOENT) {
        error_ = systemError("无法清空 " + path_);
        return false;
    }
    size_ = 0;
    if (md5_) {
        md5_->hexDigest();
    }
    return true;
}

bool DownloadPartialFile::writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

DownloadPartialFile::Append DownloadPartialFile::append(std::string_view chunk) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (size_ != 0) {
            error_ = "部分文件已被删除: " + path_;
            return Append::Failed;
        }
        // the first chunk makes the file whole or not at all
        if (!AtomicFile::write(path_, chunk)) {
            error_ = systemError("无法写入 " + path_);
            return Append::Failed;
        }
        size_ = static_cast<int64_t>(chunk.size());
        if (md5_) {
            md5_->update(chunk);
        }
        return Append::Created;
    }
    if (fd < 0) {
        error_ = systemError("无法写入 " + path_);
        return Append::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != size_) {
        error_ = "部分文件已被改动: " + path_;
        ::close(fd);
        return Append::Failed;
    }
    bool written = writeAll(fd, chunk);
    if (!written) {
        error_ = systemError("无法写入 " + path_);
        // a short write is cut off again, so the file never ends in a torn chunk
        if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) {
            error_ += " (未能恢复原长度)";
        }
    }
    ::close(fd);
    if (!written) {
        return Append::Failed;
    }
    size_ += static_cast<int64_t>(chunk.size());
    if (md5_) {
        md5_->update(chunk);
    }
    return Append::Appended;
}

std::optional<std::string> DownloadPartialFile::digest() {
    if (!md5_) {
        return std::nullopt;
    }
    return md5_->hexDigest();
}

}  // namespace kelvo
