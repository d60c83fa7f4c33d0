#pragma once

#include <memory>

#include "app/SerialThread.h"

namespace kelvo {

// A thread that serves downloads' jobs one at a time, in the order they came, so that neither
// the run loop nor the network thread waits for the disk or the hash. The process has two:
// the writer appends downloaded chunks to partial files (DownloadSink::serve) and the hasher
// grows their MD5 from the chunks written, so writing and hashing run side by side on two
// cores. Each knows a sink only as the jobs it hands over (a job holds its sink until it has
// run or is dropped); schedule() takes them from any thread.
class DownloadWriter : public SerialThread {
  public:
    using SerialThread::SerialThread;

    // The process's writer, made on first use after the run loop, so that at exit it is
    // destroyed, and its thread joined, before the loop it posts to. Sinks keep it weakly:
    // the network thread may still hand one a chunk while the process ends.
    static std::shared_ptr<DownloadWriter> shared();
    // The process's hasher, made and ended as the writer is.
    static std::shared_ptr<DownloadWriter> hasher();
};

}  // namespace kelvo
