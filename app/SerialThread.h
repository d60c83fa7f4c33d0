#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvo {

// A thread of its own that runs jobs one at a time, in the order they came: the download
// writer and hasher, and the reader of the service's answers, are each one. A job touches only
// what it holds; one that has a result for the run loop posts it there itself.
class SerialThread {
  public:
    using Job = std::function<void()>;

    // `name` names the thread (at most 15 characters).
    explicit SerialThread(const char* name);
    // Stops after the job being run; jobs still queued are dropped, outside the lock, since a
    // job may hold the last reference to what it works on.
    ~SerialThread();
    SerialThread(const SerialThread&) = delete;
    SerialThread& operator=(const SerialThread&) = delete;

    // Any thread; a job scheduled once the thread is stopping is dropped.
    void schedule(Job job);

  private:
    void serve();

    const char* name_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelvo
