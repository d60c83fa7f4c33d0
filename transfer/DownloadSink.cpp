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
    : failed_(std::move(failed)), writer_(DownloadWriter::shared()) {}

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
    release(bytes);
}

void DownloadSink::open(std::unique_ptr<DownloadPartialFile> file, int64_t limit) {
    std::lock_guard lock(lock_);
    if (closed_ || open_) {
        return;
    }
    // the writer touches file_ only once open_ is seen under the lock
    file_ = std::move(file);
    limit_ = limit;
    open_ = true;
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
    closing_ = true;
    std::deque<Item> dropped;
    {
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
    if (auto writer = writer_.lock()) {
        scheduled_ = true;
        writer->schedule([sink = shared_from_this()] { sink->serve(); });
    }
}

void DownloadSink::serve() {
    std::lock_guard writing(writing_);
    for (;;) {
        std::deque<Item> batch;
        {
            std::lock_guard lock(lock_);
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
        std::size_t released = 0;
        auto flush = [&](std::size_t end) {
            if (!closing_) {
                write(segment);
            }
            segment.clear();
            segmentBytes = 0;
            for (; released < end; ++released) {
                if (batch[released].release) {
                    batch[released].release(batch[released].chunk.size());
                }
            }
        };
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Item& item = batch[i];
            if (item.drained) {
                flush(i);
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

void DownloadSink::handBack(Drained drained) {
    closing_ = true;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
    }
    // a task is copyable: the file travels in a shared holder
    auto file = std::make_shared<std::unique_ptr<DownloadPartialFile>>(std::move(file_));
    RunLoop::main().post([drained = std::move(drained), file] { drained(std::move(*file)); });
}

void DownloadSink::write(const std::vector<std::string_view>& chunks) {
    if (broken_ || !file_ || chunks.empty()) {
        return;
    }
    // a partial file that has the record's size takes no more
    int64_t size = file_->size();
    std::size_t taken = 0;
    while (taken < chunks.size() && size < limit_) {
        size += static_cast<int64_t>(chunks[taken++].size());
    }
    if (taken == 0) {
        return;
    }
    auto result = file_->append(std::span<const std::string_view>(chunks.data(), taken));
    if (result == DownloadPartialFile::Append::Failed) {
        broken_ = true;
        if (failed_) {
            RunLoop::main().post([failed = failed_, error = file_->error()] { failed(error); });
        }
    }
}

}  // namespace kelvo
