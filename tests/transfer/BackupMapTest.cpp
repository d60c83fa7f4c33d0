/*
 * Checks how BackupMap derives photo keys and upload names, and how its property-list file
 * behaves. Entries must be saved on each set and read back by a fresh object. Two writers on one
 * file must keep each other's entries, and a missing or damaged file must start empty. The file
 * must also be one that Python's plistlib reads as the same dictionary.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "beans/PlistFile.h"
#include "support/TempHome.h"
#include "transfer/BackupMap.h"

namespace kelvo {
namespace {

TEST(BackupMapTest, PhotoKeyIsTheIdentifierDotExtension) {
    struct Case {
        const char* address;
        const char* key;  // nullptr: none
    };
    // The key is the first id= value, a dot, then everything after ext=. So "id=1&ext=JPG&id=2"
    // gives "1.JPG&id=2". A missing query, an empty id and an id with a path in it give no key.
    const Case cases[] = {
        {"assets-library://asset/asset.JPG?id=1000000001&ext=JPG", "1000000001.JPG"},
        {"assets-library://asset/asset.PNG?id=8F0C7A1E-0D2B-4C55-9E3A-61B1C7D0A2F4&ext=PNG",
         "8F0C7A1E-0D2B-4C55-9E3A-61B1C7D0A2F4.PNG"},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG&id=2", "1.JPG&id=2"},  // the first id=
        {"assets-library://asset/asset.JPG", nullptr},
        {"assets-library://asset/asset.JPG?id=../x&ext=JPG", nullptr},  // not one name
        {"assets-library://asset/asset.JPG?id=", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto key = BackupMap::photoKey(c.address);
        if (c.key) {
            ASSERT_TRUE(key);
            EXPECT_EQ(*key, c.key);
        } else {
            EXPECT_FALSE(key);
        }
    }
}

class UploadNameTest : public ::testing::Test {
  protected:
    // The expected names are in UTC. TZ is set and tzset called so local-time conversion uses it,
    // and the earlier value, or its absence, is restored afterwards.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(UploadNameTest, DateAndTwelveHourTimeThenTheKeysExtension) {
    struct Case {
        std::time_t when;
        const char* key;
        const char* name;
    };
    // Hours run 12, 01 to 11: 15 becomes 03 and 0 becomes 12. The last two cases keep the date's
    // calendar year, so a week-based year would fail them. "a.b.PNG" shows the extension comes
    // after the key's last dot.
    const Case cases[] = {
        {1714575845, "1.JPG", "2024-05-01 03.04.05.JPG"},    // 15:04:05
        {1714532645, "1.JPG", "2024-05-01 03.04.05.JPG"},    // 03:04:05, twelve hours earlier
        {1714521600, "a.b.PNG", "2024-05-01 12.00.00.PNG"},  // midnight
        {1735560000, "1.JPG", "2024-12-30 12.00.00.JPG"},    // in the first week of 2025
        {1609459200, "1.HEIC", "2021-01-01 12.00.00.HEIC"},  // in the last week of 2020
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupMap::uploadName(c.when, c.key), c.name);
    }
}

TEST(BackupMapTest, EntriesAreWrittenAtOnceAndReadBack) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/docs/backIphoto.data";
    BackupMap map(path);
    EXPECT_TRUE(map.entries().empty());
    ASSERT_TRUE(map.set("1.JPG", "2024-05-01 03.04.05.JPG"));
    // A non-ASCII key checks that keys are stored and read back byte for byte.
    ASSERT_TRUE(map.set("照片2.PNG", "2024-05-01 03.04.06.PNG"));
    BackupMap again(path);
    EXPECT_EQ(again.name("1.JPG"), "2024-05-01 03.04.05.JPG");
    EXPECT_EQ(again.name("照片2.PNG"), "2024-05-01 03.04.06.PNG");
    EXPECT_FALSE(again.name("3.JPG"));
    EXPECT_TRUE(again.holdsName("2024-05-01 03.04.06.PNG"));
    EXPECT_FALSE(again.holdsName("1.JPG"));
    auto root = PlistFile::read(path);
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, (Json{{"1.JPG", "2024-05-01 03.04.05.JPG"},
                           {"照片2.PNG", "2024-05-01 03.04.06.PNG"}}));
}

TEST(BackupMapTest, AnotherWritersEntriesAreKept) {
    test::TempFolder folder;
    const std::string path = folder.path() + "/backIphoto.data";
    BackupMap first(path);
    BackupMap second(path);
    ASSERT_TRUE(first.set("1.JPG", "a.JPG"));
    // second was made before first wrote, so 1.JPG survives only if set merges with the file's
    // current content rather than second's own earlier copy.
    ASSERT_TRUE(second.set("2.JPG", "b.JPG"));
    BackupMap read(path);
    EXPECT_EQ(read.name("1.JPG"), "a.JPG");
    EXPECT_EQ(read.name("2.JPG"), "b.JPG");
}

TEST(BackupMapTest, MissingOrDamagedFilesReadAsEmpty) {
    test::TempFolder folder;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    };
    const Case cases[] = {
        {"absent", nullptr},
        {"garbage", "not a property list"},
        {"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path() + "/" + c.name;
        if (c.content) {
            test::writeFile(path, c.content);
        }
        BackupMap map(path);
        EXPECT_TRUE(map.entries().empty());
        // and the next entry is written over it
        ASSERT_TRUE(map.set("1.JPG", "a.JPG"));
        EXPECT_EQ(BackupMap(path).name("1.JPG"), "a.JPG");
    }
}

// Another reader of property lists reads the file as the same dictionary.
TEST(BackupMapTest, PythonReadsTheFileAsADictionary) {
    // system returns nonzero both when python3 is missing and when plistlib cannot be imported.
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    test::TempFolder folder;
    const std::string path = folder.path() + "/backIphoto.data";
    BackupMap map(path);
    ASSERT_TRUE(map.set("1.JPG", "2024-05-01 03.04.05.JPG"));
    // The value with <, & and > checks XML escaping in the written file.
    ASSERT_TRUE(map.set("2.PNG", "照片 <&>.PNG"));
    const std::string command =
        "python3 -c 'import plistlib,sys,json; d=plistlib.load(open(sys.argv[1],\"rb\")); "
        "print(json.dumps(d, sort_keys=True, ensure_ascii=True))' '" +
        path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[512] = {};
    std::string out;
    while (std::fgets(line, sizeof line, pipe)) {
        out += line;
    }
    // pclose returns the command's exit status, so a Python error fails the test even if some
    // output was printed.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(Json::parse(out),
              (Json{{"1.JPG", "2024-05-01 03.04.05.JPG"}, {"2.PNG", "照片 <&>.PNG"}}));
}

}  // namespace
}  // namespace kelvo
