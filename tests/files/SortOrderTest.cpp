/*
 * Tests SortOrder, which orders the folder browser's records by a two-digit code. The tens digit
 * picks the key: 1 the name's first letter, 2 the modification time, 3 folders first then the
 * files' extension letter, 4 folders first then the files' size, with folders within 3 and 4
 * ordered by name letter. The units digit picks the direction, 0 ascending and 1 descending. Key
 * extraction is checked piece by piece: the pinyin first letter from FirstLetterTable, the first
 * character of a UTF-8 name, time and size values from loosely typed fields, and the type letter.
 * reSort is then checked on fixed cases, against a reference merge sort over random records, and
 * on a large set with many ties.
 */
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/FirstLetterTable.h"
#include "files/SortOrder.h"

namespace kelvo {
namespace {

// The eight codes that have a key; codes outside this list keep the input order (see
// OrdersByCode).
const int kSortCodes[] = {10, 11, 20, 21, 30, 31, 40, 41};

// The size defaults to the number 0, while folder() stores the string "0", so both forms are read.
Json file(const std::string& name, Json size = 0, const std::string& time = "") {
    return Json{{"name", name}, {"type", "File"}, {"modifyTime", time}, {"size", size}};
}

Json folder(const std::string& name, const std::string& time = "") {
    return Json{{"name", name}, {"type", "Directory"}, {"modifyTime", time}, {"size", "0"}};
}

std::vector<std::string> namesOf(const std::vector<Json>& records) {
    std::vector<std::string> names;
    for (const Json& record : records) {
        // Records without a name show as "?" in the compared lists, as the last OrdersByCode case
        // expects.
        names.push_back(record.value("name", std::string("?")));
    }
    return names;
}

struct CharacterCase {
    char16_t character;
    // Signed, as pinyinFirstLetter returns it, so bytes above 0x7F are negative: a low byte of
    // 0xFF is -1.
    signed char letter;
};

TEST(SortOrderTest, PinyinFirstLetterOfCharacters) {
    // Characters inside the table map to a lower-case letter; any other character returns its low
    // byte. For example 0x00E9 gives 0xE9, 0xD83D gives 0x3D and 0x4DFF gives 0xFF, which is -1.
    const CharacterCase cases[] = {
        {u'北', 'b'},
        {u'中', 'z'},
        {u'阿', 'a'},
        {u'一', 'y'},
        {u'人', 'r'},
        {u'女', 'n'},
        {u'绿', 'l'},
        {0x9FA5, 'y'},  // the last entry, 龥
        {u'a', 'a'},
        {u'1', '1'},
        {u'A', 'A'},
        {0x00E9, static_cast<signed char>(0xE9)},
        {0x9FA6, static_cast<signed char>(0xA6)},  // just past the table: its low byte
        {0x4DFF, -1},
        {0, 0},
        {0xD83D, 0x3D},
    };
    for (const CharacterCase& c : cases) {
        EXPECT_EQ(pinyinFirstLetter(c.character), c.letter) << "U+" << std::hex << +c.character;
    }
}

TEST(SortOrderTest, TableHoldsEveryLetterButIUV) {
    std::set<char> letters;
    // The counter is char32_t so the loop can end after kLast without wrapping, as a char16_t
    // counter would at 0xFFFF.
    for (char32_t c = FirstLetterTable::kFirst; c <= FirstLetterTable::kLast; ++c) {
        letters.insert(FirstLetterTable::letter(static_cast<char16_t>(c)));
    }
    // Every character in the range has a letter, since no 0 joins the set, and none of them maps
    // to i, u or v; outside the range letter() gives 0.
    EXPECT_EQ(std::string(letters.begin(), letters.end()), "abcdefghjklmnopqrstwxyz");
    EXPECT_EQ(FirstLetterTable::letter(0x4DFF), 0);
    EXPECT_EQ(FirstLetterTable::letter(0x9FA6), 0);
}

struct TextCase {
    const char* text;
    char16_t first;
    int letter;
};

TEST(SortOrderTest, FirstCharacterOfUtf8Names) {
    // firstCharacter decodes the first UTF-8 character to one UTF-16 unit, the high surrogate for
    // four-byte sequences, or gives the first byte itself when the start is malformed. firstLetter
    // lower-cases ASCII only and then applies pinyinFirstLetter, so 0xFF becomes -1 and the empty
    // name gives 0.
    const TextCase cases[] = {
        {"", 0, 0},
        {"apple", u'a', 'a'},
        {"Apple", u'A', 'a'},  // ASCII capitals are lower-cased before the rule
        {"北京", 0x5317, 'b'},
        {"\xC3\xA9t\xC3\xA9", 0x00E9, static_cast<signed char>(0xE9)},
        {"\xC3\x89T\xC3\x89", 0x00C9, static_cast<signed char>(0xC9)},  // only ASCII is folded
        {"\xF0\x9F\x98\x80.png", 0xD83D, 0x3D},                         // high surrogate
        {"\xC3", 0xC3, static_cast<signed char>(0xC3)},                 // cut short
        {"\xFF\x41", 0xFF, -1},                                         // no such lead byte
        {"\xC0\xAF", 0xC0, static_cast<signed char>(0xC0)},             // overlong
        {"\xED\xA0\x80", 0xED, static_cast<signed char>(0xED)},         // encoded surrogate
        {"\xF4\x90\x80\x80", 0xF4, static_cast<signed char>(0xF4)},     // above U+10FFFF
        {"\xE4\xB8", 0xE4, static_cast<signed char>(0xE4)},             // cut short
        {"\xE4\x41\x80", 0xE4, static_cast<signed char>(0xE4)},         // bad continuation
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(SortOrder::firstCharacter(c.text), c.first) << c.text;
        EXPECT_EQ(SortOrder::firstLetter(c.text), c.letter) << c.text;
    }
}

struct KeyCase {
    Json record;
    double time;
    std::int64_t size;
};

TEST(SortOrderTest, TimeAndSizeKeys) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // For times, "-", " " and ":" are dropped and the digits read as a number up to the first
    // other character, so "2012-03-05T10:20:00Z" gives 20120305; numbers are used as they are, 400
    // nines overflow to infinity, and anything else is 0. For sizes, the leading integer is read
    // after spaces and a sign (" 7kb" gives 7) and clamped to the int64 range, 1.9 is cut to 1,
    // and non-objects give 0.
    const KeyCase cases[] = {
        {{{"modifyTime", "2012-03-05 10:20"}, {"size", 12}}, 201203051020.0, 12},
        {{{"modifyTime", "2012-03-05T10:20:00Z"}, {"size", "12"}}, 20120305.0, 12},
        {{{"modifyTime", "2012-03-05 10:20:30.5"}, {"size", "3000000000"}},
         20120305102030.5,
         3000000000},
        {{{"modifyTime", "abc"}, {"size", "abc"}}, 0, 0},
        {{{"modifyTime", ""}, {"size", ""}}, 0, 0},
        {{{"modifyTime", 1330942800}, {"size", " 7kb"}}, 1330942800.0, 7},
        {{{"modifyTime", "-5"}, {"size", "-3"}}, 5, -3},  // every "-" is stripped
        {{{"modifyTime", "+.5"}, {"size", "+4"}}, 0.5, 4},
        {{{"modifyTime", nullptr}, {"size", "99999999999999999999"}}, 0, most},
        {{{"modifyTime", Json::array()}, {"size", 18446744073709551615u}}, 0, most},
        {{{"size", "-99999999999999999999"}}, 0, std::numeric_limits<std::int64_t>::min()},
        {{{"size", 1.9}}, 0, 1},
        {{{"size", nullptr}}, 0, 0},
        {{{"modifyTime", std::string(400, '9')}}, std::numeric_limits<double>::infinity(), 0},
        {Json::array({1, 2}), 0, 0},
        {Json(), 0, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(SortOrder::timeValue(c.record), c.time) << c.record.dump();
        EXPECT_EQ(SortOrder::sizeValue(c.record), c.size) << c.record.dump();
    }
}

TEST(SortOrderTest, TypeLetterIsTheExtensionOfFilesAndTheNameOfFolders) {
    // The letter after the last "." lower-cased; with no "." the name's first letter, and after a
    // trailing "." nothing, giving 0.
    EXPECT_EQ(SortOrder::typeLetter(file("zeta.Doc")), 'd');
    EXPECT_EQ(SortOrder::typeLetter(file("a.tar.gz")), 'g');
    EXPECT_EQ(SortOrder::typeLetter(file("Makefile")), 'm');  // no "." : the whole name
    EXPECT_EQ(SortOrder::typeLetter(file("ends.")), 0);
    // A folder's letter comes from its name even when the name has an extension.
    EXPECT_EQ(SortOrder::typeLetter(folder("photos.png")), 'p');
    EXPECT_EQ(SortOrder::typeLetter(Json{{"type", "File"}}), 0);
    EXPECT_EQ(SortOrder::typeLetter(Json{{"name", 5}, {"type", "File"}}), 0);
}

struct SortCase {
    const char* what;
    int code;
    std::vector<Json> records;
    std::vector<std::string> expected;
};

TEST(SortOrderTest, OrdersByCode) {
    // Ties keep input order ascending and reverse descending: under 11, "a1" and "a2" share the
    // letter a, so a2 comes first. Letters compare as signed values, so the negative low bytes
    // 0xA6 and 0xE9 sort before digits and "a". Sizes given as strings and beyond 32 bits compare
    // as numbers, non-folder types count as files, and records without a name have letter 0 and
    // come first.
    const SortCase cases[] = {
        {"0 keeps the order",
         0,
         {file("b.txt"), file("a.txt"), file("c.txt")},
         {"b.txt", "a.txt", "c.txt"}},
        {"unknown keys keep the order", 99, {file("b.txt"), file("a.txt")}, {"b.txt", "a.txt"}},
        {"negative codes keep the order", -10, {file("b.txt"), file("a.txt")}, {"b.txt", "a.txt"}},
        {"101 keeps the order", 101, {file("b.txt"), file("a.txt")}, {"b.txt", "a.txt"}},
        {"11 puts b before a", 11, {file("a.txt"), file("b.txt")}, {"b.txt", "a.txt"}},
        {"10 puts a before b", 10, {file("b.txt"), file("a.txt")}, {"a.txt", "b.txt"}},
        {"10 ignores ASCII case", 10, {file("b"), file("C"), file("a")}, {"a", "b", "C"}},
        {"北 sorts as b",
         10,
         {file("c.txt"), file("北京.txt"), file("apple.txt")},
         {"apple.txt", "北京.txt", "c.txt"}},
        {"U+9FA6 by its low byte",
         10,
         {file("a"), file("é"), file("\xE9\xBE\xA6")},
         {"\xE9\xBE\xA6", "é", "a"}},
        {"digits before letters", 10, {file("b"), file("2"), file("a")}, {"2", "a", "b"}},
        {"10 keeps ties in order", 10, {file("a2"), file("b"), file("a1")}, {"a2", "a1", "b"}},
        {"11 reverses ties", 11, {file("a1"), file("b"), file("a2")}, {"b", "a2", "a1"}},
        {"20 oldest first",
         20,
         {file("new", 0, "2012-03-05 10:21"), file("old", 0, "2011-12-31 23:59"),
          file("mid", 0, "2012-03-05 10:20")},
         {"old", "mid", "new"}},
        {"21 newest first",
         21,
         {file("mid", 0, "2012-03-05 10:20"), file("old", 0, "2011-12-31 23:59"),
          file("new", 0, "2012-03-05 10:21")},
         {"new", "mid", "old"}},
        {"20 reads unreadable times as 0",
         20,
         {file("t", 0, "2012-03-05"), file("x", 0, "x")},
         {"x", "t"}},
        {"30 folders first, then extensions",
         30,
         {file("z.doc"), folder("b"), file("a.txt"), folder("a"), file("m.png")},
         {"a", "b", "z.doc", "m.png", "a.txt"}},
        {"31 folders first, extensions descending",
         31,
         {file("z.doc"), folder("b"), file("a.txt"), folder("a"), file("m.png")},
         {"b", "a", "a.txt", "m.png", "z.doc"}},
        {"40 folders first, smallest first",
         40,
         {file("big", 300), folder("b"), file("small", "2"), folder("a"), file("mid", 40)},
         {"a", "b", "small", "mid", "big"}},
        {"41 folders first, largest first",
         41,
         {file("big", 300), folder("b"), file("small", "2"), folder("a"), file("mid", 40)},
         {"b", "a", "big", "mid", "small"}},
        {"40 sizes beyond 32 bits",
         40,
         {file("huge", "5000000000"), file("one", 1)},
         {"one", "huge"}},
        {"other types count as files",
         40,
         {Json{{"name", "odd"}, {"type", "Link"}, {"size", 1}}, folder("f")},
         {"f", "odd"}},
        {"missing fields read as empty",
         10,
         {file("b"), Json{{"type", "File"}}, Json::object()},
         {"?", "?", "b"}},
    };
    for (const SortCase& c : cases) {
        EXPECT_EQ(namesOf(SortOrder::reSort(c.records, c.code)), c.expected) << c.what;
    }
}

// The comparator as the folder browser states it: true puts a before b, false after. It
// never answers "equal", so it may only drive a merge sort (mergeSortReference below).
bool referenceBefore(const Json& a, const Json& b, int code) {
    // Ascending answers true on equal keys, so the merge takes the left record and ties keep input
    // order. Descending negates that, so on a tie the right record goes first and tied records end
    // up reversed.
    auto byLetter = [](int x, int y, bool ascending) { return ascending ? y >= x : !(y >= x); };
    const bool ascending = code % 10 == 0;
    switch (code / 10) {
        case 1:
            return byLetter(SortOrder::nameLetter(a), SortOrder::nameLetter(b), ascending);
        case 2: {
            const double g = SortOrder::timeValue(a);
            const double h = SortOrder::timeValue(b);
            // The same rule on times: equal times answer true ascending and false descending.
            return ascending ? !(g > h) : g > h;
        }
        case 3:
        case 4: {
            const bool folderA = SortOrder::isFolder(a);
            // A folder goes before a file in both directions; only the order within each group
            // depends on the units digit.
            if (folderA != SortOrder::isFolder(b)) {
                return folderA;
            }
            if (folderA) {
                return byLetter(SortOrder::nameLetter(a), SortOrder::nameLetter(b), ascending);
            }
            if (code / 10 == 3) {
                return byLetter(SortOrder::typeLetter(a), SortOrder::typeLetter(b), ascending);
            }
            const std::int64_t s = SortOrder::sizeValue(a);
            const std::int64_t t = SortOrder::sizeValue(b);
            return ascending ? t >= s : !(t >= s);
        }
        default:
            // Unknown codes answer true, so the merge keeps the input order.
            return true;
    }
}

// Top-down merge sort: sort each half, then merge, taking the left record whenever referenceBefore
// says it goes first. The order of equal keys therefore comes entirely from the comparator, which
// is what reSort must match.
void mergeSortReference(std::vector<Json>& records, int code) {
    if (records.size() < 2) {
        return;
    }
    const auto middle = records.begin() + static_cast<std::ptrdiff_t>(records.size() / 2);
    std::vector<Json> left(records.begin(), middle);
    std::vector<Json> right(middle, records.end());
    mergeSortReference(left, code);
    mergeSortReference(right, code);
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t out = 0;
    while (i < left.size() && j < right.size()) {
        // Each step copies one record back into records and advances its side; the two loops below
        // append whatever remains.
        records[out++] = referenceBefore(left[i], right[j], code) ? left[i++] : right[j++];
    }
    while (i < left.size()) {
        records[out++] = left[i++];
    }
    while (j < right.size()) {
        records[out++] = right[j++];
    }
}

Json randomRecord(std::mt19937& random, int id) {
    // Names cover ASCII case, CJK, non-ASCII, a four-byte character, a cut-short byte, empty, a
    // trailing dot, no extension, a leading digit, and values that are not strings.
    static const std::vector<Json> names = {"a.txt",
                                            "A.TXT",
                                            "b.txt",
                                            "北京.doc",
                                            "北.png",
                                            "中文",
                                            "é.txt",
                                            "\xE9\xBE\xA6.txt",
                                            "",
                                            "x.",
                                            "noext",
                                            "1.jpg",
                                            "\xF0\x9F\x98\x80.png",
                                            "\xC3",
                                            5,
                                            nullptr};
    // Types include the empty string, another type and a number, all of which are not "Directory".
    static const std::vector<Json> types = {"Directory", "File", "File", "", "Link", 1};
    // the ends of the ranges too: the order sorts times and sizes by their bits
    static const std::vector<Json> sizes = {0,
                                            1,
                                            2,
                                            "2",
                                            "10",
                                            "abc",
                                            3000000000,
                                            -1,
                                            nullptr,
                                            "-9223372036854775808",
                                            "99999999999999999999",
                                            -0.0};
    static const std::vector<Json> times = {"2012-03-05 10:20",
                                            "2012-03-05 10:21",
                                            "2011-12-31 23:59",
                                            "",
                                            "x",
                                            201203051020,
                                            "-2012",
                                            std::string(400, '9'),
                                            "-" + std::string(400, '9'),
                                            -0.0,
                                            0.0,
                                            -1.5};
    auto pick = [&random](const std::vector<Json>& from) {
        // The distribution's bounds are inclusive, hence size() - 1.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    // One record in 50 is an array, so key readers must cope with non-objects.
    if (random() % 50 == 0) {
        return Json::array({id});  // not a record at all
    }
    // The id keeps records with equal fields distinct, so a wrong order among ties shows in the
    // comparison.
    Json record = {{"id", id}};
    // every field is sometimes missing
    const std::pair<const char*, const std::vector<Json>*> fields[] = {
        {"name", &names}, {"type", &types}, {"size", &sizes}, {"modifyTime", &times}};
    for (const auto& [key, values] : fields) {
        // Each of the four fields is left out one time in eight.
        if (random() % 8 != 0) {
            record[key] = pick(*values);
        }
    }
    return record;
}

TEST(SortOrderTest, MatchesMergeSortWithTheStatedComparator) {
    // A fixed seed makes each failure repeat with the same records.
    std::mt19937 random(20120305);
    for (int round = 0; round < 150; ++round) {
        // From 0 to 400 records, so the empty and single-record cases come up too.
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 400)(random);
        std::vector<Json> records;
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back(randomRecord(random, static_cast<int>(i)));
        }
        for (int code : kSortCodes) {
            std::vector<Json> expected = records;
            mergeSortReference(expected, code);
            // The whole records are compared, ids included, so the order of ties must match the
            // reference exactly, not just the keys.
            ASSERT_EQ(SortOrder::reSort(records, code), expected)
                << "code " << code << ", round " << round;
            // keys read once for every code give the same order
            ASSERT_EQ(SortOrder::order(SortKeys(records), code), SortOrder::order(records, code))
                << "code " << code << ", round " << round;
        }
    }
}

// The sort key of one record under a code, folders before files where the code says so.
std::pair<int, double> keyFor(const Json& record, int code) {
    // The pair compares group first (0 folders, 1 files) and then the key. Codes 1x and 2x put
    // everything in group 0; 4x keys folders by name letter and files by size as a double.
    switch (code / 10) {
        case 1:
            return {0, SortOrder::nameLetter(record)};
        case 2:
            return {0, SortOrder::timeValue(record)};
        case 3:
            return {SortOrder::isFolder(record) ? 0 : 1, SortOrder::typeLetter(record)};
        default:
            return SortOrder::isFolder(record)
                       ? std::pair{0, static_cast<double>(SortOrder::nameLetter(record))}
                       : std::pair{1, static_cast<double>(SortOrder::sizeValue(record))};
    }
}

TEST(SortOrderTest, LargeFolderOfEqualKeysIsStableOrReversed) {
    std::mt19937 random(5000);
    const char* names[] = {"a.doc", "b.png", "c.txt"};
    const char* times[] = {"2012-03-05 10:20", "2012-03-06", "2013"};
    const int sizes[] = {1, 2, 3};
    std::vector<Json> records;
    for (int id = 0; id < 5000; ++id) {
        // Only three names, times and sizes, chosen together by k, so most neighbours tie on their
        // key.
        const auto k = random() % 3;
        Json record =
            random() % 4 == 0 ? folder(names[k], times[k]) : file(names[k], sizes[k], times[k]);
        record["id"] = id;
        records.push_back(record);
    }
    for (int code : kSortCodes) {
        const bool descending = code % 10 == 1;
        const std::vector<Json> sorted = SortOrder::reSort(records, code);
        ASSERT_EQ(sorted.size(), records.size()) << code;
        std::set<int> ids;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            ids.insert(sorted[i]["id"].get<int>());
            if (i == 0) {
                continue;
            }
            const auto before = keyFor(sorted[i - 1], code);
            const auto after = keyFor(sorted[i], code);
            // Folders must all come before files, in both directions.
            ASSERT_LE(before.first, after.first) << "folders first, code " << code;
            if (before.first != after.first) {
                continue;
            }
            // Equal keys must keep their id order when ascending and reverse it when descending;
            // unequal keys must run in the code's direction.
            if (before.second == after.second) {
                const int earlier = sorted[i - 1]["id"].get<int>();
                const int later = sorted[i]["id"].get<int>();
                ASSERT_EQ(earlier > later, descending) << "ties, code " << code << " at " << i;
            } else {
                ASSERT_EQ(before.second > after.second, descending) << "code " << code;
            }
        }
        // The set of ids shows that reSort dropped and duplicated nothing.
        EXPECT_EQ(ids.size(), records.size()) << "every record once, code " << code;
    }
}

}  // namespace
}  // namespace kelvo
