#include "cli/TerminalText.h"

#include <sstream>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(TerminalTextTest, ControlCharactersAreWrittenAsTextAndTheRestStays) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"报告.doc", "报告.doc"},
        {"a\tb\nc", "a\tb\nc"},
        {"\x1b]0;title\x07x", "\\x1b]0;title\\x07x"},
        {"\x1b[2J\x1b[1;1H", "\\x1b[2J\\x1b[1;1H"},
        {"del\x7f", "del\\x7f"},
        {"nul" + std::string(1, '\0'), "nul\\x00"},
        {"cr\rover", "cr\\x0dover"},
        // C1 controls in UTF-8 (U+009B is a one-character escape introducer); U+00A9 stays
        {"c1\xc2\x9b"
         "2J",
         "c1\\u009b2J"},
        {"\xc2\xa9 2012", "\xc2\xa9 2012"},
        {"end\xc2", "end\xc2"},
    };
    for (const auto& c : cases) {
        // Printing c.out as well names which case of the table failed.
        EXPECT_EQ(TerminalText::escaped(c.in), c.out) << c.out;
    }
}

TEST(TerminalTextTest, TheProgramsOwnControlPassesAndTheStreamIsGivenBack) {
    std::ostringstream stream;
    std::streambuf* original = stream.rdbuf();
    {
        TerminalText::Guard guard(stream);
        stream << "\x1b[K";
        TerminalText::control(stream, "\r\x1b[K");
        stream << "name\xc2";
        TerminalText::control(stream, "\r");
    }
    // Whatever the guard does to the stream's buffer while it lives, leaving its scope must
    // restore the very same buffer pointer.
    EXPECT_EQ(stream.rdbuf(), original);
    // Only text given to control() stays raw: the first ESC [K written with << comes out escaped,
    // while the lone \xc2 byte passes unchanged, as in the escaped() cases.
    EXPECT_EQ(stream.str(), "\\x1b[K\r\x1b[Kname\xc2\r");
}

}  // namespace
}  // namespace kelvo
