/*
 * Checks Timer::scheduled, whose returned unique_ptr owns the timer. A single-shot timer fires
 * once and then reports invalid; a repeating one keeps firing. Invalidating or destroying a timer
 * stops it, even from inside its own callback and before its first firing. A repeating timer must
 * carry on after the loop was blocked for several intervals.
 */
#include "ui/kit/adapters/Timer.h"

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/RunLoop.h"
#include "support/Patience.h"

namespace kelvo {
namespace {

using test::kWaitSeconds;

bool waitFor(const std::function<bool()>& done) {
    return RunLoop::main().runUntil(done, kWaitSeconds);
}

void wait(double seconds) {
    bool never = false;
    // never stays false, so the loop always runs for the full time, leaving room for firings that
    // should not happen.
    RunLoop::main().runUntil([&] { return never; }, seconds);
}

TEST(Timer, SingleShotRunsOnceAndThenIsInvalid) {
    int fired = 0;
    auto timer = Timer::scheduled(0.01, false, [&] { ++fired; });
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(fired, 0);  // never inside the caller

    ASSERT_TRUE(waitFor([&] { return fired > 0; }));
    // A second firing would fit in these 0.05 s, five intervals, so the count of 1 shows it fired
    // only once.
    wait(0.05);

    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, RepeatingRunsUntilInvalidatedFromItsOwnCallback) {
    int fired = 0;
    std::unique_ptr<Timer> timer;
    timer = Timer::scheduled(0.01, true, [&] {
        if (++fired == 3) {
            // Invalidating on the third call must stop all later firings; the 0.1 s wait that
            // follows would allow about ten more.
            timer->invalidate();
        }
    });

    ASSERT_TRUE(waitFor([&] { return fired >= 3; }));
    wait(0.1);

    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, DroppedFromItsOwnCallbackStops) {
    int fired = 0;
    std::unique_ptr<Timer> timer;
    timer = Timer::scheduled(0.01, true, [&] {
        ++fired;
        // The timer is destroyed while its own callback runs; that must neither crash nor let it
        // fire again.
        timer.reset();
    });

    ASSERT_TRUE(waitFor([&] { return fired > 0; }));
    wait(0.1);

    EXPECT_EQ(fired, 1);
}

TEST(Timer, InvalidatedOrDroppedBeforeItsTimeNeverRuns) {
    int fired = 0;
    auto invalidated = Timer::scheduled(0.01, false, [&] { ++fired; });
    auto dropped = Timer::scheduled(0.01, true, [&] { ++fired; });
    invalidated->invalidate();
    invalidated->invalidate();  // twice is harmless
    // Dropping the unique_ptr destroys the repeating timer before its first 0.01 s have passed.
    dropped.reset();

    wait(0.1);

    EXPECT_EQ(fired, 0);
    // An invalidated timer is still a live object whose state can be read.
    EXPECT_FALSE(invalidated->isValid());
}

TEST(Timer, RepeatingKeepsTickingAcrossBusySpells) {
    int fired = 0;
    auto timer = Timer::scheduled(0.01, true, [&] { ++fired; });

    ASSERT_TRUE(waitFor([&] { return fired >= 2; }));
    // a handler that holds the loop longer than several intervals: the timer goes on after
    RunLoop::main().post([] {
        // The busy wait holds the loop for 50 ms, five intervals, with no chance for the timer to
        // fire.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    int before = fired;
    // Three more firings after the block show that the timer goes on ticking instead of stopping.
    ASSERT_TRUE(waitFor([&] { return fired >= before + 3; }));
    EXPECT_TRUE(timer->isValid());
    // The interval given is kept and returned unchanged, so exact equality holds.
    EXPECT_EQ(timer->timeInterval(), 0.01);
    EXPECT_TRUE(timer->repeats());
}

}  // namespace
}  // namespace kelvo
