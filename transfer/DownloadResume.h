#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo {

// What a download does with a response, given what it asked for. The server is trusted only
// as far as it proves it serves the bytes that follow the partial file: a 206 must start at
// the offset asked, a 200 after a range starts the file over, and a 416 only completes a
// partial file that already has the record's size.
class DownloadResume {
  public:
    enum class Decision {
        Append,     // the body continues the partial file
        StartOver,  // the body is the whole file: empty the partial file first
        Complete,   // nothing to append, the partial file is whole already
        Refuse,     // nothing of this response may reach the partial file
    };

    // `rangeFrom` is the offset sent in "Range", -1 when no range was asked.
    static Decision judge(long status, const std::optional<std::string>& contentRange,
                          int64_t rangeFrom, int64_t partialSize, int64_t recordSize);

    // The first byte of a "Content-Range: bytes FIRST-LAST/SIZE" value; none when the value
    // does not read so.
    static std::optional<int64_t> rangeStart(const std::string& contentRange);

    static const char* describe(Decision decision);
};

}  // namespace kelvo
