#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Value.h"

namespace kelvo {

// Fetches the thumbnails of image tiles on a small, fixed set of worker threads (never one
// thread per tile) and hands each picture to the run loop.
class ThumbnailFetch {
  public:
    using Done = std::function<void(const std::string& picture)>;

    static constexpr int kWorkers = 4;
    // Pictures of this size or smaller are not shown.
    static constexpr std::size_t kMinPictureBytes = 10;

    static ThumbnailFetch& shared();
    explicit ThumbnailFetch(int workers = kWorkers);
    ~ThumbnailFetch();
    ThumbnailFetch(const ThumbnailFetch&) = delete;
    ThumbnailFetch& operator=(const ThumbnailFetch&) = delete;

    // `done` runs on the run loop with the picture, only when one longer than 10 bytes came.
    void fetch(const Json& record, Done done);
    // A tile that carries a full path: the record is its last component under its folder.
    void fetchPath(const std::string& path, Done done);
    // Tiles that are no longer shown: their fetches not yet started are dropped.
    void clearPending();

    static Json recordOfPath(const std::string& path);

  private:
    struct Job {
        Json record;
        Done done;
    };
    void work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kelvo
