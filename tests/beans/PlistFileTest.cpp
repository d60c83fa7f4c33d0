/*
 * Tests PlistFile, which turns JSON values into XML property list text (toXml) and back (fromXml),
 * and reads or writes such files whole (read, write). fromXml returns no value, rather than a
 * partial result, when the text is not a well-formed property list. A failed write must leave the
 * earlier file as it was. Two tests run python3 with plistlib to check files against another
 * reader and writer in both directions, so they need python3 on the path.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Paths.h"
#include "beans/BeanTestSupport.h"
#include "beans/PlistFile.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// One value of each kind the format carries: both 64-bit integer extremes, a tiny real, text with
// XML-special characters, line breaks and tabs, empty containers and deep nesting.
Json everyKind() {
    return Json::parse(R"({
        "count": "3",
        "text": "中文 \"quoted\" back\\slash a/b <tag> & amp",
        "empty": "",
        "spaces": "   ",
        "lines": "one\ntwo\r\nthree\ttab",
        "small": -9223372036854775808,
        "large": 9223372036854775807,
        "zero": 0,
        "real": 0.1,
        "negativeReal": -2.5e-300,
        "yes": true,
        "no": false,
        "list": [1, "二", [true, {}], []],
        "nested": {"chahe": {"/Netdisk": [{"name": "照片", "size": "12"}]}}
    })");
}

// Equality after the round trip means integers keep their kind and extremes, reals come back
// exact, and markup characters in text are escaped on write.
TEST(PlistFile, RoundTripsEveryKind) {
    Json value = everyKind();
    auto back = PlistFile::fromXml(PlistFile::toXml(value));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
}

// The top level need not be a dictionary: an array, text, a number, a boolean and an empty object
// all come back unchanged.
TEST(PlistFile, TopLevelValuesOtherThanDictionaries) {
    const std::vector<Json> cases = {Json::array(), Json("只有文本"), Json(42), Json(true),
                                     Json::object()};
    for (const auto& value : cases) {
        auto back = PlistFile::fromXml(PlistFile::toXml(value));
        ASSERT_TRUE(back.has_value()) << value.dump();
        EXPECT_EQ(*back, value);
    }
}

// The format has no null, so null is stored as empty text and reads back as "" rather than null.
TEST(PlistFile, NullIsWrittenAsEmptyText) {
    auto back = PlistFile::fromXml(PlistFile::toXml(Json{{"gone", nullptr}}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (Json{{"gone", ""}}));
}

// Control characters cannot appear raw in XML text, yet a round trip through this reader must
// return them unchanged.
TEST(PlistFile, ControlCharactersComeBackToThisReader) {
    Json value = {{"bell", std::string("a\x01z\x1f")}};
    auto back = PlistFile::fromXml(PlistFile::toXml(value));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
}

// Kinds with no JSON counterpart are read as their text: a date and base64 data stay strings. A
// hex integer is parsed to its value, 0x10 giving 16, and CDATA content is taken literally.
TEST(PlistFile, ReadsDatesDataAndHexIntegersAsTheirText) {
    auto back = PlistFile::fromXml(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>d</key><date>2024-01-02T03:04:05Z</date>"
        "<key>b</key><data>AAE=</data>"
        "<key>h</key><integer>0x10</integer>"
        "<key>c</key><string><![CDATA[<raw>]]></string>"
        "</dict></plist>");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back,
              (Json{{"d", "2024-01-02T03:04:05Z"}, {"b", "AAE="}, {"h", 16}, {"c", "<raw>"}}));
}

// Each case breaks a different rule: empty or non-XML text, a plist with no value, a key with no
// value, values with no key, trailing letters in an integer, an integer beyond 64 bits, a
// non-numeric real, an unknown element, an unclosed element, and a run of 2000 '<'.
TEST(PlistFile, TextsThatAreNotPropertyListsGiveNone) {
    const std::vector<std::string> cases = {
        "",
        "not xml at all",
        "<plist version=\"1.0\"></plist>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string><string>b</string></dict></plist>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer>99999999999999999999999</integer></plist>",
        "<plist><real>fast</real></plist>",
        "<plist><unknown/></plist>",
        "<plist><dict><key>a</key><string>unclosed</dict></plist>",
        std::string(2000, '<'),
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(PlistFile::fromXml(text).has_value()) << text;
    }
}

// 100000 nested arrays must give no value, so the reader refuses nesting past some depth instead
// of following it.
TEST(PlistFile, DeepNestingIsRefusedNotFollowed) {
    std::string xml = "<plist>";
    for (int i = 0; i < 100000; ++i) {
        xml += "<array>";
    }
    for (int i = 0; i < 100000; ++i) {
        xml += "</array>";
    }
    xml += "</plist>";
    EXPECT_FALSE(PlistFile::fromXml(xml).has_value());
}

// A second write fully replaces the first file's content, and read returns the parsed value.
TEST(PlistFile, WriteReplacesAndReadReturns) {
    TempFolder folder;
    std::string path = folder.path() + "/chahe.data";
    ASSERT_TRUE(PlistFile::write(path, Json{{"a", "1"}}));
    ASSERT_TRUE(PlistFile::write(path, everyKind()));
    EXPECT_EQ(PlistFile::read(path), everyKind());
}

// read gives no value for a missing file, for a file cut after 120 bytes, and for a path that is a
// folder.
TEST(PlistFile, AbsentOrCorruptFileReadsAsNone) {
    TempFolder folder;
    EXPECT_FALSE(PlistFile::read(folder.path() + "/absent.data").has_value());
    writeFile(folder.path() + "/torn.data", PlistFile::toXml(everyKind()).substr(0, 120));
    EXPECT_FALSE(PlistFile::read(folder.path() + "/torn.data").has_value());
    EXPECT_FALSE(PlistFile::read(folder.path()).has_value());
}

TEST(PlistFile, FailedWriteKeepsTheOldFile) {
    TempFolder folder;
    // a name so long that the temporary file beside it cannot be made
    std::string path = folder.path() + "/" + std::string(250, 'x');
    writeFile(path, PlistFile::toXml(Json{{"old", "kept"}}));
    std::string before = readFile(path);
    EXPECT_FALSE(PlistFile::write(path, Json{{"new", "lost"}}));
    // The old file is unchanged byte for byte and still reads as its value.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(PlistFile::read(path), (Json{{"old", "kept"}}));
    // Writing into a folder that does not exist also fails instead of creating the folder.
    EXPECT_FALSE(PlistFile::write(folder.path() + "/missing/file.data", Json::object()));
}

TEST(PlistFile, PythonPlistlibReadsWhatWeWrite) {
    TempFolder folder;
    std::string path = folder.path() + "/backIphoto.data";
    Json value = everyKind();
    ASSERT_TRUE(PlistFile::write(path, value));
    // The helper loads the file with plistlib and prints it as JSON, or gives null when that
    // fails. sameJson then compares without regard to member order.
    Json python = test::readWithPlistlib(path);
    EXPECT_TRUE(test::sameJson(python, value)) << python.dump();
}

TEST(PlistFile, WeReadWhatPythonPlistlibWrites) {
    TempFolder folder;
    std::string path = folder.path() + "/from-python.plist";
    std::string script = folder.path() + "/dump.py";
    writeFile(script,
              "import plistlib, sys\n"
              "value = {'count': '2', '中文': 'a/b \"q\" \\\\ <&>', 'n': -7, 'big': 2**62,\n"
              "         'r': 1.5, 't': True, 'l': [1, 'x', {'k': False}], 'e': {}}\n"
              "with open(sys.argv[1], 'wb') as out:\n"
              "    plistlib.dump(value, out)\n");
    // The script's output is ignored; if the run fails, the assertion on read's result catches it.
    test::runCommand("python3 '" + script + "' '" + path + "'");
    auto back = PlistFile::read(path);
    ASSERT_TRUE(back.has_value()) << readFile(path);
    // 2**62 must come back as a 64-bit integer, the XML-escaped text must be restored, and the
    // empty dictionary must stay an object.
    Json expected = {{"count", "2"},
                     {"中文", "a/b \"q\" \\ <&>"},
                     {"n", -7},
                     {"big", 4611686018427387904LL},
                     {"r", 1.5},
                     {"t", true},
                     {"l", Json::array({1, "x", Json{{"k", false}}})},
                     {"e", Json::object()}};
    EXPECT_TRUE(test::sameJson(*back, expected)) << back->dump();
}

}  // namespace
}  // namespace kelvo
