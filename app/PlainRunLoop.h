#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "app/RunLoop.h"

namespace kelvo {

// The run loop of the command line, the tools and the core tests: a task queue and a
// timer table served by whoever calls run() or runUntil() on the loop's thread.
class PlainRunLoop : public RunLoop {
  public:
    PlainRunLoop();

    void post(Task task) override;
    TimerId postDelayed(double seconds, Task task) override;
    void cancel(TimerId timer) override;
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = -1) override;
    bool isLoopThread() const override;

    // Serves events until quit() is called.
    void run();
    void quit();
    // Adopts the calling thread as the loop's thread.
    void adoptCurrentThread();

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        TimerId id;
        Task task;
    };

    // Runs one due task or waits until `deadline` for one; false when the deadline passed.
    bool serveOne(Clock::time_point deadline);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::multimap<Clock::time_point, Timer> timers_;
    TimerId nextTimer_ = 1;
    bool quit_ = false;
    std::thread::id thread_;
};

}  // namespace kelvo
