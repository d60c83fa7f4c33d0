#include "transfer/DownloadWriter.h"

#include <pthread.h>

#include "app/RunLoop.h"

namespace kelvo {

DownloadWriter::DownloadWriter(const char* name) : name_(name), thread_([this] { serve(); }) {}

DownloadWriter::~DownloadWriter() {
    // dropped outside the lock: a job may hold the last reference to its sink
    std::deque<Job> dropped;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
}

std::shared_ptr<DownloadWriter> DownloadWriter::shared() {
    static std::shared_ptr<DownloadWriter> writer = [] {
        RunLoop::main();
        return std::make_shared<DownloadWriter>("kelvo-writer");
    }();
    return writer;
}

std::shared_ptr<DownloadWriter> DownloadWriter::hasher() {
    static std::shared_ptr<DownloadWriter> hasher = [] {
        RunLoop::main();
        return std::make_shared<DownloadWriter>("kelvo-hasher");
    }();
    return hasher;
}

void DownloadWriter::schedule(Job job) {
    {
        std::lock_guard lock(lock_);
        if (stopping_) {
            return;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DownloadWriter::serve() {
    pthread_setname_np(pthread_self(), name_);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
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
