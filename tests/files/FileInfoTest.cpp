/*
 * Tests FileInfo's conversion between Json records and its fields, its path splitting and joining,
 * and its size parsing. Records come in through fromDictNeedRease and go out through
 * toDictNeedRease. The tests check which keys survive, how values of odd types become text, and
 * the fixed key order of the output. fullPath and the split done on output are checked against
 * each form a folder can take. sizeValue and sizeText are checked for numbers and texts, including
 * values beyond 64-bit range.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "files/FileInfo.h"

namespace kelvo {
namespace {

// Unknown keys such as fileCount and dirCount are neither kept nor written back. size keeps its
// Json value, and a missing update stays null.
TEST(FileInfoTest, FromDictCopiesTheNineKeysOnly) {
    Json record = {{"name", "a.txt"},
                   {"type", "File"},
                   {"size", 1234},
                   {"createTime", "2012-01-01 10:00:00"},
                   {"modifyTime", "2012-01-02 11:00:00"},
                   {"url", "http://h/f"},
                   {"md5", "0123456789abcdef0123456789abcdef"},
                   {"parent", "/Netdisk/"},
                   {"fileCount", 3},
                   {"dirCount", 1}};
    auto info = FileInfo::fromDictNeedRease(record);
    EXPECT_EQ(info->name(), "a.txt");
    EXPECT_EQ(info->type(), "File");
    EXPECT_EQ(info->size(), Json(1234));
    EXPECT_EQ(info->createTime(), "2012-01-01 10:00:00");
    EXPECT_EQ(info->modifyTime(), "2012-01-02 11:00:00");
    EXPECT_EQ(info->url(), "http://h/f");
    EXPECT_EQ(info->md5(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(info->parent(), "/Netdisk/");
    EXPECT_TRUE(info->update().is_null());

    Json back = info->toDictNeedRease();
    EXPECT_FALSE(back.contains("fileCount"));
    EXPECT_FALSE(back.contains("dirCount"));
}

TEST(FileInfoTest, FromDictOfOddValues) {
    // A null name and an array type become empty text, and a numeric createTime becomes its
    // decimal text.
    auto info = FileInfo::fromDictNeedRease(
        {{"name", nullptr}, {"type", Json::array()}, {"createTime", 1356998400}});
    EXPECT_EQ(info->name(), "");
    EXPECT_EQ(info->type(), "");
    EXPECT_EQ(info->createTime(), "1356998400");
    // A record that is not an object still gives a FileInfo, with empty fields.
    auto none = FileInfo::fromDictNeedRease(Json::array({1}));
    EXPECT_EQ(none->name(), "");
}

// The setters run in a different order from the output. The output key order is fixed, and every
// unset field, size and update included, is written as empty text.
TEST(FileInfoTest, ToDictKeepsOrderAndEmptiesBecomeEmptyTexts) {
    FileInfo info;
    info.setCreateTime("c");
    info.setModifyTime("m");
    info.setName("a.txt");
    info.setType("File");
    info.setParent("/Netdisk/");
    Json record = info.toDictNeedRease();
    Json expected = {
        {"createTime", "c"}, {"md5", ""}, {"modifyTime", "m"},     {"name", "a.txt"}, {"size", ""},
        {"type", "File"},    {"url", ""}, {"parent", "/Netdisk/"}, {"update", ""}};
    // Comparing dumped text rather than Json values makes the key order part of the check.
    EXPECT_EQ(record.dump(), expected.dump());
}

TEST(FileInfoTest, ToDictSplitsFullPaths) {
    struct Case {
        const char* name;
        const char* parent;
        const char* wantName;
        const char* wantParent;
    };
    // A name holding a full /Netdisk path is split into its last part and a folder without a
    // trailing "/", replacing the given parent ("x" is dropped). A trailing "/" on the name is
    // ignored. A plain name keeps its parent, and the /Syncbox path is left unsplit.
    const Case cases[] = {
        {"/Netdisk/a.txt", "", "a.txt", "/Netdisk"},
        {"/Netdisk/Docs/a.doc", "x", "a.doc", "/Netdisk/Docs"},
        {"/Netdisk/照片/iPad/", "", "iPad", "/Netdisk/照片"},
        {"a.txt", "/Netdisk/", "a.txt", "/Netdisk/"},
        {"/Syncbox/a.txt", "/Syncbox/", "/Syncbox/a.txt", "/Syncbox/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfo info;
        info.setName(c.name);
        info.setParent(c.parent);
        Json record = info.toDictNeedRease();
        EXPECT_EQ(record["name"], c.wantName);
        EXPECT_EQ(record["parent"], c.wantParent);
    }
}

// Listing records carry their folder with a "/", records split from a full path without,
// and an attributes answer names the entry by its full path already: each gives one path.
TEST(FileInfoTest, FullPathOfEveryRecordForm) {
    const struct {
        const char* parent;
        const char* name;
        const char* path;
    } cases[] = {
        {"/Netdisk/", "a.txt", "/Netdisk/a.txt"},
        {"/Netdisk", "a.txt", "/Netdisk/a.txt"},
        {"/Netdisk/Docs/", "/Netdisk/Docs/a.doc", "/Netdisk/Docs/a.doc"},
        {"Syncbox/", "b.txt", "Syncbox/b.txt"},
        {"", "c.txt", "c.txt"},
    };
    // The parent and name are joined with exactly one "/": "/Netdisk" gains one, "/Netdisk/" keeps
    // its own. A name that is already a full path is returned as it is, and an empty parent gives
    // the bare name.
    for (const auto& c : cases) {
        FileInfo info;
        info.setParent(c.parent);
        info.setName(c.name);
        EXPECT_EQ(info.fullPath(), c.path) << c.parent << " + " << c.name;
    }
}

TEST(FileInfoTest, UpdateListTravelsBothWays) {
    // The update list must pass through reading and writing unchanged.
    Json update = Json::array({{{"path", "/Netdisk/a.png"}, {"utime", "1"}}});
    auto info = FileInfo::fromDictNeedRease({{"name", "Netdisk"}, {"update", update}});
    EXPECT_EQ(info->update(), update);
    EXPECT_EQ(info->toDictNeedRease()["update"], update);
}

TEST(FileInfoTest, SizesAreSixtyFourBit) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        Json size;
        int64_t value;
        const char* text;
    };
    // sizeValue reads a number, or the leading digits of a text after spaces (" 42 bytes" gives
    // 42). It clamps anything past int64 to its maximum, converts a whole double, and gives 0 for
    // anything else. sizeText keeps a text as given, formats numbers, prints the clamped maximum
    // for uint64 max, and gives "" for null and arrays.
    const Case cases[] = {
        {1234, 1234, "1234"},
        {"1234", 1234, "1234"},
        {int64_t{5} * 1024 * 1024 * 1024, 5368709120, "5368709120"},
        {"5368709120", 5368709120, "5368709120"},
        {2147483648.0, 2147483648, "2147483648"},
        {" 42 bytes", 42, " 42 bytes"},
        {"-7", -7, "-7"},
        {"99999999999999999999999", kMax, "99999999999999999999999"},
        {std::numeric_limits<uint64_t>::max(), kMax, "9223372036854775807"},
        {"", 0, ""},
        {"abc", 0, "abc"},
        {nullptr, 0, ""},
        {Json::array(), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.dump());
        EXPECT_EQ(FileInfo::sizeValue(c.size), c.value);
        EXPECT_EQ(FileInfo::sizeText(c.size), c.text);
    }
    FileInfo info;
    // 3000000000 exceeds a 32-bit int, so this checks the instance's own parse of the stored text.
    info.setSize("3000000000");
    EXPECT_EQ(info.sizeValue(), 3000000000);
}

}  // namespace
}  // namespace kelvo
