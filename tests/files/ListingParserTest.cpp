/*
 * Tests ListingParser, which turns a folder-listing answer into that folder's entry records; parse
 * takes text and records takes an already-read Json. Each record gets the folder path with a
 * trailing slash as its parent. Entries that are not objects, or whose name is not a single plain
 * path component, are dropped with a log line. Answers without a childList array, and texts that
 * are not strict JSON, give no result and one log line. Several tests compare parse with the
 * general Json reader followed by records, down to number types and key order.
 */
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Log.h"
#include "files/FileInfo.h"
#include "files/ListingParser.h"

namespace kelvo {
namespace {

// Collects log lines for the life of the object.
class LogLines {
  public:
    // Installs a sink that appends to lines_ and keeps the one it replaced, which the destructor
    // puts back. Capture therefore lasts exactly for the object's scope, and nested LogLines
    // restore in reverse order.
    LogLines() {
        previous_ = Log::setSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogLines() { Log::setSink(previous_); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

// The parent has exactly one trailing slash whether or not the folder already ends in one:
// "/Netdisk/" stays "/Netdisk/" and "Syncbox" becomes "Syncbox/". It replaces a delivered parent,
// while every other delivered key stays as it came.
TEST(ListingParserTest, EntriesGetTheFolderAsParent) {
    struct Case {
        const char* folder;
        const char* parent;
    };
    const Case cases[] = {
        {"/Netdisk", "/Netdisk/"},
        {"/Netdisk/", "/Netdisk/"},
        {"Syncbox", "Syncbox/"},
        {"/Netdisk/照片/iPad", "/Netdisk/照片/iPad/"},
    };
    Json answer = {{"childList",
                    {{{"name", "a.txt"}, {"type", "File"}, {"size", 3}, {"fileCount", 0}},
                     {{"name", "docs"}, {"type", "Directory"}, {"parent", "/elsewhere/"}}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // answer is passed as an lvalue and, as checked after the loop, must come back unchanged
        // after each of the four calls.
        auto records = ListingParser::records(answer, c.folder);
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 2u);
        EXPECT_EQ((*records)[0]["parent"], c.parent);
        EXPECT_EQ((*records)[0]["fileCount"], 0);  // delivered keys are kept
        EXPECT_EQ((*records)[0]["size"], 3);
        EXPECT_EQ((*records)[1]["parent"], c.parent);
    }
    // the answer itself is left as it was
    EXPECT_FALSE(answer["childList"][0].contains("parent"));
}

TEST(ListingParserTest, HostileEntriesAreDroppedAndLogged) {
    std::string text = R"({"childList": [
        {"name": "good.txt", "type": "File"},
        "just a text",
        42,
        null,
        ["name", "x"],
        {"type": "File"},
        {"name": 17},
        {"name": null},
        {"name": ""},
        {"name": "."},
        {"name": ".."},
        {"name": "../x"},
        {"name": "a/b"},
        {"name": "a\\b"},
        {"name": "nul\u0000.txt"},
        {"name": "照片 2012.png", "type": "File"}
    ]})";
    LogLines log;
    auto records = ListingParser::parse(text, "/Netdisk");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0]["name"], "good.txt");
    EXPECT_EQ((*records)[1]["name"], "照片 2012.png");
    ASSERT_EQ(log.lines().size(), 14u);
    // Every line starts with the log prefix (rfind at position 0), and none carries the NUL from
    // the rejected name, which would cut the line short in C-string sinks.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.rfind("出异常了...", 0), 0u) << line;
        EXPECT_EQ(line.find('\0'), std::string::npos);
    }
}

// None of these holds a childList array: empty text, no JSON, a root array, an error object,
// childList as object or text, and JSON cut off mid-array. Each must log exactly once, so the line
// count equals the number of texts.
TEST(ListingParserTest, AnswersWithoutAListGiveNone) {
    const char* texts[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"error": "path is not exist"})",
        R"({"childList": {"name": "a"}})",
        R"({"childList": "a"})",
        R"({"childList": [)",
    };
    LogLines log;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ListingParser::parse(text, "/Netdisk"));
    }
    EXPECT_EQ(log.lines().size(), std::size(texts));
}

// An empty childList is a valid answer: a present but empty result, as opposed to no result.
TEST(ListingParserTest, EmptyListGivesNoRecords) {
    auto records = ListingParser::parse(R"({"childList": []})", "/Netdisk");
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

// Sizes above 2^32 must be read exactly whether sent as a JSON number or as text.
TEST(ListingParserTest, SizesOverTwoGibibytesStayExact) {
    auto records = ListingParser::parse(
        R"({"childList": [{"name": "disk.img", "size": 6442450944},
                          {"name": "big.iso", "size": "4294967296"}]})",
        "/Netdisk");
    ASSERT_TRUE(records);
    EXPECT_EQ(FileInfo::fromDictNeedRease((*records)[0])->sizeValue(), 6442450944);
    EXPECT_EQ(FileInfo::fromDictNeedRease((*records)[1])->sizeValue(), 4294967296);
}

// What the records would be had the answer gone through the general JSON reader first, as
// the answers of every other call do.
std::optional<Json> generalRecords(const std::string& text) {
    // With exceptions off, bad text gives a discarded value and no result. Otherwise the Json goes
    // to records, as it would for any other call's answer.
    Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        return std::nullopt;
    }
    return ListingParser::records(std::move(answer), "/Netdisk");
}

// Splices the size text in unquoted, so it reaches the parser as a JSON number exactly as written.
std::string listingWithSize(const std::string& size) {
    return R"({"childList": [{"name": "a.bin", "size": )" + size + "}]}";
}

// parse must type each number as the general reader does. Non-negative integers within 64 bits
// become unsigned and negative ones within range become signed. Anything with a fraction or
// exponent becomes floating point, and so does an integer beyond 64 bits. Comparing dump() as well
// as == checks the printed form, which tells -0.0 from 0.0.
TEST(ListingParserTest, NumbersReadAsTheGeneralReaderReadsThem) {
    enum class Kind { Unsigned, Signed, Float };
    struct Case {
        const char* size;
        Kind kind;
    };
    const Case cases[] = {
        {"0", Kind::Unsigned},
        {"-0", Kind::Unsigned},  // the integer zero, whichever sign it is written with
        {"3", Kind::Unsigned},
        {"6442450944", Kind::Unsigned},
        {"9007199254740993", Kind::Unsigned},  // 2^53 + 1: a double would lose the 1
        {"9223372036854775807", Kind::Unsigned},
        {"9223372036854775808", Kind::Unsigned},
        {"18446744073709551615", Kind::Unsigned},
        {"-1", Kind::Signed},
        {"-9223372036854775808", Kind::Signed},
        {"1.5", Kind::Float},
        {"-0.0", Kind::Float},
        {"1E2", Kind::Float},
        {"2.5e-3", Kind::Float},
        {"1e-400", Kind::Float},
        {"0.1000000000000000055511151231257827", Kind::Float},
        // beyond 64 bits the general reader gives a floating-point number, and so do we
        {"18446744073709551616", Kind::Float},
        {"123456789012345678901234567890", Kind::Float},
        {"-9223372036854775809", Kind::Float},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string text = listingWithSize(c.size);
        auto records = ListingParser::parse(text, "/Netdisk");
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 1u);
        const Json& size = (*records)[0]["size"];
        // is_number_integer is also true for unsigned values, so the signed check excludes them,
        // and the three checks put each size in exactly one kind.
        EXPECT_EQ(size.is_number_unsigned(), c.kind == Kind::Unsigned);
        EXPECT_EQ(size.is_number_integer() && !size.is_number_unsigned(), c.kind == Kind::Signed);
        EXPECT_EQ(size.is_number_float(), c.kind == Kind::Float);
        auto expected = generalRecords(text);
        ASSERT_TRUE(expected);
        EXPECT_EQ(*records, *expected);
        EXPECT_EQ(records->dump(), expected->dump());
    }
    // 2^53 + 1 read through a double would become 9007199254740992, so getting 9007199254740993
    // from sizeValue shows the integer path holds from the text to FileInfo.
    auto exact = ListingParser::parse(listingWithSize("9007199254740993"), "/Netdisk");
    ASSERT_TRUE(exact);
    EXPECT_EQ(FileInfo::fromDictNeedRease((*exact)[0])->sizeValue(), 9007199254740993);
}

// Whatever the general reader makes of a text, parse makes the same records, key order
// included.
TEST(ListingParserTest, RecordsMatchTheGeneralReader) {
    // nested as deep as an answer may be: read whole, then dropped as not an entry
    const std::string deepEntry = R"({"childList": [)" + std::string(1000, '[') +
                                  std::string(1000, ']') + R"(, {"name": "a"}]})";
    // Only dump() is compared, so key order counts too. The BOM and the whitespace cases show that
    // parse accepts what the general reader accepts. Non-object entries among objects, including
    // an array that holds an object, are dropped rather than searched.
    const std::string texts[] = {
        // a repeated key keeps its first place and its last value
        R"({"childList": [{"name": "a", "size": 1, "name": "b", "size": 2}]})",
        R"({"childList": [{"name": "ok.txt", "name": "../x"}]})",
        R"({"childList": [{"name": "../x", "name": "ok.txt"}]})",
        R"({"childList": [{"name": "a"}], "childList": [{"name": "b"}, {"name": "c"}]})",
        // a delivered "parent" is replaced where it stands
        R"({"childList": [{"parent": "/elsewhere/", "name": "a", "type": "File"}]})",
        // values of every kind, nested
        R"({"childList": [{"name": "a", "tags": [1, -2, 3.5, "x", null, true, false, [], {}],
                           "meta": {"k": {"k": [{"z": 1, "a": 2}]}}, "empty": ""}]})",
        // escapes, NUL, Chinese text, a pair of surrogates
        R"({"childList": [{"name": "\u7167\u7247 \"1\" \/ \t.png", "note": "a\u0000b\ud83d\ude00"}]})",
        "\xEF\xBB\xBF"
        R"({"childList": [{"name": "bom.txt"}]})",
        " \t\r\n{\"childList\" : [ ] } \n",
        R"({"childList": [{"name": "a"}, 5, {"name": "b"}, [{"name": "c"}], "d"]})",
        deepEntry,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Captures the lines from dropped entries, such as the 1000-deep array, without counting
        // them; only the records must match.
        LogLines log;
        auto records = ListingParser::parse(text, "/Netdisk");
        auto expected = generalRecords(text);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(records);
        EXPECT_EQ(records->dump(), expected->dump());
    }
}

// An entry with many keys: a repeated one keeps its first place and its last value, as with
// few keys, and the general reader agrees where it can be asked in reasonable time.
TEST(ListingParserTest, EntryWithManyKeysKeepsEachKeyOnce) {
    struct Case {
        int keys;
        bool compareWithGeneralReader;
    };
    // Three sizes, so that handling of a repeated key is checked far beyond what a short entry
    // exercises.
    const Case cases[] = {{40, true}, {2000, true}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string text = R"({"childList": [{"name": "many.txt")";
        for (int key = 0; key < c.keys; ++key) {
            text += ",\"k" + std::to_string(key) + "\": " + std::to_string(key);
        }
        // Repeats k5 and name at the end. The record keeps keys + 2 members, name plus k0 to
        // k(keys-1). k5 stays at position 6, after name and k0 to k4, and both repeated keys take
        // their later values.
        text += R"(, "k5": "again", "name": "last.txt"}]})";
        auto records = ListingParser::parse(text, "/Netdisk");
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 1u);
        const Json& record = (*records)[0];
        EXPECT_EQ(record.size(), static_cast<std::size_t>(c.keys) + 2);
        EXPECT_EQ(record["name"], "last.txt");
        EXPECT_EQ(record["k5"], "again");
        EXPECT_EQ(std::next(record.begin(), 6).key(), "k5");
        EXPECT_EQ(record["k4"], 4);
        if (c.compareWithGeneralReader) {
            auto expected = generalRecords(text);
            ASSERT_TRUE(expected);
            EXPECT_EQ(records->dump(), expected->dump());
        }
    }
}

TEST(ListingParserTest, BrokenTextsGiveNoneAndOneLogLine) {
    const std::string deepEntry =
        R"({"childList": [)" + std::string(5000, '[') + std::string(5000, ']') + "]}";
    const std::string deepWithBigNumber = R"({"size": 123456789012345678901234, "childList": [)" +
                                          std::string(100000, '[') + std::string(100000, ']') +
                                          "]}";
    const std::string texts[] = {
        R"({"childList": [{"name": "a.txt"}, {"name": "b)",
        R"({"childList": [{"name": "a.txt"}])",
        R"({"childList": [{"name": "bad-)"
        "\xC3\x28"
        R"(.txt"}]})",
        R"({"childList": [{"name": "bad-)"
        "\xED\xA0\x80"
        R"(.txt"}]})",
        R"({"childList": [{"name": "a.txt"}]})"
        "\xFF",
        R"({"childList": [{"name": "\ud800.txt"}]})",
        R"({"childList": [{"name": "\udc00.txt"}]})",
        R"({"childList": [{"name": "\ud800\u0041.txt"}]})",
        "{\"childList\": [{\"name\": \"tab\there\"}]}",
        R"({"childList": [{"name": "a.txt"}]})" + std::string(1, '\0'),
        R"({"childList": []} {"childList": []})",
        R"({"childList": []} x)",
        R"({"childList": [{"name": "a.txt", "size": 1e400}]})",
        R"({"childList": [{"name": "a.txt", "size": 01}]})",
        R"({"childList": [{"name": "a.txt", "size": -}]})",
        R"({"childList": [{"name": "a.txt", "size": 123456789012345678901234}])",
        R"({"childList": [{"name": "a.txt",}]})",
        R"({"childList": [{"name": "a.txt"} {"name": "b.txt"}]})",
        R"({'childList': []})",
        deepEntry,
        deepWithBigNumber,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        LogLines log;
        EXPECT_FALSE(ListingParser::parse(text, "/Netdisk"));
        // Exactly one line per text: a broken text is reported once, however many faults follow
        // the first.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("出异常了...", 0), 0u) << log.lines()[0];
    }
}

// An entry nested far deeper than any listing, in an answer another reader handed over
// whole, is dropped with a short log line.
TEST(ListingParserTest, DeeplyNestedEntryIsDroppedWithAShortLine) {
    // Builds a 200000-deep array in memory, far deeper than parse accepts from text, so records
    // meets an entry deeper than any listing. It must drop that entry and keep a.txt. The log line
    // must stay under 200 characters, whereas the entry's text alone would run to 400000.
    Json entry = Json::array();
    Json* inner = &entry;
    for (int depth = 0; depth < 200000; ++depth) {
        inner->push_back(Json::array());
        inner = &inner->back();
    }
    Json answer = {{"childList", Json::array()}};
    answer["childList"].push_back(std::move(entry));
    answer["childList"].push_back({{"name", "a.txt"}});
    LogLines log;
    auto records = ListingParser::records(std::move(answer), "/Netdisk");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0]["name"], "a.txt");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_LT(log.lines()[0].size(), 200u);
}

}  // namespace
}  // namespace kelvo
