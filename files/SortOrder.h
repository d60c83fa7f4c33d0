#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/Value.h"
#include "files/SortKeys.h"

namespace kelvo {

// The first-letter rule: a character from U+4E00 to U+9FA5 gives the first letter of its
// pinyin reading (FirstLetterTable); any other gives its low 8 bits as a signed value, so
// "a" gives 'a', "1" gives '1' and U+00E9 gives a negative value that sorts before letters.
signed char pinyinFirstLetter(char16_t c);

// The order in which a folder listing is drawn, chosen by a sort code: code / 10 picks the
// key (1 name, 2 last-change time, 3 extension, 4 size; anything else keeps the service's
// order) and a last digit of 1 sorts descending (any other last digit ascending). With the
// extension and size keys every folder comes before every file in both directions.
// Records with equal keys keep the service's order when ascending and come in reverse
// service order when descending.
class SortOrder {
  public:
    // A sorted copy of the records (file records as the listing delivers them). Records of
    // any shape are accepted: a missing or non-text field reads as "" or 0.
    static std::vector<Json> reSort(const std::vector<Json>& records, int code);
    // The same order, made by moving the records instead of copying them.
    static std::vector<Json> reSort(std::vector<Json>&& records, int code);
    // The order alone: the records' indices in sorted order.
    static std::vector<std::size_t> order(const std::vector<Json>& records, int code);
    // The same from keys read before (SortKeys of the records, with what `code` reads). It
    // takes time in proportion to the number of records: the letters are counted into
    // their 256 places, times and sizes sorted a byte at a time.
    static std::vector<std::size_t> order(const SortKeys& keys, int code);

    // The keys, one per record, as the order compares them.

    // The first UTF-16 code unit of a UTF-8 text: a character above U+FFFF gives its high
    // surrogate, invalid UTF-8 gives its first byte, an empty text gives 0.
    static char16_t firstCharacter(std::string_view text);
    // pinyinFirstLetter of the first character after lower-casing. Only ASCII letters are
    // lower-cased: other capitals keep their own low byte.
    static int firstLetter(std::string_view text);
    // "type" is exactly "Directory"; anything else counts as a file.
    static bool isFolder(const Json& record);
    // First letter of "name".
    static int nameLetter(const Json& record);
    // For a file: first letter of the last "."-separated part of its name (the whole name
    // when it has no "."; 0 when the name ends with "."). For a folder: nameLetter.
    static int typeLetter(const Json& record);
    // "modifyTime" lower-cased, stripped of "-", " " and ":" and read as a decimal number
    // from its start (2012-03-05 10:20 reads 201203051020); no number reads 0.
    static double timeValue(const Json& record);
    // "size" as a 64-bit integer, from a number or from the start of a text; no number reads 0.
    static std::int64_t sizeValue(const Json& record);

  private:
    static double readDecimal(std::string_view text);
    static std::int64_t readInteger(std::string_view text);
};

}  // namespace kelvo
