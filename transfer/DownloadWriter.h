#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo {

// The one thread that appends downloaded chunks to partial files and feeds their MD5, so
// that neither the run loop nor the network thread waits for the disk or the hash. It serves
// the sinks (DownloadSink) that have chunks to write, one at a time; each sink writes its own
// chunks in order. The writer knows a sink only as the job it hands over.
class DownloadWriter {
  public:
    // A sink's turn on the writer's thread; it holds the sink until it has run or is dropped.
    using Job = std::function<void()>;

    DownloadWriter();
    // Stops after the sink being served; sinks still queued are not served.
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    // The process's writer, made on first use after the run loop, so that at exit it is
    // destroyed, and its thread joined, before the loop it posts to. Sinks keep it weakly:
    // the network thread may still hand one a chunk while the process ends.
    static std::shared_ptr<DownloadWriter> shared();

    // Any thread: a sink has chunks to write.
    void schedule(Job job);

  private:
    void serve();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelvo
