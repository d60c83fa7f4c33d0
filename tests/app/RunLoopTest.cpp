/*
 * Exercises PlainRunLoop. Posts from another thread run on the loop in posting order, and delayed
 * calls run by due time unless cancelled through the handle postDelayed returns. runUntil serves
 * events until its predicate holds or its timeout passes, and it can be nested inside a handler.
 * quit ends run, and isLoopThread is true only on the thread that made the loop.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/PlainRunLoop.h"

namespace kelvo {
namespace {

TEST(RunLoop, PostsFromOtherThreadsRunOnTheLoopInOrder) {
    PlainRunLoop loop;
    std::vector<int> seen;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&seen, i] { seen.push_back(i); });
        }
    });
    // Joining first means all 100 posts are queued before the loop runs, so the order check covers
    // the queue and not thread timing.
    producer.join();
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 100; }, 5));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
}

TEST(RunLoop, DelayedCallsRunInDueOrderAndCancelledOnesNever) {
    PlainRunLoop loop;
    std::vector<int> seen;
    loop.postDelayed(0.06, [&] { seen.push_back(3); });
    auto cancelled = loop.postDelayed(0.02, [&] { seen.push_back(99); });
    loop.postDelayed(0.01, [&] { seen.push_back(1); });
    // Posted last but run first: an immediate post is due before any delayed call.
    loop.post([&] { seen.push_back(0); });
    loop.cancel(cancelled);
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() == 3; }, 5));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3}));
    // An extra 0.05 s of serving confirms that nothing more runs after the three.
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(RunLoop, NestedRunUntilServesEventsAndReturnsToTheOuterOne) {
    PlainRunLoop loop;
    std::vector<std::string> trace;
    bool innerDone = false;
    bool outerDone = false;
    loop.post([&] {
        trace.push_back("outer handler starts");
        loop.postDelayed(0.01, [&] {
            trace.push_back("served inside");
            innerDone = true;
        });
        // The nested runUntil must serve the delayed call posted from inside this handler.
        // Otherwise it would time out, and the trace would lack the middle entry.
        EXPECT_TRUE(loop.runUntil([&] { return innerDone; }, 5));
        trace.push_back("outer handler ends");
        outerDone = true;
    });
    ASSERT_TRUE(loop.runUntil([&] { return outerDone; }, 5));
    EXPECT_EQ(trace, (std::vector<std::string>{"outer handler starts", "served inside",
                                               "outer handler ends"}));
}

TEST(RunLoop, RunUntilGivesUpAtItsTimeOut) {
    PlainRunLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
}

TEST(RunLoop, QuitEndsRun) {
    PlainRunLoop loop;
    std::atomic<int> ran{0};
    std::thread other([&] {
        loop.post([&] { ++ran; });
        loop.postDelayed(0.02, [&] { loop.quit(); });
    });
    other.join();
    // run blocks until the delayed quit fires; by then the plain post has run exactly once.
    loop.run();
    EXPECT_EQ(ran.load(), 1);
}

TEST(RunLoop, KnowsItsThread) {
    PlainRunLoop loop;
    EXPECT_TRUE(loop.isLoopThread());
    bool other = true;
    std::thread([&] { other = loop.isLoopThread(); }).join();
    EXPECT_FALSE(other);
}

}  // namespace
}  // namespace kelvo
