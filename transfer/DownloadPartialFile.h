#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/Md5.h"

namespace kelvo {

// The partial file of one transfer. Chunks are appended by an open, writes and a close,
// after checking that the file still has the size this transfer left it with, so a crash
// loses at most the chunks being written and a file removed or changed under the transfer
// is never patched with bytes that belong elsewhere. With hashing on, the MD5 of
// the whole content grows with it: the file is read once, when the transfer adopts what an
// earlier attempt left, and never again. That one read may take seconds, so it can be made
// away from the object (read(), on any thread) and handed over later (adopt(Reading)).
// The digest may also grow on another thread than the writes: after hashLater(), appending
// only counts the bytes, and whoever appends feeds each appended chunk, in order, to
// digestState() before asking for digest().
class DownloadPartialFile {
  public:
    // What reading the file found.
    struct Reading {
        bool ok = true;
        int64_t size = 0;
        std::unique_ptr<Md5> md5;  // with hashing on: the digest of those bytes so far
        std::string error;
    };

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
    bool hashing() const { return md5_ != nullptr; }

    // Reads the file as it is now (absent: empty) and, with hashing on, into a digest; touches
    // nothing but the file. Stops early, not ok, once `goOn` answers false.
    static Reading read(const std::string& path, bool hashing,
                        const std::function<bool()>& goOn = {});
    // Takes over what read() found; false, with error() set, when the file exists but could
    // not be read.
    bool adopt(Reading reading);
    // Both at once.
    bool adopt() { return adopt(read(path_, hashing())); }
    // Empties the file (a server that sent the whole file where a range was asked).
    bool truncate();
    Append append(std::string_view chunk);
    // Several chunks in order through one open: Created when the first made the file. A
    // failed write leaves the file and the digest with the chunks before it.
    Append append(std::span<const std::string_view> chunks);
    // Finishes the MD5 of the whole content (once, at the end); none when hashing is off.
    std::optional<std::string> digest();
    // From now on appended chunks are not hashed here (see above).
    void hashLater() { hashLater_ = true; }
    // The digest the content grows into; null when hashing is off.
    const std::shared_ptr<Md5>& digestState() const { return md5_; }

  private:
    // Counts a chunk written into the size and the digest.
    void grew(std::string_view chunk);

    std::string path_;
    std::shared_ptr<Md5> md5_;
    bool hashLater_ = false;
    int64_t size_ = 0;
    std::string error_;
};

}  // namespace kelvo
