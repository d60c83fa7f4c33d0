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
    LogLines() {
        previous_ = Log::setSink([this](const std::string& line) { lines_.push_back(line); });
    }
    ~LogLines() { Log::setSink(previous_); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    Log::Sink previous_;
};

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
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.rfind("出异常了...", 0), 0u) << line;
        EXPECT_EQ(line.find('\0'), std::string::npos);
    }
}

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

TEST(ListingParserTest, EmptyListGivesNoRecords) {
    auto records = ListingParser::parse(R"({"childList": []})", "/Netdisk");
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
}

TEST(ListingParserTest, SizesOverTwoGibibytesStayExact) {
    auto records = ListingParser::parse(
        R"({"childList": [{"name": "disk.img", "size": 6442450944},
                          {"name": "big.iso", "size": "4294967296"}]})",
        "/Netdisk");
    ASSERT_TRUE(records);
    EXPECT_EQ(FileInfo::fromDictNeedRease((*records)[0])->sizeValue(), 6442450944);
    EXPECT_EQ(FileInfo::fromDictNeedRease((*records)[1])->sizeValue(), 4294967296);
}

}  // namespace
}  // namespace kelvo
