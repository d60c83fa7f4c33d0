/*
 * Checks UploadRange: parse accepts only "first-last" with decimal positions inside a content of
 * the given size, and percentage reports progress from where a range ends.
 */
#include <gtest/gtest.h>

#include "transfer/UploadRange.h"

namespace kelvo {
namespace {

TEST(UploadRangeTest, ParsesOnlyRangesInsideTheContent) {
    struct Case {
        const char* text;
        int64_t size;
        bool valid;
        int64_t first;
        int64_t last;
    };
    const int64_t big = 3ll << 30;  // 3 GiB: positions past 2^31
    // A valid range needs first <= last < size, both ends inclusive; the big cases start at 2^31
    // and end at the last byte, 3221225471.
    const Case cases[] = {
        {"0-65535", 131072, true, 0, 65535},
        {"65536-131071", 131072, true, 65536, 131071},
        {"0-0", 1, true, 0, 0},
        {"2147483648-2147549183", big, true, 2147483648ll, 2147549183ll},
        {"3221159936-3221225471", big, true, 3221159936ll, 3221225471ll},
        {"0-131072", 131072, false, 0, 0},            // one past the end
        {"10-9", 131072, false, 0, 0},                // backwards
        {"-5", 131072, false, 0, 0},                  // no start
        {"5-", 131072, false, 0, 0},                  // no end
        {"a-b", 131072, false, 0, 0},                 // not numbers
        {"1-2-3", 131072, false, 0, 0},               // three parts
        {"", 131072, false, 0, 0},                    // nothing
        {"0-9999999999999999999", big, false, 0, 0},  // beyond 64 bits
        {"0-0", 0, false, 0, 0},                      // empty content has no bytes
    };
    // text() of a parsed range must give back the exact input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto range = UploadRange::parse(c.text, c.size);
        ASSERT_EQ(range.has_value(), c.valid);
        if (range) {
            EXPECT_EQ(range->first, c.first);
            EXPECT_EQ(range->last, c.last);
            EXPECT_EQ(range->text(), c.text);
        }
    }
}

TEST(UploadRangeTest, PercentageIsTheEndOverTheSizeCut) {
    struct Case {
        int64_t first;
        int64_t last;
        int64_t size;
        const char* percent;
    };
    const int64_t big = 3ll << 30;
    // The percentage is last * 100 / size, cut down: 65535 * 100 / 131072 is 49.99, so "49", and a
    // range ending at the last byte shows "99", not "100".
    const Case cases[] = {
        {0, 65535, 131072, "49"},
        {65536, 131071, 131072, "99"},
        {0, 0, 1, "0"},
        {0, 99, 200, "49"},
        {0, 65535, 262244, "24"},
        // 64-bit sizes: a 32-bit reading would give nonsense here
        {big - 65536, big - 1, big, "99"},
        {2147483648ll, 2147549183ll, big, "66"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + "/" + std::to_string(c.size));
        // For the last case 2147549183 * 100 is about 2.1e11, far past 32 bits; over 3221225472 it
        // gives 66.
        EXPECT_EQ(UploadRange::percentage({c.first, c.last}, c.size), c.percent);
    }
}

}  // namespace
}  // namespace kelvo
