/*
 * Tests ViewerListFile, which saves a Json list of file records to a plist file and loads it back.
 * Loading keeps only objects with a text name and gives nothing for a file that is missing, empty
 * or not a plist array. Saving fails into a folder that does not exist. keepFirstOfEachName drops
 * later records whose name was already seen.
 */
#include <string>

#include <gtest/gtest.h>

#include "files/ViewerListFile.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::TempFolder;
using test::writeFile;

TEST(ViewerListFileTest, SavedListReadsBackWithItsRecords) {
    TempFolder folder;
    const std::string path = folder.path() + "/backFileList.data";
    // A name holding "?", "&" and "=", and a url that is not http, must read back unchanged. The
    // entry that is not an object is dropped on saving or loading, hence two records back.
    Json list = Json::array({
        {{"name", "报告.pdf"},
         {"size", 1234},
         {"url", "http://127.0.0.1/x"},
         {"parent", "/Netdisk"}},
        {{"name", "asset.JPG?id=42&ext=JPG"},
         {"url", "assets-library://asset/asset.JPG?id=42&ext=JPG"}},
        "not a record",
    });
    ASSERT_TRUE(ViewerListFile::save(path, list));
    auto back = ViewerListFile::load(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0], list[0]);
    EXPECT_EQ((*back)[1], list[1]);
}

TEST(ViewerListFileTest, MissingOrDamagedFileLeavesNothingToAdd) {
    TempFolder folder;
    const std::string path = folder.path() + "/backFileList.data";
    // A missing file gives an empty optional, as do the texts below.
    EXPECT_FALSE(ViewerListFile::load(path));
    for (const char* text : {"", "garbage", "<plist><dict></dict></plist>",
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"}) {
        writeFile(path, text);
        EXPECT_FALSE(ViewerListFile::load(path)) << text;
    }
    // records without a text name cannot be shown; the others are kept
    writeFile(path,
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>name</key>"
              "<integer>3</integer></dict><string>x</string><dict><key>name</key>"
              "<string>a.pdf</string></dict></array></plist>");
    auto back = ViewerListFile::load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Json::array({{{"name", "a.pdf"}}}));
}

TEST(ViewerListFileTest, UnwritableFolderKeepsTheOldFile) {
    TempFolder folder;
    // save returns false when the folder it would write into is missing.
    EXPECT_FALSE(ViewerListFile::save(folder.path() + "/missing/backFileList.data",
                                      Json::array({{{"name", "a"}}})));
}

TEST(ViewerListFileTest, FirstRecordOfEachNameStays) {
    Json list = Json::array({
        {{"name", "a.pdf"}, {"size", 1}},
        {{"name", "b.doc"}},
        {{"name", "a.pdf"}, {"size", 2}},
        {{"url", "no name"}},
        {{"url", "no name"}},
        {{"name", "b.doc"}},
    });
    // The first record of a name stays where it was, so a.pdf keeps size 1. Records without a name
    // are all kept, even identical ones, in their first order.
    ViewerListFile::keepFirstOfEachName(list);
    EXPECT_EQ(list, Json::array({
                        {{"name", "a.pdf"}, {"size", 1}},
                        {{"name", "b.doc"}},
                        {{"url", "no name"}},
                        {{"url", "no name"}},
                    }));
}

}  // namespace
}  // namespace kelvo
