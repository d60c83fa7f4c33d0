#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/RunLoop.h"

namespace kelvo {

// The one background thread that reads files to hash them, so that hashing gigabytes never
// stalls the run loop. Jobs run one at a time in the order submitted; a job hands its result
// back as a task that the worker posts to the run loop, as the network thread does.
//
// A job runs on the worker's thread and may touch only what it holds itself (copies, the
// content it hashes, weak pointers it locks on the loop). A job whose result is no longer
// wanted is cancelled through its flag: one not started is dropped, a running one stops at its
// next chunk and posts nothing. A result may already be on its way when the flag is set, so
// whoever started the job still checks on the loop that it belongs to what it has in hand.
class HashWorker {
  public:
    // Set on the loop when the job's result is no longer wanted.
    using Cancel = std::shared_ptr<std::atomic<bool>>;
    // Asked by a job between chunks: false once the job is cancelled or the worker stops.
    using GoOn = std::function<bool()>;
    // Returns the task that continues on the loop with the result; an empty one posts nothing.
    using Job = std::function<RunLoop::Task(const GoOn& goOn)>;

    HashWorker();
    // Drops the jobs not started, stops the running one at its next chunk and joins the
    // thread; nothing is posted after it returned.
    ~HashWorker();
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // The process's worker, made on first use after the run loop, so that at exit it is
    // destroyed, and its thread joined, before the loop it posts to.
    static HashWorker& shared();
    static Cancel newCancel();
    // Sets the flag (a null one is ignored) and forgets it.
    static void cancel(Cancel& cancel);

    // Queues the job; a null `cancel` is never set.
    void submit(Cancel cancel, Job job);
    // The jobs queued or running.
    std::size_t jobs() const;

  private:
    struct Entry {
        Cancel cancel;
        Job job;
    };

    void serve();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    bool running_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kelvo
