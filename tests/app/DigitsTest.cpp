#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "app/Digits.h"

namespace kelvo {
namespace {

TEST(Digits, HexValueOfEveryDigitAndOfNothingElse) {
    const std::string digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Digits::hexValue(digits[i]), i) << digits[i];
        EXPECT_EQ(Digits::hexValue(static_cast<char>(std::toupper(digits[i]))), i) << digits[i];
    }
    // neighbours of the digit ranges, text that only looks like a digit, bytes above ASCII
    for (char c : std::string("/:@G`gxX -+ \t\n\x7f\x80\xff")) {
        EXPECT_EQ(Digits::hexValue(c), -1) << static_cast<int>(c);
    }
    EXPECT_EQ(Digits::hexValue('\0'), -1);
}

TEST(Digits, DecimalTakesOnlyAWholeTextOfAtMost18Digits) {
    struct Case {
        std::string text;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"0042", 42},
        {"2147483648", 2147483648LL},  // past 32 bits: sizes are 64-bit everywhere
        {"999999999999999999", 999999999999999999LL},
        {"000000000000000001", 1},
        {"1000000000000000000", std::nullopt},  // 19 digits
        {"0000000000000000001", std::nullopt},  // 19 digits, even when the value is small
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1-2", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"١٢", std::nullopt},  // Arabic-Indic digits are not ASCII digits
        {std::string("1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Digits::decimal(c.text), c.value) << "\"" << c.text << "\"";
    }
}

}  // namespace
}  // namespace kelvo
