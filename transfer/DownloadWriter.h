#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo {

// A thread that serves downloads' jobs one at a time, in the order they came, so that neither
// the run loop nor the network thread waits for the disk or the hash. The process has two:
// the writer appends downloaded chunks to partial files (DownloadSink::serve) and the hasher
// grows their MD5 from the chunks written, so writing and hashing run side by side on two
// cores. Each knows a sink only as the jobs it hands over.
class DownloadWriter {
  public:
    // A sink's turn on the writer's thread; it holds the sink until it has run or is dropped.
    using Job = std::function<void()>;

    // `name` names the thread (at most 15 characters).
    explicit DownloadWriter(const char* name);
    // Stops after the sink being served; sinks still queued are not served.
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    // The process's writer, made on first use after the run loop, so that at exit it is
    // destroyed, and its thread joined, before the loop it posts to. Sinks keep it weakly:
    // the network thread may still hand one a chunk while the process ends.
    static std::shared_ptr<DownloadWriter> shared();
    // The process's hasher, made and ended as the writer is.
    static std::shared_ptr<DownloadWriter> hasher();

    // Any thread: a sink has chunks to write.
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
