/*
 * Holds upload content either as an in-memory string or as an open file descriptor, with fd_ < 0
 * marking the memory form. Every read checks its range against size_, which is fixed when the
 * object is made. It then copies from the string or uses pread, which leaves the file position
 * unchanged, so concurrent reads do not disturb each other. Hashing reads a file in 1 MiB chunks
 * through readInto and asks goOn before each chunk.
 */
#include "transfer/UploadContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/Md5.h"

namespace kelvo {

namespace {

// 1 MiB; each hash of a file allocates one buffer of this size.
constexpr std::size_t kHashChunkBytes = 1 << 20;

}  // namespace

std::shared_ptr<UploadContent> UploadContent::ofBytes(std::string bytes) {
    std::shared_ptr<UploadContent> content(new UploadContent());
    content->size_ = static_cast<int64_t>(bytes.size());
    content->bytes_ = std::move(bytes);
    return content;
}

std::shared_ptr<UploadContent> UploadContent::ofFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<UploadContent> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    // O_CLOEXEC keeps the descriptor out of any child process this one starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    // From here ofDescriptor owns fd and closes it on refusal, so no close is needed on this path.
    return ofDescriptor(fd, error);
}

std::shared_ptr<UploadContent> UploadContent::ofDescriptor(int fd, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<UploadContent> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    if (fd < 0) {
        return fail(std::strerror(EBADF));
    }
    struct stat info {};
    // The size is taken once here. Bytes added to the file later are never sent, and a file that
    // shrinks makes readInto fail.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    std::shared_ptr<UploadContent> content(new UploadContent());
    content->fd_ = fd;
    content->size_ = static_cast<int64_t>(info.st_size);
    return content;
}

UploadContent::~UploadContent() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool UploadContent::readInto(int64_t offset, char* buffer, std::size_t length) const {
    // Bytes beyond the size recorded at creation are refused, even if the file has grown since.
    if (offset < 0 || offset + static_cast<int64_t>(length) > size_) {
        return false;
    }
    if (fd_ < 0) {
        std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_, buffer + done, length - done,
                                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
        // A read interrupted by a signal is retried at the same position.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 means the file ended before size_.
        if (got <= 0) {
            return false;  // a read error, or the file became shorter
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> UploadContent::md5OfPrefix(int64_t length, const GoOn& goOn) const {
    // Zero bytes cannot be written as a range, because last would be -1, so the empty string's
    // digest is returned directly.
    if (length == 0) {
        return Md5::of("");
    }
    return md5Of(UploadRange{0, length - 1}, goOn);
}

std::optional<std::string> UploadContent::md5Of(const UploadRange& range, const GoOn& goOn) const {
    // A range reaching past size_ gives none, so md5OfPrefix with a length above the size also
    // gives none.
    if (range.first < 0 || range.first > range.last || range.last >= size_) {
        return std::nullopt;
    }
    Md5 md5;
    if (fd_ < 0) {
        md5.update(std::string_view(bytes_).substr(static_cast<std::size_t>(range.first),
                                                   static_cast<std::size_t>(range.length())));
        return md5.hexDigest();
    }
    ::posix_fadvise(fd_, range.first, range.length(), POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kHashChunkBytes);
    for (int64_t at = range.first; at <= range.last;) {
        // goOn is asked before every chunk, the first included, so a false stops the hash before
        // any read.
        if (goOn && !goOn()) {
            return std::nullopt;
        }
        // For the range 0-2500000 (2500001 bytes), the steps are 1048576, 1048576 and 402849.
        const auto step = static_cast<std::size_t>(
            std::min<int64_t>(range.last + 1 - at, static_cast<int64_t>(buffer.size())));
        if (!readInto(at, buffer.data(), step)) {
            return std::nullopt;
        }
        md5.update(buffer.data(), step);
        at += static_cast<int64_t>(step);
    }
    return md5.hexDigest();
}

std::optional<std::string> UploadContent::read(const UploadRange& range) const {
    if (range.first < 0 || range.first > range.last || range.last >= size_) {
        return std::nullopt;
    }
    // The whole range is allocated at once, unlike the chunked hashing.
    std::string bytes(static_cast<std::size_t>(range.length()), '\0');
    if (!readInto(range.first, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace kelvo
