/*
 * Decides how a download response may touch the partial file, from its status, its Content-Range,
 * the offset asked and the two sizes. rangeStart() is the one parser judge() uses, and describe()
 * names a decision for messages.
 */
#include "transfer/DownloadResume.h"

#include <cctype>

namespace kelvo {

namespace {

constexpr long kOk = 200;
constexpr long kPartialContent = 206;
constexpr long kRangeNotSatisfiable = 416;
// 18 decimal digits always fit in a signed 64-bit number
constexpr std::size_t kMaxDigits = 18;

// Reads the digits from `at` and leaves `at` past them; none with no digit or more than 18, so
// value * 10 never overflows.
std::optional<int64_t> leadingNumber(const std::string& text, std::size_t& at) {
    std::size_t begin = at;
    int64_t value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (at - begin >= kMaxDigits) {
            return std::nullopt;
        }
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at == begin) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int64_t> DownloadResume::rangeStart(const std::string& contentRange) {
    std::size_t at = 0;
    while (at < contentRange.size() && contentRange[at] == ' ') {
        ++at;
    }
    static const std::string kUnit = "bytes";
    if (contentRange.compare(at, kUnit.size(), kUnit) != 0) {
        return std::nullopt;
    }
    at += kUnit.size();
    // Both "bytes 0-99/200" and "bytes=0-99" are accepted.
    if (at >= contentRange.size() || (contentRange[at] != ' ' && contentRange[at] != '=')) {
        return std::nullopt;
    }
    while (at < contentRange.size() && (contentRange[at] == ' ' || contentRange[at] == '=')) {
        ++at;
    }
    auto first = leadingNumber(contentRange, at);
    if (!first || at >= contentRange.size() || contentRange[at] != '-') {
        return std::nullopt;
    }
    ++at;
    auto last = leadingNumber(contentRange, at);
    // A range ending before it starts, such as 200-100, is refused; the total after the slash is
    // not read.
    if (!last || *last < *first) {
        return std::nullopt;
    }
    return first;
}

DownloadResume::Decision DownloadResume::judge(long status,
                                               const std::optional<std::string>& contentRange,
                                               int64_t rangeFrom, int64_t partialSize,
                                               int64_t recordSize) {
    switch (status) {
        case kOk:
            // A 200 body is the whole file: appended when the range asked was from 0 or none (-1),
            // but above 0 the partial file must be emptied first.
            return rangeFrom > 0 ? Decision::StartOver : Decision::Append;
        case kPartialContent: {
            if (rangeFrom < 0 || !contentRange) {
                return Decision::Refuse;
            }
            auto start = rangeStart(*contentRange);
            // Asked from 1000, "bytes 1000-1999/5000" appends, while "bytes 0-999/5000" is
            // refused.
            return start && *start == rangeFrom ? Decision::Append : Decision::Refuse;
        }
        case kRangeNotSatisfiable:
            // 416 says the offset is at or past the end; that counts as done only when the partial
            // file already has the record's size.
            return rangeFrom >= 0 && partialSize == recordSize ? Decision::Complete
                                                               : Decision::Refuse;
        default:
            // an error page is no part of the file
            return Decision::Refuse;
    }
}

const char* DownloadResume::describe(Decision decision) {
    switch (decision) {
        case Decision::Append:
            return "append";
        case Decision::StartOver:
            return "start over";
        case Decision::Complete:
            return "complete";
        case Decision::Refuse:
            return "refuse";
    }
    return "";
}

}  // namespace kelvo
