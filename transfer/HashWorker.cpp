#include "transfer/HashWorker.h"

#include <pthread.h>

namespace kelvo {

HashWorker::HashWorker() : thread_([this] { serve(); }) {}

HashWorker::~HashWorker() {
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
    // what the dropped jobs hold goes here, on the thread that destroys the worker
}

HashWorker& HashWorker::shared() {
    // the loop is made first, so the statics' destruction joins this thread before it goes
    RunLoop::main();
    static HashWorker worker;
    return worker;
}

HashWorker::Cancel HashWorker::newCancel() {
    return std::make_shared<std::atomic<bool>>(false);
}

void HashWorker::cancel(Cancel& cancel) {
    if (cancel) {
        cancel->store(true);
        cancel.reset();
    }
}

void HashWorker::submit(Cancel cancel, Job job) {
    {
        std::lock_guard lock(lock_);
        if (stopping_) {
            return;
        }
        queue_.push_back({std::move(cancel), std::move(job)});
    }
    wake_.notify_one();
}

std::size_t HashWorker::jobs() const {
    std::lock_guard lock(lock_);
    return queue_.size() + (running_ ? 1 : 0);
}

void HashWorker::serve() {
    pthread_setname_np(pthread_self(), "kelvo-hash");
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            entry = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
        }
        const Cancel cancel = entry.cancel;
        const GoOn goOn = [this, cancel] { return !stopping_ && !(cancel && cancel->load()); };
        RunLoop::Task then;
        if (goOn()) {
            then = entry.job(goOn);
        }
        // the job's captures go before the loop can see the result
        entry = Entry{};
        std::lock_guard lock(lock_);
        // posted and counted done at once: once the loop has run a result, jobs() no longer
        // counts its job, and when jobs() is 0 every result is posted
        if (then && goOn()) {
            RunLoop::main().post(std::move(then));
        }
        running_ = false;
    }
}

}  // namespace kelvo
