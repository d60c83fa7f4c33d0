/*
 * Implements RunLoop with one mutex guarding a FIFO of posted tasks, a time-ordered set of timers
 * and the quit flag, and a condition variable woken by post, postDelayed and quit. serveOne takes
 * a due timer before any posted task, runs it outside the lock, and otherwise sleeps until the
 * next timer or the deadline. run serves until quit; runUntil serves in short slices until a
 * predicate holds.
 */
#include "app/PlainRunLoop.h"

#include <mutex>

namespace kelvo {

PlainRunLoop::PlainRunLoop() : thread_(std::this_thread::get_id()) {}

void PlainRunLoop::post(Task task) {
    {
        std::lock_guard lock(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

RunLoop::TimerId PlainRunLoop::postDelayed(double seconds, Task task) {
    auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(seconds < 0 ? 0 : seconds));
    TimerId id;
    {
        std::lock_guard lock(lock_);
        // Ids increase per loop; cancelling an id that already fired or never existed does
        // nothing.
        id = nextTimer_++;
        timers_.emplace(due, Timer{id, std::move(task)});
    }
    wake_.notify_one();
    return id;
}

void PlainRunLoop::cancel(TimerId timer) {
    std::lock_guard lock(lock_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.id == timer) {
            timers_.erase(it);
            return;
        }
    }
}

bool PlainRunLoop::serveOne(Clock::time_point deadline) {
    Task task;
    {
        std::unique_lock lock(lock_);
        for (;;) {
            auto now = Clock::now();
            // A due timer is taken before queued posts.
            if (!timers_.empty() && timers_.begin()->first <= now) {
                task = std::move(timers_.begin()->second.task);
                timers_.erase(timers_.begin());
                break;
            }
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
                break;
            }
            // Quit stops only when nothing is runnable, so queued tasks and due timers are served
            // first.
            if (quit_ || now >= deadline) {
                return false;
            }
            auto until = deadline;
            if (!timers_.empty() && timers_.begin()->first < until) {
                until = timers_.begin()->first;
            }
            // After any wake, including a spurious one, the loop rechecks everything.
            wake_.wait_until(lock, until);
        }
    }
    // Run outside the lock so the task may post, schedule or cancel on this loop.
    task();
    return true;
}

bool PlainRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    // A negative timeout means no limit.
    auto deadline = timeoutSeconds < 0
                        ? Clock::time_point::max()
                        : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    while (!done()) {
        if (Clock::now() >= deadline) {
            // done() is asked once more, so a predicate that turned true at the deadline still
            // yields true.
            return done();
        }
        // wake at least every 50 ms so that a done() flipped by another thread is seen
        auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
        serveOne(slice);
        {
            std::lock_guard lock(lock_);
            if (quit_) {
                return done();
            }
        }
    }
    return true;
}

bool PlainRunLoop::isLoopThread() const {
    std::lock_guard lock(lock_);
    return thread_ == std::this_thread::get_id();
}

void PlainRunLoop::run() {
    {
        std::lock_guard lock(lock_);
        // Cleared here so a loop that was quit once can be run again.
        quit_ = false;
    }
    while (serveOne(Clock::time_point::max())) {
    }
}

void PlainRunLoop::quit() {
    {
        std::lock_guard lock(lock_);
        quit_ = true;
    }
    wake_.notify_all();
}

void PlainRunLoop::adoptCurrentThread() {
    std::lock_guard lock(lock_);
    thread_ = std::this_thread::get_id();
}

// The main loop is the one installed; a process that installs none (the command line, the
// tools, the core tests) gets a plain one on first use.
namespace {
std::mutex g_mainLock;
std::shared_ptr<RunLoop> g_main;
}  // namespace

RunLoop& RunLoop::main() {
    std::lock_guard lock(g_mainLock);
    if (!g_main) {
        // The constructor records the calling thread, so the first caller of main() becomes the
        // loop thread until adoptCurrentThread changes it.
        g_main = std::make_shared<PlainRunLoop>();
    }
    return *g_main;
}

void RunLoop::install(std::shared_ptr<RunLoop> loop) {
    std::lock_guard lock(g_mainLock);
    g_main = std::move(loop);
}

}  // namespace kelvo
