/*
 * Orders folder records for display. Keys are read once into SortKeys, and order() turns them into
 * an index permutation with linear-time sorts: a counting sort over 256 letter ranks, and a
 * byte-wise radix sort over times and sizes mapped to unsigned ranks. The records enter each sort
 * in reversed order when descending, and both sorts are stable, so equal keys come out in that
 * entry order. reSort applies the permutation by moving records. The key readers accept any JSON
 * shape, reading absent or odd fields as 0.
 */
#include "files/SortOrder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "files/FirstLetterTable.h"

namespace kelvo {

signed char pinyinFirstLetter(char16_t c) {
    if (c >= FirstLetterTable::kFirst && c <= FirstLetterTable::kLast) {
        return static_cast<signed char>(FirstLetterTable::letter(c));
    }
    // Outside the table only the low byte counts, so characters 256 apart can share a letter:
    // U+4DFF and U+00FF both give -1.
    return static_cast<signed char>(static_cast<unsigned char>(c & 0xFF));
}

namespace {

// Views the record's own string, so the view is valid only while the record lives unchanged.
std::string_view textField(const Json& record, const char* key) {
    if (!record.is_object()) {
        return {};
    }
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        return {};
    }
    return it->get_ref<const std::string&>();
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// A letter's place among the 256 a key can hold, the largest first when descending.
std::size_t letterRank(std::int8_t letter, bool descending) {
    // Shifts the signed letter into 0..255 so that -128 ranks first: 'a' (97) ranks 225, and
    // descending mirrors that to 30.
    const auto rank = static_cast<std::size_t>(static_cast<std::uint8_t>(letter + 128));
    return descending ? 255 - rank : rank;
}

// A 64-bit unsigned number that orders as the value does (-0 as 0; infinities at the ends).
std::uint64_t ordered(double value, bool descending) {
    const auto bits = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
    // Negative doubles have all their bits inverted, so larger magnitudes rank lower; non-negative
    // ones gain the sign bit and rank above every negative: 1.0 (0x3FF0...) ranks 0xBFF0..., and
    // -1.0 ranks 0x400F....
    const std::uint64_t rank = (bits & kSignBit) ? ~bits : bits | kSignBit;
    return descending ? ~rank : rank;
}

std::uint64_t ordered(std::int64_t value, bool descending) {
    // Flipping the sign bit carries int64 order onto unsigned order: -1 becomes 0x7FFF..., 0
    // becomes 0x8000....
    const std::uint64_t rank = static_cast<std::uint64_t>(value) ^ kSignBit;
    return descending ? ~rank : rank;
}

// Places the positions in `from` into `to` by bucket, keeping their order within a bucket.
template <typename Bucket>
void countingSort(const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to,
                  std::size_t buckets, Bucket bucketOf) {
    // starts[b + 1] counts bucket b, so after the prefix sum starts[b] is the first slot of bucket
    // b.
    std::vector<std::size_t> starts(buckets + 1, 0);
    for (std::uint32_t at : from) {
        ++starts[bucketOf(at) + 1];
    }
    for (std::size_t b = 1; b <= buckets; ++b) {
        starts[b] += starts[b - 1];
    }
    to.resize(from.size());
    for (std::uint32_t at : from) {
        // Slots are filled in the order of `from`, so equal buckets keep entry order, which the
        // tie rule depends on.
        to[starts[bucketOf(at)]++] = at;
    }
}

// Orders the positions of [first, last) by `rankOf`, stably: a radix sort a byte at a time,
// lowest first, that skips the bytes every key shares.
template <typename Rank>
void radixSort(std::uint32_t* first, std::uint32_t* last, Rank rankOf) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < 2) {
        return;
    }
    struct Item {
        std::uint64_t rank;
        std::uint32_t at;
    };
    std::vector<Item> items(count);
    std::vector<Item> spare(count);
    for (std::size_t i = 0; i < count; ++i) {
        items[i] = {rankOf(first[i]), first[i]};
    }
    // Eight stable passes, least significant byte first, leave the items ordered by the whole
    // 64-bit rank.
    for (int shift = 0; shift < 64; shift += 8) {
        std::size_t starts[257] = {};
        for (const Item& item : items) {
            ++starts[((item.rank >> shift) & 0xFF) + 1];
        }
        // When every key shares this byte, item 0's bucket holds all of them. Times that differ
        // only in their low bytes therefore skip the high passes.
        if (starts[((items[0].rank >> shift) & 0xFF) + 1] == count) {
            continue;  // one byte for every key: this pass would change nothing
        }
        for (std::size_t b = 1; b <= 256; ++b) {
            starts[b] += starts[b - 1];
        }
        for (const Item& item : items) {
            spare[starts[(item.rank >> shift) & 0xFF]++] = item;
        }
        items.swap(spare);
    }
    for (std::size_t i = 0; i < count; ++i) {
        first[i] = items[i].at;
    }
}

}  // namespace

std::vector<std::size_t> SortOrder::order(const std::vector<Json>& records, int code) {
    return order(SortKeys(records, code), code);
}

std::vector<std::size_t> SortOrder::order(const SortKeys& keys, int code) {
    const std::size_t count = keys.size();
    std::vector<std::size_t> indices(count);
    const int key = code / 10;
    const bool descending = code % 10 == 1;
    // The records in the order they are taken: service order, reversed when descending, so
    // that equal keys keep the service order ascending and come reversed descending.
    std::vector<std::uint32_t> taken(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Only the four real keys are reversed. An unknown key keeps the service's order even with
        // a last digit of 1: code 51 gives 0, 1, 2, ...
        taken[i] =
            static_cast<std::uint32_t>(descending && key >= 1 && key <= 4 ? count - 1 - i : i);
    }
    std::vector<std::uint32_t> sorted;
    switch (key) {
        case 1:
            // Name sorting looks at the first letter alone, so "apple" and "axe" stay in entry
            // order.
            countingSort(taken, sorted, 256, [&](std::uint32_t at) {
                return letterRank(keys.nameLetter[at], descending);
            });
            break;
        case 2:
            sorted = std::move(taken);
            radixSort(sorted.data(), sorted.data() + count,
                      [&](std::uint32_t at) { return ordered(keys.time[at], descending); });
            break;
        case 3:
            // every folder before every file, in both directions
            countingSort(taken, sorted, 512, [&](std::uint32_t at) {
                // Folders take buckets 0..255 and files take 256..511. The folder flag is not
                // mirrored, so folders lead when descending as well.
                return (keys.folder[at] ? 0 : 256) + letterRank(keys.typeLetter[at], descending);
            });
            break;
        case 4: {
            // Folders are grouped by name letter into buckets 0..255, and every file goes into
            // bucket 256 after them.
            countingSort(taken, sorted, 257, [&](std::uint32_t at) {
                return keys.folder[at] ? letterRank(keys.nameLetter[at], descending) : 256;
            });
            // Finds where the files begin. With no files this is the end, and the radix sort gets
            // an empty range.
            const auto files = std::find_if(sorted.begin(), sorted.end(),
                                            [&](std::uint32_t at) { return !keys.folder[at]; });
            // Only the files are then ordered by size. Their entry order within bucket 256 keeps
            // the tie rule for equal sizes.
            radixSort(sorted.data() + (files - sorted.begin()), sorted.data() + count,
                      [&](std::uint32_t at) { return ordered(keys.bytes[at], descending); });
            break;
        }
        default:
            sorted = std::move(taken);  // the service's order
            break;
    }
    for (std::size_t i = 0; i < count; ++i) {
        indices[i] = sorted[i];
    }
    return indices;
}

std::vector<Json> SortOrder::reSort(std::vector<Json>&& records, int code) {
    std::vector<Json> sorted;
    sorted.reserve(records.size());
    // Each index appears once, so each record is moved from exactly once.
    for (std::size_t index : order(records, code)) {
        sorted.push_back(std::move(records[index]));
    }
    return sorted;
}

std::vector<Json> SortOrder::reSort(const std::vector<Json>& records, int code) {
    // Copied in service order and then moved into place: deep copies made in sorted order
    // cost several times more on large folders.
    return reSort(std::vector<Json>(records), code);
}

char16_t SortOrder::firstCharacter(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;  // below it the sequence is an overlong encoding
    // The lead byte's high bits give the sequence length. least rejects overlong forms, so 0xC0
    // 0x80 returns 0xC0 instead of 0.
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        point = first & 0x1F;
        least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        point = first & 0x0F;
        least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        point = first & 0x07;
        least = 0x10000;
    } else {
        return first;  // ASCII, or a byte that cannot begin a sequence
    }
    if (text.size() < length) {
        return first;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return first;
        }
        point = (point << 6) | (next & 0x3F);
    }
    // Surrogate code points and values past U+10FFFF are not characters, so they also fall back to
    // the lead byte.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return first;
    }
    if (point >= 0x10000) {
        // Only the high surrogate is kept: U+1F600 gives 0xD83D, since (0x1F600 - 0x10000) >> 10
        // is 0x3D.
        return static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
    }
    return static_cast<char16_t>(point);
}

int SortOrder::firstLetter(std::string_view text) {
    char16_t c = firstCharacter(text);
    if (c >= u'A' && c <= u'Z') {
        c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return pinyinFirstLetter(c);
}

bool SortOrder::isFolder(const Json& record) {
    return textField(record, "type") == "Directory";
}

int SortOrder::nameLetter(const Json& record) {
    return firstLetter(textField(record, "name"));
}

int SortOrder::typeLetter(const Json& record) {
    if (isFolder(record)) {
        return nameLetter(record);
    }
    std::string_view name = textField(record, "name");
    const std::size_t dot = name.rfind('.');
    // Reads the text after the last dot: "a.tar.gz" gives 'g', and "x." gives an empty text and so
    // 0.
    return firstLetter(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

double SortOrder::timeValue(const Json& record) {
    if (!record.is_object()) {
        return 0;
    }
    auto it = record.find("modifyTime");
    if (it == record.end()) {
        return 0;
    }
    if (it->is_number()) {
        const double value = it->get<double>();
        // NaN would have no place in the ordering, so it reads as 0.
        return std::isnan(value) ? 0 : value;
    }
    if (!it->is_string()) {
        return 0;
    }
    // "2012-03-05T10:20" strips to "20120305T1020" and reads 20120305, since reading stops at the
    // 'T'.
    std::string stripped;
    for (char c : it->get_ref<const std::string&>()) {
        if (c != '-' && c != ' ' && c != ':') {
            stripped += c;  // lower-casing changes no digit, sign or point
        }
    }
    return readDecimal(stripped);
}

std::int64_t SortOrder::sizeValue(const Json& record) {
    if (!record.is_object()) {
        return 0;
    }
    auto it = record.find("size");
    if (it == record.end()) {
        return 0;
    }
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(value, most));
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        constexpr double limit = 9.2e18;  // inside the 64-bit range
        // Clamped before the cast so that the cast stays in range: 1e20 reads 9.2e18. Fractions
        // drop toward zero, so 2.9 reads 2.
        return std::isnan(value) ? 0 : static_cast<std::int64_t>(std::clamp(value, -limit, limit));
    }
    // A string reads its leading integer: "12 KB" reads 12, "1.5" reads 1, "KB" reads 0.
    return it->is_string() ? readInteger(it->get_ref<const std::string&>()) : 0;
}

// [space] [sign] digits [. digits] from the start of the text; what follows is ignored.
double SortOrder::readDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at++] == '-';
    }
    const std::size_t start = at;
    // Tells overflow from underflow, which from_chars reports alike as out of range; only a
    // non-zero whole part can overflow.
    bool nonZeroWhole = false;
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        nonZeroWhole = nonZeroWhole || text[at] != '0';
        ++at, ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at, ++digits;
        }
    }
    // Texts without digits, such as "." or "-", read 0 without calling from_chars.
    if (digits == 0) {
        return 0;
    }
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data() + start, text.data() + at, value, std::chars_format::fixed);
    (void)end;
    // Too large reads as infinity, which still orders after every finite time. Too small reads 0.
    if (error == std::errc::result_out_of_range) {
        value = nonZeroWhole ? std::numeric_limits<double>::infinity() : 0;
    } else if (error != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// [space] [sign] digits from the start of the text, held at the 64-bit limits.
std::int64_t SortOrder::readInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at++] == '-';
    }
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;  // built negative so that the lowest value fits
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const int digit = text[at] - '0';
        // Keeps value * 10 - digit from passing the minimum. Division truncates the negative bound
        // toward zero, which is exactly the limit. Once the value is held at the minimum, later
        // digits leave it there.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
            value = std::numeric_limits<std::int64_t>::min();
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // Negating the minimum would overflow, so a positive text that reached it, such as
    // "9223372036854775808", reads the maximum.
    return value < -most ? most : -value;
}

}  // namespace kelvo
