#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Md5.h"

namespace kelvo {

// The partial file of one transfer. Every chunk is appended by its own open, write and
// close, after checking that the file still has the size this transfer left it with, so a
// crash loses at most the chunk being written and a file removed or changed under the
// transfer is never patched with bytes that belong elsewhere. With hashing on, the MD5 of
// the whole content grows with it: the file is read once, when the transfer adopts what an
// earlier attempt left, and never again.
class DownloadPartialFile {
  public:
    enum class Append {
        Created,   // the chunk became the new partial file
        Appended,  // the chunk was added at the end
        Failed,    // nothing was written: see error()
    };

    DownloadPartialFile(std::string path, bool hashing);

    const std::string& path() const { return path_; }
    // The bytes the file holds as far as this transfer knows.
    int64_t size() const { return size_; }
    const std::string& error() const { return error_; }

    // Takes the file as it is now (absent: empty) and, with hashing on, reads it into the
    // digest. False when it exists but cannot be read.
    bool adopt();
    // Empties the file (a server that sent the whole file where a range was asked).
    bool truncate();
    Append append(std::string_view chunk);
    // Finishes the MD5 of the whole content (once, at the end); none when hashing is off.
    std::optional<std::string> digest();

  private:
    bool writeAll(int fd, std::string_view bytes);

    std::string path_;
    std::unique_ptr<Md5> md5_;
    int64_t size_ = 0;
    std::string error_;
};

}  // namespace kelvo
