/*
 * Runs a fixed pool of worker threads over a locked queue of jobs: fetch queues a job stamped with
 * the current session number, and a worker resizes it through IStyle and posts the result to the
 * main run loop. The session counter is held by a shared pointer that each posted delivery also
 * captures, so a delivery can check it even after the pool is gone. endSession raises the counter
 * under the exclusive writing lock, and keep writes a picture only under the shared lock and only
 * while its job's session still matches.
 */
#include "files/ThumbnailFetch.h"

#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"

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
    auto kept = LocalStore::current().thumbnailFile(
        record.is_object() ? record.value("name", std::string()) : std::string());
    if (!kept) {
        return;  // no safe name, no picture
    }
    {
        std::lock_guard guard(lock_);
        // The session is read now, so a later endSession turns this job's writes and delivery into
        // no-ops.
        jobs_.push_back({record, std::move(*kept), session_->load(), std::move(done)});
    }
    wake_.notify_one();
}

void ThumbnailFetch::endSession() {
    std::deque<Job> dropped;
    {
        // Taking writing_ exclusively waits for any keep already writing; after the increment,
        // every keep with an older session skips its write.
        std::unique_lock writing(writing_);
        ++*session_;
        std::lock_guard guard(lock_);
        // The jobs are moved out under the lock, and their callbacks are destroyed only when
        // `dropped` goes out of scope.
        dropped.swap(jobs_);
    }
    // `dropped` and its callbacks end here, on the caller's (the loop's) thread
}

void ThumbnailFetch::keep(std::uint64_t session, const std::string& path,
                          const std::string& picture) {
    std::shared_lock writing(writing_);
    if (session_->load() == session) {
        IStyle::keepPicture(path, picture);
    }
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
            // Stopping wins over queued work; the destructor has already cleared jobs_.
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const std::uint64_t session = job.session;
        auto picture =
            IStyle::getResize(job.record, job.kept,
                              [this, session](const std::string& path, const std::string& bytes) {
                                  keep(session, path, bytes);
                              });
        // A picture of 10 bytes or fewer counts as none, and the callback is still posted without
        // it.
        if (!picture || picture->size() <= kMinPictureBytes) {
            picture.reset();
        }
        // the callback goes back to the loop either way: what it holds belongs there
        RunLoop::main().post([current = session_, session, done = std::move(job.done),
                              picture = std::move(picture)] {
            if (picture && current->load() == session) {
                done(*picture);
            }
        });
    }
}

}  // namespace kelvo
