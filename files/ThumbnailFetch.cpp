#include "files/ThumbnailFetch.h"

#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/IStyle.h"

namespace kelvo {

ThumbnailFetch& ThumbnailFetch::shared() {
    // never destroyed: workers may still be finishing a request when the process ends
    static ThumbnailFetch* instance = new ThumbnailFetch();
    return *instance;
}

ThumbnailFetch::ThumbnailFetch(int workers) {
    for (int i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThumbnailFetch::~ThumbnailFetch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

Json ThumbnailFetch::recordOfPath(const std::string& path) {
    return Json{{"name", Paths::lastComponent(path)},
                {"parent", Paths::deletingLastComponent(path)}};
}

void ThumbnailFetch::fetch(const Json& record, Done done) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back({record, std::move(done)});
    }
    wake_.notify_one();
}

void ThumbnailFetch::fetchPath(const std::string& path, Done done) {
    fetch(recordOfPath(path), std::move(done));
}

void ThumbnailFetch::clearPending() {
    std::lock_guard guard(lock_);
    jobs_.clear();
}

void ThumbnailFetch::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        auto picture = IStyle::getResize(job.record);
        if (picture && picture->size() > kMinPictureBytes) {
            RunLoop::main().post(
                [done = std::move(job.done), bytes = std::move(*picture)] { done(bytes); });
        }
    }
}

}  // namespace kelvo
