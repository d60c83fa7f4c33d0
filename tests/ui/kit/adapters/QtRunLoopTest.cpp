/*
 * Checks QtRunLoop as the RunLoop::main() instance, covering posting order, the hop from other
 * threads onto the loop thread, delayed tasks and their cancellation, and nested runUntil calls.
 * It also checks that IZENTCommon::doDelegate hands its callback to the loop instead of calling it
 * in place.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "support/RecordingTarget.h"
#include "ui/kit/adapters/QtRunLoop.h"

namespace kelvo {
namespace {

RunLoop& loop() {
    return RunLoop::main();
}

TEST(QtRunLoop, IsTheInstalledLoop) {
    EXPECT_NE(dynamic_cast<QtRunLoop*>(&loop()), nullptr);
    EXPECT_TRUE(loop().isLoopThread());
}

TEST(QtRunLoop, PostedTasksRunLaterInOrder) {
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) {
        // Each task captures its own i, so the recorded order shows the order of running; none may
        // run before the caller yields to the loop.
        loop().post([&ran, i] { ran.push_back(i); });
    }
    EXPECT_TRUE(ran.empty());  // never inside the caller
    ASSERT_TRUE(loop().runUntil([&] { return ran.size() == 5; }, 5));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(QtRunLoop, PostFromOtherThreadsRunsOnTheLoopThread) {
    std::atomic<int> onLoop{0};
    std::atomic<int> elsewhere{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // Each task records whether it ran on the loop thread; the posting threads
                // themselves never are.
                loop().post([&] { (loop().isLoopThread() ? onLoop : elsewhere)++; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads post 100 tasks each, so all have run when the two counters sum to 400.
    ASSERT_TRUE(loop().runUntil([&] { return onLoop + elsewhere == 400; }, 5));
    EXPECT_EQ(elsewhere, 0);
}

TEST(QtRunLoop, DelayedTasksWaitAndCancelledOnesNeverRun) {
    bool early = false;
    bool late = false;
    bool cancelled = false;
    loop().postDelayed(0.01, [&] { early = true; });
    auto timer = loop().postDelayed(0.02, [&] { cancelled = true; });
    loop().postDelayed(0.1, [&] { late = true; });
    // The timer is cancelled 0.02 s before its time, while the tasks on either side of it still
    // run.
    loop().cancel(timer);
    ASSERT_TRUE(loop().runUntil([&] { return early; }, 5));
    ASSERT_TRUE(loop().runUntil([&] { return late; }, 5));
    EXPECT_FALSE(cancelled);
    loop().cancel(timer);  // a second cancel is ignored
}

TEST(QtRunLoop, DelayedTaskFromAnotherThreadCanBeCancelled) {
    bool ran = false;
    RunLoop::TimerId timer = 0;
    // The join makes sure the id is written before this thread reads it to cancel.
    std::thread([&] { timer = loop().postDelayed(0.05, [&] { ran = true; }); }).join();
    loop().cancel(timer);
    // The loop runs for 0.2 s, well past the task's 0.05 s delay.
    loop().runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(ran);
}

TEST(QtRunLoop, NestedRunUntilServesTheOuterLoopsTasks) {
    bool inner = false;
    bool outer = false;
    loop().post([&] {
        loop().post([&] { inner = true; });
        // Inside a task, a nested runUntil must still run tasks posted from that task; otherwise
        // it would only time out.
        EXPECT_TRUE(loop().runUntil([&] { return inner; }, 5));
        outer = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return outer; }, 5));
    // runUntil returns false when the condition never held within the time.
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));  // the time-out
}

TEST(QtRunLoop, CallbacksRunAfterTheReporterReturned) {
    auto target = std::make_shared<test::RecordingTarget>(std::vector<std::string>{"logined:"});
    // The target only records calls whose handler names it was given; right after doDelegate, none
    // may be recorded yet.
    IZENTCommon::doDelegate(target, "logined", Value("YES"));
    EXPECT_TRUE(target->calls.empty());
    ASSERT_TRUE(loop().runUntil([&] { return !target->calls.empty(); }, 5));
    EXPECT_EQ(target->calls[0].handler, "logined:");
    EXPECT_EQ(target->calls[0].value.text(), "YES");
}

}  // namespace
}  // namespace kelvo
