#pragma once

#include <algorithm>

#include <QObject>
#include <QTimer>

#include "bench/ScreenBench.h"

namespace kelvo::bench {

// The gaps between the ticks of a 5 ms timer on the run loop: how long the main loop
// served no event (folder_bench, album_bench).
class LoopGaps {
  public:
    static constexpr int kTickMilliseconds = 5;

    LoopGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Clock::time_point now = Clock::now();
            longest_ = std::max(longest_, msBetween(last_, now));
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    // The longest gap since start() or the last call.
    double takeMax() {
        double longest = std::max(longest_, msBetween(last_, Clock::now()));
        longest_ = 0;
        return longest;
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

}  // namespace kelvo::bench
