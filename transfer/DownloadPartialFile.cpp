/*
 * Keeps a transfer's partial file, its known size and, with hashing on, its running MD5 in step
 * with the disk. read() measures or hashes an existing file without touching the object, and
 * adopt() takes that result over. append() adds chunks only after fstat shows the file still has
 * the size recorded here, and grew() then advances the size and digest by each whole chunk. Every
 * failure leaves its text in error_.
 */
#include "transfer/DownloadPartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/AtomicFile.h"
#include "app/FdWrite.h"

namespace kelvo {

namespace {

constexpr std::size_t kReadChunkBytes = 1 << 20;

// Must run straight after the failing call, before anything else can overwrite errno.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

DownloadPartialFile::DownloadPartialFile(std::string path, bool hashing)
    : path_(std::move(path)), md5_(hashing ? std::make_shared<Md5>() : nullptr) {}

DownloadPartialFile::Reading DownloadPartialFile::read(const std::string& path, bool hashing,
                                                       const std::function<bool()>& goOn) {
    Reading reading;
    // Clears what was gathered so far, so a failed Reading never carries a size or a partial
    // digest that adopt() could take over.
    auto fail = [&reading](std::string error) {
        reading.ok = false;
        reading.size = 0;
        reading.md5.reset();
        reading.error = std::move(error);
        return std::move(reading);
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no error: the default Reading (ok, size 0, no digest) means starting
        // from nothing.
        if (errno == ENOENT) {
            return reading;
        }
        return fail(systemError("无法读取 " + path));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("不是普通文件: " + path);
    }
    if (!hashing) {
        reading.size = info.st_size;
        ::close(fd);
        return reading;
    }
    reading.md5 = std::make_unique<Md5>();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
        // Checked before each chunk, so an abort is noticed within one 1 MiB read.
        if (goOn && !goOn()) {
            ::close(fd);
            return fail("读取被中止: " + path);
        }
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            std::string error = systemError("无法读取 " + path);
            ::close(fd);
            return fail(std::move(error));
        }
        if (got == 0) {
            break;
        }
        reading.md5->update(buffer.data(), static_cast<std::size_t>(got));
        reading.size += got;
    }
    ::close(fd);
    return reading;
}

bool DownloadPartialFile::adopt(Reading reading) {
    // A failed reading restarts the object from zero, with an empty digest when hashing, so later
    // appends never add to a count the file does not match.
    size_ = reading.ok ? reading.size : 0;
    if (hashing()) {
        md5_ = reading.ok && reading.md5 ? std::shared_ptr<Md5>(std::move(reading.md5))
                                         : std::make_shared<Md5>();
    }
    if (!reading.ok) {
        error_ = std::move(reading.error);
        return false;
    }
    return true;
}

bool DownloadPartialFile::truncate() {
    // A file already gone counts as emptied.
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

DownloadPartialFile::Append DownloadPartialFile::append(std::string_view chunk) {
    return append(std::span<const std::string_view>(&chunk, 1));
}

DownloadPartialFile::Append DownloadPartialFile::append(std::span<const std::string_view> chunks) {
    Append result = Append::Appended;
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    // An absent file is only accepted while nothing is recorded; with size_ non-zero it was
    // deleted under the transfer.
    if (fd < 0 && errno == ENOENT) {
        if (size_ != 0) {
            error_ = "部分文件已被删除: " + path_;
            return Append::Failed;
        }
        // the first chunk makes the file whole or not at all
        std::string_view first = chunks.empty() ? std::string_view() : chunks.front();
        // Through AtomicFile the file appears with that whole chunk or not at all; any further
        // chunks go through the ordinary append below.
        if (!AtomicFile::write(path_, first)) {
            error_ = systemError("无法写入 " + path_);
            return Append::Failed;
        }
        grew(first);
        result = Append::Created;
        if (chunks.size() <= 1) {
            return result;
        }
        chunks = chunks.subspan(1);
        fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        error_ = systemError("无法写入 " + path_);
        return Append::Failed;
    }
    struct stat info {};
    // E.g. size_ 4096 but the file now holding 5000 bytes: the disk no longer matches the count
    // and digest, so nothing is appended.
    if (::fstat(fd, &info) != 0 || info.st_size != size_) {
        error_ = "部分文件已被改动: " + path_;
        ::close(fd);
        return Append::Failed;
    }
    for (std::string_view chunk : chunks) {
        if (!FdWrite::writeAll(fd, chunk)) {
            error_ = systemError("无法写入 " + path_);
            // a short write is cut off again, so the file never ends in a torn chunk
            if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) {
                error_ += " (未能恢复原长度)";
            }
            ::close(fd);
            return Append::Failed;
        }
        grew(chunk);
    }
    ::close(fd);
    return result;
}

void DownloadPartialFile::grew(std::string_view chunk) {
    size_ += static_cast<int64_t>(chunk.size());
    // After hashLater() the digest is fed by the caller, so only the size is counted here.
    if (md5_ && !hashLater_) {
        md5_->update(chunk);
    }
}

std::optional<std::string> DownloadPartialFile::digest() {
    if (!md5_) {
        return std::nullopt;
    }
    return md5_->hexDigest();
}

}  // namespace kelvo
