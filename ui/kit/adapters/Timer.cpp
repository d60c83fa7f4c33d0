#include "ui/kit/adapters/Timer.h"

#include <algorithm>

namespace kelvo {

// What the run loop's delayed tasks reach: they hold it weakly, so a task of a dropped
// timer finds nothing to run.
struct Timer::Schedule {
    std::function<void()> fired;
    Clock::duration interval;
    bool repeats = false;
    bool valid = true;
    Clock::time_point due;
    RunLoop::TimerId pending = 0;
};

namespace {
// Below this a repeating timer would keep the loop busy.
constexpr double kShortestRepeatSeconds = 0.0001;
}  // namespace

Timer::Timer(double seconds, bool repeats, std::function<void()> fired)
    : seconds_(std::max(0.0, seconds)), repeats_(repeats), schedule_(std::make_shared<Schedule>()) {
    double interval = repeats ? std::max(kShortestRepeatSeconds, seconds_) : seconds_;
    schedule_->fired = std::move(fired);
    schedule_->interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    schedule_->repeats = repeats;
    schedule_->due = Clock::now() + schedule_->interval;
    arm(schedule_);
}

Timer::~Timer() {
    invalidate();
}

void Timer::arm(const std::shared_ptr<Schedule>& schedule) {
    double delay = std::chrono::duration<double>(schedule->due - Clock::now()).count();
    std::weak_ptr<Schedule> weak = schedule;
    schedule->pending = RunLoop::main().postDelayed(std::max(0.0, delay), [weak] {
        std::shared_ptr<Schedule> alive = weak.lock();
        if (!alive || !alive->valid) {
            return;
        }
        alive->pending = 0;
        if (!alive->repeats) {
            alive->valid = false;
        } else {
            // the next tick keeps to the schedule, skipping the ones already missed
            Clock::time_point now = Clock::now();
            do {
                alive->due += alive->interval;
            } while (alive->due <= now);
        }
        // a copy: the callback may drop the timer and with it the schedule's callback
        std::function<void()> fired = alive->fired;
        if (fired) {
            fired();
        }
        if (alive->valid && alive->repeats) {
            arm(alive);
        }
    });
}

void Timer::invalidate() {
    if (!schedule_->valid) {
        return;
    }
    schedule_->valid = false;
    if (schedule_->pending != 0) {
        RunLoop::main().cancel(schedule_->pending);
        schedule_->pending = 0;
    }
}

bool Timer::isValid() const {
    return schedule_->valid;
}

}  // namespace kelvo
