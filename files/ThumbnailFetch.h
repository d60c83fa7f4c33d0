#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Value.h"

namespace kelvo {

// Fetches the thumbnails of image tiles on a small, fixed set of worker threads (never one
// thread per tile) and hands each picture to the run loop. A completion callback, and all
// it holds, is released on the run loop's thread, whether a picture came or not.
//
// The kept file's path is taken when the fetch is asked for, in the user's folder of that
// moment; a fetch asked for before endSession() never writes there afterwards, so a
// sign-out's clearing is not undone by a picture arriving late.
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
    // Sign-out: drops the pending fetches and makes those in flight keep and deliver
    // nothing. Returns once no picture is being written.
    void endSession();

    static Json recordOfPath(const std::string& path);

  private:
    struct Job {
        Json record;
        std::string kept;
        std::uint64_t session = 0;
        Done done;
    };
    void work();
    void keep(std::uint64_t session, const std::string& path, const std::string& picture);

    // held shared while a picture is written, and exclusively while a session ends
    std::shared_mutex writing_;
    // shared with the deliveries posted to the loop, which may run after the pool is gone
    std::shared_ptr<std::atomic<std::uint64_t>> session_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace kelvo
