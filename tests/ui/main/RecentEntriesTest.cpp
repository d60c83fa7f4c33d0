/*
 * Tests RecentEntries' pure helpers on JSON and the file system. It covers sorting a recent-upload
 * list by its "utime", formatting times and sizes, taking a name from a path, and finding a local
 * copy of a file in the album folder under a documents folder. The file tests build real folders,
 * files and symbolic links in temporary folders.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDateTime>

#include "support/TempHome.h"
#include "ui/main/RecentEntries.h"

namespace kelvo {

namespace {

// Maps sorted entries to their paths, so each case compares one list of texts.
std::vector<std::string> paths(const std::vector<Json>& entries) {
    std::vector<std::string> found;
    for (const Json& entry : entries) {
        found.push_back(RecentEntries::path(entry));
    }
    return found;
}

TEST(RecentEntries, SortedNewestFirstLaterEntryFirstOnEqualTimesAndOnlyRecordsWithAPath) {
    struct Case {
        const char* name;
        Json update;
        std::vector<std::string> expected;
    };
    // In the fourth case, "abc", the missing time and the number -5 all count as 0. So /p, /o and
    // /n tie and the later entry comes first: q (4), m (1), p, o, n. The second case shows that
    // text order would put "9" before "10".
    const Case cases[] = {
        {"by number",
         Json::parse(R"([{"path":"/a","utime":"1000"},{"path":"/c","utime":"3000"},
                         {"path":"/b","utime":"2000"}])"),
         {"/c", "/b", "/a"}},
        {"numeric, not text order",
         Json::parse(R"([{"path":"/9","utime":"9"},{"path":"/10","utime":"10"}])"),
         {"/10", "/9"}},
        {"equal times: the later entry first",
         Json::parse(R"([{"path":"/x","utime":"5"},{"path":"/y","utime":"5"},
                         {"path":"/z","utime":"7"}])"),
         {"/z", "/y", "/x"}},
        {"a time that is no number counts as 0",
         Json::parse(R"([{"path":"/n","utime":"abc"},{"path":"/m","utime":"1"},
                         {"path":"/o"},{"path":"/p","utime":-5},{"path":"/q","utime":4}])"),
         {"/q", "/m", "/p", "/o", "/n"}},
        {"entries that are not records with a text path are left out",
         Json::parse(R"([1,"/s",null,[],{"utime":"3"},{"path":7},{"path":""},{"path":"/t"}])"),
         {"/t"}},
        {"no list", Json::parse(R"({"path":"/u"})"), {}},
        {"nothing", Json(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths(RecentEntries::sorted(c.update)), c.expected) << c.name;
    }
}

TEST(RecentEntries, TimeIsTheFirstTenDigitsAsSecondsAndEmptyForNoNumber) {
    // The expected texts are built from a local QDateTime, so timeText is checked against local
    // time, to the minute.
    const QDateTime when(QDate(2012, 3, 5), QTime(10, 20, 59));
    const std::string seconds = std::to_string(when.toSecsSinceEpoch());
    const std::pair<Json, QString> cases[] = {
        {Json{{"utime", seconds + "999"}}, "2012-03-05 10:20"},
        {Json{{"utime", seconds}}, "2012-03-05 10:20"},
        {Json{{"utime", when.toSecsSinceEpoch() * 1000}}, "2012-03-05 10:20"},
        {Json{{"utime", "12a"}}, ""},
        {Json{{"utime", ""}}, ""},
        {Json{{"utime", "-1"}}, ""},
        {Json{{"utime", 1.5}}, ""},
        {Json{{"path", "/x"}}, ""},
        {Json("1000"), ""},
    };
    for (const auto& [entry, text] : cases) {
        EXPECT_EQ(RecentEntries::timeText(entry), text) << entry.dump();
    }
    // 11 MiB plus 123 bytes is 11.00 in units of 1048576 bytes, to two decimals.
    EXPECT_EQ(RecentEntries::sizeText(11 * 1048576 + 123), "11.00 M");
    // The name is the part after the last slash.
    EXPECT_EQ(RecentEntries::name(Json{{"path", "/Netdisk/照片/IMG_1.jpg"}}), "IMG_1.jpg");
}

// A copy counts only as a non-empty regular file named directly inside documents/iphoto. Empty and
// missing files, a folder, a link leading out, dot names, an empty name, names that climb or pass
// through "..", and a backslash all give nullopt.
TEST(RecentEntries, LocalCopyStaysInTheAlbumFolderAndNeedsANonEmptyFile) {
    test::TempFolder documents;
    test::TempFolder outside;
    const std::string album = documents.path() + "/iphoto";
    std::filesystem::create_directories(album + "/sub");
    test::writeFile(album + "/a.jpg", "picture");
    test::writeFile(album + "/empty.jpg", "");
    test::writeFile(documents.path() + "/top.jpg", "picture");
    test::writeFile(outside.path() + "/o.jpg", "picture");
    // link.jpg exists inside the album but points to a file outside it.
    std::filesystem::create_symlink(outside.path() + "/o.jpg", album + "/link.jpg");

    EXPECT_EQ(RecentEntries::localCopy(documents.path(), "a.jpg"), album + "/a.jpg");
    for (const char* name : {"empty.jpg", "missing.jpg", "sub", "link.jpg", "..", ".", "",
                             "../top.jpg", "sub/../a.jpg", "a\\b"}) {
        EXPECT_EQ(RecentEntries::localCopy(documents.path(), name), std::nullopt) << name;
    }
    // an album folder that is a link to elsewhere is not looked into
    test::TempFolder other;
    std::filesystem::create_directories(outside.path() + "/album");
    test::writeFile(outside.path() + "/album/a.jpg", "picture");
    std::filesystem::create_symlink(outside.path() + "/album", other.path() + "/iphoto");
    EXPECT_EQ(RecentEntries::localCopy(other.path(), "a.jpg"), std::nullopt);
}

}  // namespace

}  // namespace kelvo
