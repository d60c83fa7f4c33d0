/*
 * Carries a download body from the network thread to the partial file through a queue under lock_.
 * take() and drain() queue chunks and drain marks, open() hands over the file, and
 * scheduleLocked() keeps at most one serve() posted to the writer. serve() appends batches in
 * segments, and written() has the hasher grow the MD5 from each segment before the chunks' bytes
 * are released. A drain mark or close() ends the sink, and handBack() returns the file to the loop
 * only once the hasher has caught up.
 */
#include "transfer/DownloadSink.h"

#include <span>
#include <utility>
#include <vector>

#include "app/RunLoop.h"
#include "transfer/DownloadWriter.h"

namespace kelvo {

namespace {

constexpr std::size_t kSegmentBytes = 1 << 20;

}  // namespace

DownloadSink::DownloadSink(Failed failed)
    : failed_(std::move(failed)),
      writer_(DownloadWriter::shared()),
      hasher_(DownloadWriter::hasher()) {}

void DownloadSink::take(std::string chunk, Release release) {
    std::size_t bytes = chunk.size();
    {
        std::lock_guard lock(lock_);
        if (!closed_) {
            pending_.push_back({std::move(chunk), std::move(release), {}});
            scheduleLocked();
            return;
        }
    }
    // A closed sink keeps nothing: the bytes are released at once, outside the lock.
    release(bytes);
}

void DownloadSink::open(std::unique_ptr<DownloadPartialFile> file, int64_t limit) {
    std::lock_guard lock(lock_);
    // A second open, or one after close, is ignored and `file` is dropped.
    if (closed_ || open_) {
        return;
    }
    // the writer touches file_ only once open_ is seen under the lock
    file_ = std::move(file);
    if (file_ && file_->hashing()) {
        // From here the hasher grows the digest through written(), so the writer only appends and
        // can go on with the next segment.
        file_->hashLater();
        md5_ = file_->digestState();
    }
    limit_ = limit;
    open_ = true;
    // Chunks taken before the head was accepted have been waiting; this schedules them.
    scheduleLocked();
}

void DownloadSink::drain(Drained drained) {
    std::lock_guard lock(lock_);
    if (closed_) {
        return;
    }
    pending_.push_back({{}, {}, std::move(drained)});
    scheduleLocked();
}

void DownloadSink::close() {
    // Set before waiting for writing_, so a serve() inside a batch stops writing at its next
    // segment instead of holding close() up for the whole batch.
    closing_ = true;
    std::deque<Item> dropped;
    {
        // writing_ before lock_, the order serve() takes them in; holding writing_ waits out the
        // segment under way.
        std::lock_guard writing(writing_);
        std::lock_guard lock(lock_);
        closed_ = true;
        dropped.swap(pending_);
    }
    for (Item& item : dropped) {
        if (item.release) {
            item.release(item.chunk.size());
        }
    }
}

void DownloadSink::scheduleLocked() {
    if (!open_ || scheduled_ || closed_ || pending_.empty()) {
        return;
    }
    // With the writer gone nothing is scheduled and scheduled_ stays false.
    if (auto writer = writer_.lock()) {
        scheduled_ = true;
        // The task holds a shared pointer, so the sink lives until serve() has run.
        writer->schedule([sink = shared_from_this()] { sink->serve(); });
    }
}

void DownloadSink::serve() {
    std::lock_guard writing(writing_);
    for (;;) {
        std::deque<Item> batch;
        {
            std::lock_guard lock(lock_);
            // scheduled_ is cleared under the same lock as the empty check, so a chunk taken just
            // after is scheduled anew.
            if (closed_ || pending_.empty()) {
                scheduled_ = false;
                return;
            }
            batch.swap(pending_);
        }
        // written through one open per segment; a segment ends at a drain mark or after
        // kSegmentBytes, where close() may cut the batch short and the transfer gets its
        // bytes back
        std::vector<std::string_view> segment;
        std::size_t segmentBytes = 0;
        std::size_t done = 0;
        auto flush = [&](std::size_t end) {
            // Once closing, the segment is not written but its items still pass through written(),
            // so their bytes are released.
            const std::size_t appended = closing_ ? 0 : write(segment);
            segment.clear();
            segmentBytes = 0;
            std::vector<Item> items;
            items.reserve(end - done);
            for (; done < end; ++done) {
                items.push_back(std::move(batch[done]));
            }
            written(std::move(items), appended);
        };
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Item& item = batch[i];
            if (item.drained) {
                flush(i);
                // Skips the mark itself; chunks after it in the batch are flushed with closing_
                // set and only released.
                ++done;
                handBack(std::move(item.drained));
                continue;
            }
            segment.push_back(item.chunk);
            segmentBytes += item.chunk.size();
            if (segmentBytes >= kSegmentBytes) {
                flush(i + 1);
            }
        }
        flush(batch.size());
    }
}

void DownloadSink::written(std::vector<Item> items, std::size_t written) {
    auto finish = [md5 = md5_, items = std::move(items), written]() mutable {
        // the chunks were appended whole and in order, the first `written` bytes of them
        std::size_t left = md5 ? written : 0;
        for (Item& item : items) {
            if (left < item.chunk.size()) {
                left = 0;
            } else if (!item.chunk.empty()) {
                md5->update(item.chunk);
                left -= item.chunk.size();
            }
            if (item.release) {
                item.release(item.chunk.size());
            }
        }
    };
    if (md5_ && written > 0) {
        // The release waits for the hashing, so a chunk's bytes stay held until its digest update
        // is done.
        afterHashing(std::move(finish));
    } else {
        finish();
    }
}

void DownloadSink::afterHashing(std::function<void()> job) {
    if (auto hasher = hasher_.lock()) {
        hasher->schedule(std::move(job));
    } else {
        job();  // the process is ending: hashed here, in order all the same
    }
}

void DownloadSink::handBack(Drained drained) {
    closing_ = true;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    // a task is copyable: the file travels in a shared holder
    auto file = std::make_shared<std::unique_ptr<DownloadPartialFile>>(std::move(file_));
    auto post = [drained = std::move(drained), file]() mutable {
        RunLoop::main().post([drained = std::move(drained), file] { drained(std::move(*file)); });
    };
    // the file's digest is whole once the hasher has taken what was written before
    if (md5_) {
        afterHashing(std::move(post));
    } else {
        post();
    }
}

std::size_t DownloadSink::write(const std::vector<std::string_view>& chunks) {
    if (broken_ || !file_ || chunks.empty()) {
        return 0;
    }
    // a partial file that has the record's size takes no more
    int64_t size = file_->size();
    std::size_t taken = 0;
    // A chunk is taken whole even when it crosses the limit: at size 900, limit 1000 and chunks of
    // 80, 80, 80, two are taken and the file grows to 1060.
    while (taken < chunks.size() && size < limit_) {
        size += static_cast<int64_t>(chunks[taken++].size());
    }
    if (taken == 0) {
        return 0;
    }
    const int64_t before = file_->size();
    auto result = file_->append(std::span<const std::string_view>(chunks.data(), taken));
    if (result == DownloadPartialFile::Append::Failed) {
        // broken_ stops every later write; the loop gets a copy of the message.
        broken_ = true;
        if (failed_) {
            RunLoop::main().post([failed = failed_, error = file_->error()] { failed(error); });
        }
    }
    // Counts what append() kept, which after a failed write is the chunks before the failed one.
    return static_cast<std::size_t>(file_->size() - before);
}

}  // namespace kelvo
