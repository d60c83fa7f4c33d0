#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Value.h"

namespace kelvo {

// What a folder's records are sorted by, read once from the records (SortOrder's key rules)
// and kept side by side in arrays: whether a record is a folder, the first letter of its name
// and of its extension, its last-change time and its size. Sorting by any of the eight codes
// then reads only these (SortOrder::order(const SortKeys&, code)), so a folder made once can
// be sorted again and again without going back to its records.
class SortKeys {
  public:
    SortKeys() = default;
    // Every key of every record.
    explicit SortKeys(const std::vector<Json>& records);
    // Only what sorting by `code` reads; the other arrays stay empty.
    SortKeys(const std::vector<Json>& records, int code);

    std::size_t size() const { return count_; }
    // Adds what sorting by `code` reads and was not read yet, from the same records.
    void readFor(const std::vector<Json>& records, int code);

    std::vector<std::uint8_t> folder;     // 1 for a folder
    std::vector<std::int8_t> nameLetter;  // SortOrder::nameLetter
    std::vector<std::int8_t> typeLetter;  // SortOrder::typeLetter
    std::vector<double> time;             // SortOrder::timeValue
    std::vector<std::int64_t> bytes;      // SortOrder::sizeValue

  private:
    std::size_t count_ = 0;
    // the parts read so far
    unsigned read_ = 0;
};

}  // namespace kelvo
