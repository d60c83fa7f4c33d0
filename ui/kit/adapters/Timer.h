#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/RunLoop.h"

namespace kelvo {

// A timer on the main run loop, scheduled when made: it runs its callback once after the
// interval, or every interval until invalidated. A repeating timer keeps to its schedule
// (the n-th tick is due n intervals after the start) and skips ticks it fell behind on
// rather than running them back to back. Invalidating it, or dropping it, stops it for
// good, also from inside its own callback. Made and invalidated on the loop's thread.
class Timer {
  public:
    Timer(double seconds, bool repeats, std::function<void()> fired);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Made and scheduled, for an owner that keeps it by pointer.
    static std::unique_ptr<Timer> scheduled(double seconds, bool repeats,
                                            std::function<void()> fired) {
        return std::make_unique<Timer>(seconds, repeats, std::move(fired));
    }

    void invalidate();
    bool isValid() const;
    double timeInterval() const { return seconds_; }
    bool repeats() const { return repeats_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Schedule;

    static void arm(const std::shared_ptr<Schedule>& schedule);

    double seconds_;
    bool repeats_;
    std::shared_ptr<Schedule> schedule_;
};

}  // namespace kelvo
