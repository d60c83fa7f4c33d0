/*
 * Checks that the shared AnswerReader hands every result back on the main run loop, in the order
 * the jobs were queued, even when the first job is a slow parse. The test queues a large parse
 * with a preparing step, then an after() callback, a non-JSON read, a discard and a padded JSON
 * read. It then serves the loop until four results arrive and compares their order. It also counts
 * how often the preparing step ran on the loop thread and expects zero.
 */
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/RunLoop.h"
#include "service/AnswerReader.h"
#include "support/Patience.h"

namespace kelvo {
namespace {

// A listing-sized answer: parsing it takes long enough that a small job queued after it
// would overtake it on any other path.
std::string largeListing(int entries) {
    // Entry i carries size i*7, so largeListing(2) holds two entries, the second with size 7.
    std::string body = "{\"childList\":[";
    for (int i = 0; i < entries; ++i) {
        // The comma is left out for i == 0 so the array stays valid JSON.
        body += (i ? "," : "") + std::string("{\"name\":\"照片 ") + std::to_string(i) +
                ".jpg\",\"type\":\"File\",\"size\":" + std::to_string(i * 7) + "}";
    }
    return body + "]}";
}

TEST(AnswerReaderTest, AnswersComeBackOnTheLoopInTheOrderTheyCame) {
    AnswerReader& reader = AnswerReader::shared();
    std::vector<std::string> arrived;
    std::atomic<int> preparedOnLoop{0};
    reader.read(
        largeListing(50000),
        [&](Json answer) {
            if (RunLoop::main().isLoopThread()) {
                ++preparedOnLoop;
            }
            return Json(answer["childList"].size());
        },
        [&](std::optional<Json> answer) {
            EXPECT_TRUE(RunLoop::main().isLoopThread());
            ASSERT_TRUE(answer);
            arrived.push_back("large " + answer->dump());
        });
    reader.after([&] { arrived.push_back("failure"); });
    // With no preparing step and a body that is not JSON, the callback receives an empty optional.
    reader.read("<html>502</html>", {}, [&](std::optional<Json> answer) {
        arrived.push_back(answer ? "json" : "not json");
    });
    // discard adds nothing to arrived, yet it is queued among the other jobs and must not disturb
    // their order.
    reader.discard(Json::parse(largeListing(10)));
    // Line breaks around the object still parse, and dump() gives {"a":1}.
    reader.read("\r\n{\"a\":1}\n", {}, [&](std::optional<Json> answer) {
        arrived.push_back(answer ? answer->dump() : "not json");
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return arrived.size() == 4; }, test::kWaitSeconds));
    EXPECT_EQ(arrived,
              (std::vector<std::string>{"large 50000", "failure", "not json", "{\"a\":1}"}));
    EXPECT_EQ(preparedOnLoop, 0);
}

}  // namespace
}  // namespace kelvo
