/*
 * Reads each record's sort keys into parallel arrays, filling only the parts a sort code needs.
 * read_ records which parts are filled, so readFor can be called again for another code and each
 * part is read at most once. Every filled array holds one entry per record, counted at
 * construction.
 */
#include "files/SortKeys.h"

#include "files/SortOrder.h"

namespace kelvo {

namespace {

// Bit flags kept in read_. Codes 11 and 10 share a key, so they need the same parts.
enum Part : unsigned { kFolder = 1, kName = 2, kType = 4, kTime = 8, kBytes = 16 };

// The keys sorting by a code reads (SortOrder: 1 name, 2 time, 3 extension, 4 size).
unsigned partsFor(int code) {
    switch (code / 10) {
        case 1:
            return kName;
        case 2:
            return kTime;
        case 3:
            return kFolder | kType;
        case 4:
            return kFolder | kName | kBytes;
        default:
            return 0;
    }
}

}  // namespace

SortKeys::SortKeys(const std::vector<Json>& records) : SortKeys(records, -1) {}

SortKeys::SortKeys(const std::vector<Json>& records, int code) : count_(records.size()) {
    readFor(records, code);
}

void SortKeys::readFor(const std::vector<Json>& records, int code) {
    const unsigned wanted = code < 0 ? kFolder | kName | kType | kTime | kBytes : partsFor(code);
    // Parts already read are dropped: after reading for 41 (folder, name, size), a call for 31
    // adds only the extension letters.
    const unsigned parts = wanted & ~read_;
    read_ |= parts;
    const std::size_t count = count_;
    if (parts & kFolder) {
        folder.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            folder[i] = SortOrder::isFolder(records[i]) ? 1 : 0;
        }
    }
    if (parts & kName) {
        nameLetter.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            nameLetter[i] = static_cast<std::int8_t>(SortOrder::nameLetter(records[i]));
        }
    }
    if (parts & kType) {
        typeLetter.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            typeLetter[i] = static_cast<std::int8_t>(SortOrder::typeLetter(records[i]));
        }
    }
    if (parts & kTime) {
        time.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            time[i] = SortOrder::timeValue(records[i]);
        }
    }
    if (parts & kBytes) {
        bytes.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = SortOrder::sizeValue(records[i]);
        }
    }
}

}  // namespace kelvo
