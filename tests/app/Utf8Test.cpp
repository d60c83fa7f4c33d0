#include "app/Utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(Utf8, OnlyWellFormedSequencesPass) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain.txt", true},
        {"照片 01.jpg", true},
        {"\xF0\x9F\x93\x81 folder", true},  // U+1F4C1, four bytes
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last
        {"\x80", false},                    // a continuation byte alone
        {"\xE7\x85", false},                // cut at the end
        {"\xE7\x85x", false},               // cut inside
        {"\xC0\xAF", false},                // "/" written in two bytes
        {"\xE0\x80\xAF", false},            // and in three
        {"\xED\xA0\x80", false},            // a surrogate
        {"\xF4\x90\x80\x80", false},        // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},    // a five-byte form
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::isValid(c.text), c.valid) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace kelvo
