/*
 * Tests that a SortedRecords list shows its records in the order SortOrder::reSort gives for each
 * sort code, and that it converts to and from a Json array. One mixed folder of records is sorted
 * by many codes in turn. After each sort, the list must still match a fresh sort, hold its records
 * in their first order and leave an earlier copy untouched.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/SortOrder.h"
#include "files/SortedRecords.h"

namespace kelvo {
namespace {

// The size is taken as a Json, so a record can carry it as a number or as text.
Json record(const std::string& name, const char* type, const std::string& time, Json size) {
    return Json{{"name", name}, {"type", type}, {"modifyTime", time}, {"size", size}};
}

// Holds Chinese and Latin names in mixed case, a size given as text, one above the 32-bit range
// and one below zero, an empty and a malformed time, and one entry that is not an object. Two
// records tie on type, time and size, so each code meets ties and bad fields.
std::vector<Json> folderOfEveryKind() {
    return {record("报告.doc", "File", "2012-03-05 10:20", 300),
            record("alpha.txt", "File", "2012-03-05 10:21", "12"),
            record("照片", "Directory", "2011-01-01 00:00", 0),
            record("Zeta.mp3", "File", "", 5000000000LL),
            record("beta", "Directory", "2013-07-08 09:10", 0),
            record("同名.doc", "File", "2012-03-05 10:20", 300),
            Json("not a record"),
            record("1.png", "File", "bad time", -4)};
}

// Copies the list's iteration order, which is what sortBy changes, into a vector that can be
// compared with what reSort returns.
std::vector<Json> shown(const SortedRecords& list) {
    return std::vector<Json>(list.begin(), list.end());
}

// Sorting the kept records by one code after another (the keys each code reads are added to
// those read before) gives what sorting the records afresh gives, and never changes the
// records themselves or another copy's order.
TEST(SortedRecordsTest, EveryCodeAfterAnyOtherGivesTheOrderOfAFreshSort) {
    const std::vector<Json> records = folderOfEveryKind();
    SortedRecords list(records);
    // Taken before any sort; each round checks that sorting list never reorders this copy.
    const SortedRecords unsorted = list;
    // Each code follows a different one, so a result that depended on the previous order would
    // show up against reSort.
    for (int code : {41, 10, 31, 20, 11, 40, 21, 30, 0, 99}) {
        list.sortBy(code);
        EXPECT_EQ(shown(list), SortOrder::reSort(records, code)) << "code " << code;
        // Whatever code list was last sorted by, sorted(10) must give the order of a fresh sort by
        // 10.
        EXPECT_EQ(shown(list.sorted(10)), SortOrder::reSort(records, 10)) << "after " << code;
        EXPECT_EQ(list.records(), records);
        // Holds even though list has been re-sorted since the copy was made. The fromJson test
        // shows that a list built separately from equal records gives false.
        EXPECT_TRUE(list.sameRecords(unsorted));
        EXPECT_EQ(shown(unsorted), records);
    }
}

TEST(SortedRecordsTest, ListsFromJsonAndBackInTheOrderShown) {
    // An object that is not an array, and a null Json, both give an empty list rather than
    // failing.
    EXPECT_TRUE(SortedRecords::fromJson(Json{{"name", "a"}}).empty());
    EXPECT_TRUE(SortedRecords::fromJson(Json()).empty());
    SortedRecords list = SortedRecords::fromJson(Json(folderOfEveryKind()));
    list.sortBy(11);
    EXPECT_EQ(list.toJson(), Json(SortOrder::reSort(folderOfEveryKind(), 11)));
    EXPECT_FALSE(list.sameRecords(SortedRecords(folderOfEveryKind())));
    // An empty list writes an empty array, not null.
    EXPECT_EQ(SortedRecords().toJson(), Json::array());
}

}  // namespace
}  // namespace kelvo
