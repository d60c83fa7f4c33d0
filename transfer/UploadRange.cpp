/*
 * Prints and parses "first-last" byte ranges, checking a parsed range against the content size,
 * and turns a range's end into a whole percentage.
 */
#include "transfer/UploadRange.h"

#include <cmath>

#include "app/Digits.h"

namespace kelvo {

namespace {

std::optional<int64_t> position(const std::string& digits) {
    return Digits::decimal(digits);
}

}  // namespace

std::string UploadRange::text() const {
    return std::to_string(first) + "-" + std::to_string(last);
}

std::optional<UploadRange> UploadRange::parse(const std::string& text, int64_t size) {
    // Splits at the first dash; each side is handed to Digits::decimal to accept or refuse.
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    auto first = position(text.substr(0, dash));
    auto last = position(text.substr(dash + 1));
    if (!first || !last || *first > *last || *last >= size) {
        return std::nullopt;
    }
    return UploadRange{*first, *last};
}

std::string UploadRange::percentage(const UploadRange& range, int64_t size) {
    // A zero or negative size gives "0" instead of a division by zero.
    if (size <= 0) {
        return "0";
    }
    // The end of 0-65535 of 131072 gives 49.99..., cut to "49". long double keeps 64-bit positions
    // exact in the division.
    const long double share =
        static_cast<long double>(range.last) / static_cast<long double>(size) * 100.0L;
    return std::to_string(static_cast<int64_t>(std::floor(share)));
}

}  // namespace kelvo
