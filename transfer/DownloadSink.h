#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/HttpClient.h"
#include "transfer/DownloadPartialFile.h"

namespace kelvo {

class DownloadWriter;

// The body of one download on its way to the partial file, away from the run loop. The
// network thread hands over each chunk; the download writer appends them to the partial
// file, in the order they came, and hands the chunks written to the hasher, which grows the
// file's MD5 from them while the writer goes on with the next. Until the loop has judged the
// response head and opened the sink, chunks wait here: nothing reaches the file before the head has
// been accepted. Waiting bytes are held against the transfer, which pauses while too many
// wait, so a slow disk slows the transfer instead of filling memory.
//
// A chunk's bytes are held against the transfer until they are written and hashed.
//
// Threads: take() is the network thread's, serve() the writer's, the rest the loop's. The
// loop hears of a failed write and of the end of a drain through tasks posted to it.
class DownloadSink : public HttpBodySink, public std::enable_shared_from_this<DownloadSink> {
  public:
    // A chunk could not be written; nothing more is written. Runs on the loop.
    using Failed = std::function<void(const std::string& error)>;
    // The partial file handed back once everything before the drain was written.
    using Drained = std::function<void(std::unique_ptr<DownloadPartialFile> file)>;

    explicit DownloadSink(Failed failed);

    void take(std::string chunk, Release release) override;

    // From now on chunks go into `file`, but none once it holds `limit` bytes.
    void open(std::unique_ptr<DownloadPartialFile> file, int64_t limit);
    // Once the chunks taken before it are written, `drained` runs on the loop with the file.
    // The sink is closed then.
    void drain(Drained drained);
    // Nothing is written once this returns (a chunk being written is waited for); what waits
    // is let go, and later chunks are let go as they come.
    void close();

    // The writer's: writes what waits, in order.
    void serve();

  private:
    struct Item {
        std::string chunk;
        Release release;
        Drained drained;  // set: the drain mark, not a chunk
    };

    // Asks the writer to serve the sink, once; with lock_ held.
    void scheduleLocked();
    // The writer's: chunks in order; sets broken_ and tells the loop when a write fails.
    // Returns how many bytes were appended (the first chunks, whole).
    std::size_t write(const std::vector<std::string_view>& chunks);
    // The writer's: the items of a segment after it was written, `written` bytes of them
    // appended. Their bytes are hashed, on the hasher, and given back to the transfer.
    void written(std::vector<Item> items, std::size_t written);
    // Runs `job` after the hasher has taken every segment handed to it before.
    void afterHashing(std::function<void()> job);
    // The writer's: closes the sink and gives the file back to the loop.
    void handBack(Drained drained);

    const Failed failed_;
    const std::weak_ptr<DownloadWriter> writer_;
    const std::weak_ptr<DownloadWriter> hasher_;

    std::mutex lock_;  // the fields below, up to file_
    std::deque<Item> pending_;
    bool open_ = false;
    bool scheduled_ = false;
    bool closed_ = false;
    std::atomic<bool> closing_{false};  // read between chunks of a batch

    // held while the writer writes, so that close() can wait for the chunk under way
    std::mutex writing_;
    // the writer's while the sink is open
    std::unique_ptr<DownloadPartialFile> file_;
    std::shared_ptr<Md5> md5_;  // the file's digest, grown by the hasher
    int64_t limit_ = 0;
    bool broken_ = false;  // a write failed
};

}  // namespace kelvo
