/*
 * Tests the pure rules behind resuming a download and the Wi-Fi-only setting. Each test walks a
 * table of cases through one static function and reports a mismatch with the row's own text, so a
 * failure names its case. The tests share no state, and each row stands on its own.
 */
#include <gtest/gtest.h>

#include "transfer/DownloadResume.h"
#include "transfer/DownloadWifiRule.h"

namespace kelvo::test {
namespace {

using Decision = DownloadResume::Decision;
// 3 × 2^30 = 3221225472, the very start offset in the "beyond 2 GiB" rows, so those rows only pass
// if offsets and sizes stay 64-bit throughout.
constexpr int64_t kBig = 3LL << 30;  // past what 32 bits hold

TEST(DownloadResumeTest, EachAnswerIsJudgedAgainstWhatWasAsked) {
    // A rangeFrom of -1 marks a request sent without a Range header: the "first download" and
    // "never asked for" rows use it with an empty partial file.
    struct Case {
        const char* what;
        long status;
        std::optional<std::string> contentRange;
        int64_t rangeFrom;
        int64_t partialSize;
        int64_t recordSize;
        Decision expected;
    };
    // A 416 completes only when the partial file has exactly the record's size. With a record of
    // 1000 bytes, a partial file of 1000 gives Complete, while 990 (short) and 1500 (too long)
    // give Refuse. A 206 must start where the Range asked: "bytes 0-999" against rangeFrom 400 is
    // refused.
    const Case cases[] = {
        {"first download", 200, std::nullopt, -1, 0, 1000, Decision::Append},
        {"empty partial file, whole answer", 200, std::nullopt, 0, 0, 1000, Decision::Append},
        {"range ignored", 200, std::nullopt, 400, 400, 1000, Decision::StartOver},
        {"range honoured", 206, "bytes 400-999/1000", 400, 400, 1000, Decision::Append},
        {"range honoured, no space", 206, "bytes=400-999/1000", 400, 400, 1000, Decision::Append},
        {"range from elsewhere", 206, "bytes 0-999/1000", 400, 400, 1000, Decision::Refuse},
        {"range without Content-Range", 206, std::nullopt, 400, 400, 1000, Decision::Refuse},
        {"unreadable Content-Range", 206, "bytes */1000", 400, 400, 1000, Decision::Refuse},
        {"206 never asked for", 206, "bytes 0-999/1000", -1, 0, 1000, Decision::Refuse},
        {"416, partial file whole", 416, "bytes */1000", 1000, 1000, 1000, Decision::Complete},
        {"416, partial file short", 416, "bytes */1000", 990, 990, 1000, Decision::Refuse},
        {"416, partial file too long", 416, "bytes */1000", 1500, 1500, 1000, Decision::Refuse},
        {"416 never asked for", 416, std::nullopt, -1, 0, 1000, Decision::Refuse},
        {"server error", 500, std::nullopt, 400, 400, 1000, Decision::Refuse},
        {"refused", 403, std::nullopt, -1, 0, 1000, Decision::Refuse},
        {"not found", 404, std::nullopt, -1, 0, 1000, Decision::Refuse},
        {"beyond 2 GiB", 206, "bytes 3221225472-3221225999/3221226000", kBig, kBig, kBig + 528,
         Decision::Append},
        {"beyond 2 GiB, wrong start", 206, "bytes 1073741824-3221225999/3221226000", kBig, kBig,
         kBig + 528, Decision::Refuse},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::judge(c.status, c.contentRange, c.rangeFrom, c.partialSize,
                                        c.recordSize),
                  c.expected)
            << c.what;
    }
}

TEST(DownloadResumeTest, ContentRangeStartIsRead) {
    struct Case {
        const char* text;
        std::optional<int64_t> start;
    };
    // Every unusable text yields no start rather than a guess. That covers a missing start ("*"),
    // an end before its start (9-3), a unit other than bytes, a start of 20 digits that no int64
    // holds, and the empty string. A leading space is accepted.
    const Case cases[] = {
        {"bytes 0-99/100", 0},
        {"bytes 400-999/1000", 400},
        {" bytes 5-5/*", 5},
        {"bytes 3221225472-3221225999/3221226000", kBig},
        {"bytes */1000", std::nullopt},
        {"bytes 9-3/10", std::nullopt},
        {"items 0-9/10", std::nullopt},
        {"bytes", std::nullopt},
        {"bytes -5/10", std::nullopt},
        {"bytes 99999999999999999999-1/2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResume::rangeStart(c.text), c.start) << c.text;
    }
}

TEST(DownloadWifiRuleTest, OnlyWifiRefusesOffWifiButNeverLoopback) {
    struct Case {
        bool onlyWifi;
        const char* url;
        bool onWifi;
        bool refused;
    };
    const Case cases[] = {
        {false, "http://192.0.2.10/dl/a", false, false},
        {true, "http://192.0.2.10/dl/a", true, false},
        {true, "http://192.0.2.10/dl/a", false, true},
        {true, "http://files.example.invalid:8080/dl/a", false, true},
        {true, "http://127.0.0.1:8580/dl/a", false, false},
        {true, "http://127.8.9.10/dl/a", false, false},
        {true, "http://localhost:8580/dl/a", false, false},
        {true, "http://LOCALHOST/dl/a", false, false},
        {true, "http://[::1]:8580/dl/a", false, false},
        {true, "http://[::ffff:127.0.0.1]/dl/a", false, false},
        {true, "http://user@127.0.0.1/dl/a", false, false},
        {true, "http://127.0.0.1.example.invalid/dl/a", false, true},
        {true, "http://evil.invalid/?u=http://127.0.0.1/", false, true},
        {true, "http://[2001:db8::1]/dl/a", false, true},
    };
    for (const Case& c : cases) {
        bool asked = false;
        // The probe lambda stands in for reading the interfaces; it records that it was called and
        // answers the row's onWifi.
        bool refused = DownloadWifiRule::refuses(c.onlyWifi, c.url, [&] {
            asked = true;
            return c.onWifi;
        });
        EXPECT_EQ(refused, c.refused) << c.url << " onlyWifi " << c.onlyWifi;
        // With the setting off, the answer must come without calling the probe at all.
        if (!c.onlyWifi) {
            EXPECT_FALSE(asked) << "the interfaces are read only when the setting is on";
        }
    }
}

}  // namespace
}  // namespace kelvo::test
