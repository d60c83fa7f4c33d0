/*
 * Runs queued jobs one at a time on a single named thread. schedule() appends under the mutex and
 * wakes the thread. serve() takes the front job and runs it outside the lock. The destructor marks
 * the thread stopping, takes the queue away and joins.
 */
#include "app/SerialThread.h"

#include <pthread.h>

namespace kelvo {

SerialThread::SerialThread(const char* name) : name_(name), thread_([this] { serve(); }) {}

SerialThread::~SerialThread() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        // The queued jobs move into a local deque and are destroyed only when the destructor ends,
        // after the lock is released and the thread is joined.
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
}

void SerialThread::schedule(Job job) {
    {
        std::lock_guard lock(lock_);
        if (stopping_) {
            return;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialThread::serve() {
    pthread_setname_np(pthread_self(), name_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Stopping is checked before the queue, so serve() returns even if jobs are still
            // queued.
            if (stopping_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace kelvo
