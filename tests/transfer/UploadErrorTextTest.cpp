/*
 * Checks UploadErrorText: escape writes each non-ASCII character as \U and four lowercase hex
 * digits per UTF-16 unit, unescape reverses it, and isDuplicateName looks for the escaped
 * duplicate-name text.
 */
#include <gtest/gtest.h>

#include "transfer/UploadErrorText.h"

namespace kelvo {
namespace {

TEST(UploadErrorTextTest, CharactersOutsideAsciiAreWrittenAsUtf16Units) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Invalid UTF-8 such as the lone 0xff byte becomes U+FFFD, while ASCII, backslashes and quotes
    // included, passes through unchanged.
    const Case cases[] = {
        {"目标文件夹下面包含同名文件", UploadErrorText::kDuplicateName},
        {"file exists", "file exists"},  // plain ASCII unchanged
        {"a\\b \"c\"", "a\\b \"c\""},
        {"é", "\\U00e9"},
        {"😀", "\\Ud83d\\Ude00"},  // beyond the first plane: a surrogate pair
        {"x\xff"
         "y",
         "x\\Ufffdy"},  // not UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UploadErrorText::escape(c.text), c.escaped);
    }
}

TEST(UploadErrorTextTest, UnescapeGivesTheTextBack) {
    for (const char* text : {"目标文件夹下面包含同名文件", "plain", "é😀 mixed 文字", ""}) {
        EXPECT_EQ(UploadErrorText::unescape(UploadErrorText::escape(text)), text);
    }
    // Sequences that are not \U with four hex digits, such as non-hex letters or only two digits,
    // are left as written.
    EXPECT_EQ(UploadErrorText::unescape("\\Uzzzz \\U12"), "\\Uzzzz \\U12");
}

TEST(UploadErrorTextTest, DuplicateNameIsFoundInsideALongerText) {
    const std::string duplicate = UploadErrorText::escape("目标文件夹下面包含同名文件");
    EXPECT_TRUE(UploadErrorText::isDuplicateName(duplicate));
    EXPECT_TRUE(UploadErrorText::isDuplicateName("x: " + duplicate + " (a.jpg)"));
    // Only the escaped form counts; the raw characters do not match.
    EXPECT_FALSE(UploadErrorText::isDuplicateName("目标文件夹下面包含同名文件"));
    EXPECT_FALSE(UploadErrorText::isDuplicateName("文件不存在"));
}

}  // namespace
}  // namespace kelvo
