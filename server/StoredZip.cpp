/*
 * Builds a zip archive in memory. Each `add` appends a local header, the name and the raw bytes to
 * `members_`, plus a central-directory record pointing at that header to `directory_`; `finish`
 * joins the two and appends the end record. Every member must be added before `finish`, which is
 * const and can be called again. Sizes and offsets are written as 32 bits and the member count as
 * 16.
 */
#include "server/StoredZip.h"

#include <array>

namespace kelvo::server {

namespace {

void le16(std::string& out, std::uint32_t value) {
    // Only the low 16 bits of `value` are written, low byte first; le32 of 0x04034b50 gives the
    // bytes 50 4b 03 04.
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void le32(std::string& out, std::uint32_t value) {
    le16(out, value & 0xffff);
    le16(out, value >> 16);
}

// 1 January 2012, 00:00: a fixed member time keeps the archive's bytes the same on every seed.
constexpr std::uint32_t kDosTime = 0;
// (2012 - 1980) << 9 is 16384, month 1 << 5 is 32, and day 1 is added, so the date field is 16417.
constexpr std::uint32_t kDosDate = ((2012 - 1980) << 9) | (1 << 5) | 1;
// Bit 11: the names are UTF-8, so Chinese member names read back as written.
constexpr std::uint32_t kUtf8Names = 1u << 11;

}  // namespace

std::uint32_t StoredZip::crc32(std::string_view bytes) {
    // The table is built once, on the first call.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc = table[(crc ^ b) & 0xff] ^ (crc >> 8);
    }
    // Starting from all ones and inverting at the end, an empty input gives 0.
    return crc ^ 0xffffffffu;
}

void StoredZip::add(const std::string& name, std::string_view bytes) {
    const std::uint32_t crc = crc32(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The offset where this member's local header starts, taken before anything is appended; the
    // central record below stores it.
    const auto offset = static_cast<std::uint32_t>(members_.size());

    le32(members_, 0x04034b50);
    le16(members_, 20);  // version needed: 2.0
    le16(members_, kUtf8Names);
    le16(members_, 0);  // stored
    le16(members_, kDosTime);
    le16(members_, kDosDate);
    le32(members_, crc);
    le32(members_, size);
    le32(members_, size);
    le16(members_, static_cast<std::uint32_t>(name.size()));
    le16(members_, 0);
    members_ += name;
    members_ += bytes;

    le32(directory_, 0x02014b50);
    le16(directory_, 20);  // made by: 2.0, MS-DOS attributes
    le16(directory_, 20);
    le16(directory_, kUtf8Names);
    le16(directory_, 0);
    le16(directory_, kDosTime);
    le16(directory_, kDosDate);
    le32(directory_, crc);
    le32(directory_, size);
    le32(directory_, size);
    le16(directory_, static_cast<std::uint32_t>(name.size()));
    le16(directory_, 0);  // extra field
    le16(directory_, 0);  // comment
    le16(directory_, 0);  // disk
    le16(directory_, 0);  // internal attributes
    le32(directory_, 0);  // external attributes
    le32(directory_, offset);
    directory_ += name;
    ++count_;
}

std::string StoredZip::finish() const {
    std::string out = members_ + directory_;
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    // `count_` appears twice: the entries on this disk and the entries in total.
    le16(out, count_);
    le16(out, count_);
    le32(out, static_cast<std::uint32_t>(directory_.size()));
    // The directory follows the members directly, so its offset is `members_.size()`.
    le32(out, static_cast<std::uint32_t>(members_.size()));
    le16(out, 0);
    return out;
}

}  // namespace kelvo::server
