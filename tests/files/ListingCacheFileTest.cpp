/*
 * Exercises ListingCacheFile, which writes a map from folder path to listing records into a
 * property-list file and reads it back. Save then load must return the same map without the
 * kRecentlyFile entry. Any missing, unreadable or malformed file must load as an empty map, and
 * load must keep only records that a listing could have produced. A failed save must leave the
 * earlier file in place, and an outside plist reader must see the same values and number types.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "files/ListingCacheFile.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::TempFolder;
using test::writeFile;

// Covers the value shapes the file must carry: a url value with characters that need escaping in
// XML, and a size as a small integer, as text and above 32 bits. It also holds a UTF-8 folder
// name, an empty listing and a key without a leading slash.
ListingCacheFile::Chahe sampleCache() {
    ListingCacheFile::Chahe cache;
    cache["/Netdisk"] = Json::array({
        {{"name", "a.txt"},
         {"type", "File"},
         {"size", 1234},
         {"createTime", "2012-01-01 10:00:00"},
         {"modifyTime", "2012-01-02 11:00:00"},
         {"url", "http://127.0.0.1/f?t=a&b=<c>"},
         {"md5", "0123456789abcdef0123456789abcdef"},
         {"fileCount", 0},
         {"parent", "/Netdisk/"}},
        {{"name", "照片"}, {"type", "Directory"}, {"size", "0"}, {"parent", "/Netdisk/"}},
        {{"name", "disk.img"},
         {"type", "File"},
         {"size", int64_t{6442450944}},
         {"parent", "/Netdisk/"}},
    });
    // An empty listing must come back as an empty array rather than disappear, since the round
    // trip compares the whole map.
    cache["/Netdisk/照片/iPad"] = Json::array();
    cache["Syncbox"] = Json::array({{{"name", "s.doc"}, {"parent", "Syncbox/"}}});
    return cache;
}

TEST(ListingCacheFileTest, SaveAndLoadRoundTrip) {
    TempFolder folder;
    std::string path = folder.path() + "/chahe.data";
    auto cache = sampleCache();
    // kRecentlyFile is added only to the saved map, so the comparison with a fresh sampleCache()
    // shows that load drops it.
    cache[ListingCacheFile::kRecentlyFile] = {{"name", "Netdisk"}, {"update", Json::array()}};
    ASSERT_TRUE(ListingCacheFile::save(path, cache));
    auto loaded = ListingCacheFile::load(path);
    EXPECT_EQ(loaded, sampleCache());
    EXPECT_FALSE(loaded.contains(ListingCacheFile::kRecentlyFile));
}

// Every case must give an empty map rather than an error: no file, an empty file, bytes that are
// no plist, a plist cut off inside a dict, and a well-formed plist whose root is an array instead
// of a dict.
TEST(ListingCacheFileTest, MissingOrUnreadableFilesGiveAnEmptyCache) {
    TempFolder folder;
    struct Case {
        const char* name;
        const char* content;  // null: no file at all
    };
    const Case cases[] = {
        {"absent.data", nullptr},
        {"empty.data", ""},
        {"garbage.data", "\x01\x02 not a plist"},
        {"truncated.data", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a"},
        {"array.data",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array>"
         "</plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.path() + "/" + c.name;
        // A null content leaves the path absent, so load meets a missing file.
        if (c.content) {
            writeFile(path, c.content);
        }
        EXPECT_TRUE(ListingCacheFile::load(path).empty());
    }
    // A directory at the path also loads as empty.
    EXPECT_TRUE(ListingCacheFile::load(folder.path()).empty());  // a folder
}

// Only ok.txt survives. The name that climbs out of the folder, the integer name, the record
// without a name and the entry that is not a dict are all dropped. The recentlyFile key is
// dropped, and Syncbox goes too because its value is not an array, which leaves exactly one key.
TEST(ListingCacheFileTest, LoadDropsWhatAListingCouldNotHaveGiven) {
    TempFolder folder;
    std::string path = folder.path() + "/chahe.data";
    writeFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>/Netdisk</key>
    <array>
        <dict><key>name</key><string>ok.txt</string></dict>
        <dict><key>name</key><string>../../etc/passwd</string></dict>
        <dict><key>name</key><integer>3</integer></dict>
        <dict><key>type</key><string>File</string></dict>
        <string>not a record</string>
    </array>
    <key>recentlyFile</key>
    <array><dict><key>name</key><string>x</string></dict></array>
    <key>Syncbox</key>
    <string>not a list</string>
</dict>
</plist>
)");
    auto loaded = ListingCacheFile::load(path);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded["/Netdisk"], Json::array({{{"name", "ok.txt"}}}));
}

// Saving into a folder that does not exist must fail without touching the file saved before, which
// still loads unchanged.
TEST(ListingCacheFileTest, FailedSaveKeepsTheOldFile) {
    TempFolder folder;
    std::string path = folder.path() + "/chahe.data";
    ASSERT_TRUE(ListingCacheFile::save(path, sampleCache()));
    EXPECT_FALSE(ListingCacheFile::save(folder.path() + "/missing/chahe.data", sampleCache()));
    EXPECT_EQ(ListingCacheFile::load(path), sampleCache());
}

// The saved file must read back in an independent property-list reader.
TEST(ListingCacheFileTest, SavedFileReadsBackInPythonPlistlib) {
    // Skips instead of failing where python3 or plistlib is absent; std::system gives a nonzero
    // status when the import fails or python3 cannot run.
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with plistlib is not installed";
    }
    TempFolder folder;
    std::string path = folder.path() + "/chahe.data";
    auto cache = sampleCache();
    cache[ListingCacheFile::kRecentlyFile] = {{"name", "Netdisk"}};
    ASSERT_TRUE(ListingCacheFile::save(path, cache));

    // The Python program loads the plist and prints it as JSON with sorted keys and raw UTF-8, so
    // the Chinese folder names reach Json::parse as plain text.
    std::string command =
        "python3 -c 'import json, plistlib, sys; "
        "print(json.dumps(plistlib.load(open(sys.argv[1], \"rb\")), sort_keys=True, "
        "ensure_ascii=False))' '" +
        path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, which happens at the end of the output or on error.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    // A nonzero exit status means Python could not read the file, and its output is printed with
    // the failure.
    ASSERT_EQ(::pclose(pipe), 0) << output;

    // With exceptions off, bad output gives a discarded value instead of throwing.
    Json read = Json::parse(output, nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << output;
    // Expected is built from sampleCache() alone. Because the saved map held kRecentlyFile, the
    // size comparison also proves that the key never reaches the file.
    Json expected = Json::object();
    for (const auto& [folderPath, list] : sampleCache()) {
        expected[folderPath] = list;
    }
    ASSERT_EQ(read.size(), expected.size());
    for (auto& [key, list] : expected.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(read.contains(key));
        ASSERT_EQ(read[key].size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Only fields present in the expected record are compared, each by value and type, so
            // an integer and a text with the same digits never match.
            for (auto& [field, value] : list[i].items()) {
                EXPECT_EQ(read[key][i][field], value) << field;
            }
        }
    }
    // 6442450944 is above 2^32, so it checks that the plist holds the full 64-bit integer. The
    // text "0" checks that no conversion to a number took place.
    EXPECT_EQ(read["/Netdisk"][2]["size"], 6442450944);  // stays an integer, 64-bit
    EXPECT_EQ(read["/Netdisk"][1]["size"], "0");         // stays a text
}

}  // namespace
}  // namespace kelvo
