#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo {

// A byte range the upload server names: two decimal positions "a-b", the bytes from a to b
// inclusive. Positions are 64-bit, so content over 2 GiB is addressed exactly.
struct UploadRange {
    int64_t first = 0;
    int64_t last = 0;

    int64_t length() const { return last - first + 1; }
    std::string text() const;

    // None unless the text is "a-b" with 0 <= a <= b < size (the server may only name bytes
    // the content has).
    static std::optional<UploadRange> parse(const std::string& text, int64_t size);
    // The share of the content sent once this range is: its end position divided by the
    // size, times 100, cut to a whole number ("49" for 0-65535 of 131072 bytes).
    static std::string percentage(const UploadRange& range, int64_t size);
};

}  // namespace kelvo
