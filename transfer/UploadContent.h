#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transfer/UploadRange.h"

namespace kelvo {

// The content of one upload: bytes held in memory, or a file that is read a range at a time
// and never held whole. A file is opened once, so a later rename or removal of its name
// does not change what is sent. What it holds never changes after it is made, so it may be
// read from any thread.
class UploadContent {
  public:
    // Asked between chunks while hashing: false ends the hash early, with no digest.
    using GoOn = std::function<bool()>;

    static std::shared_ptr<UploadContent> ofBytes(std::string bytes);
    // None with `error` set when the path is not a regular file that can be read.
    static std::shared_ptr<UploadContent> ofFile(const std::string& path,
                                                 std::string* error = nullptr);
    // A file the caller opened for reading (so that it chose how the name was reached); the
    // content owns the descriptor from here on, and closes it when it is refused.
    static std::shared_ptr<UploadContent> ofDescriptor(int fd, std::string* error = nullptr);
    ~UploadContent();
    UploadContent(const UploadContent&) = delete;
    UploadContent& operator=(const UploadContent&) = delete;

    int64_t size() const { return size_; }
    bool isFile() const { return fd_ >= 0; }

    // MD5 of the whole content, 32 lowercase hexadecimal digits; none when a read fails.
    std::optional<std::string> md5(const GoOn& goOn = {}) const { return md5OfPrefix(size_, goOn); }
    // MD5 of the first `length` bytes, and of a range (the "fcon" of a content check); read
    // in chunks, so a file is never held whole.
    std::optional<std::string> md5OfPrefix(int64_t length, const GoOn& goOn = {}) const;
    std::optional<std::string> md5Of(const UploadRange& range, const GoOn& goOn = {}) const;
    // The bytes of the range; none when the file no longer has them.
    std::optional<std::string> read(const UploadRange& range) const;
    // `length` bytes from `offset` into the buffer; false when the content does not have
    // them (any more).
    bool readInto(int64_t offset, char* buffer, std::size_t length) const;

  private:
    UploadContent() = default;

    std::string bytes_;
    int fd_ = -1;
    int64_t size_ = 0;
};

}  // namespace kelvo
