#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <curl/curl.h>

#include "service/CurlEasy.h"
#include "service/HttpClient.h"

namespace kelvo {

// One transfer of the network thread, and the HttpTask its caller holds. Events go to the
// run loop as tasks that keep the transfer alive; each checks, on the loop's thread, that the
// transfer was not cancelled just before its handler runs.
//
// Threads: handlers_ and done_ belong to the run loop's thread, easy_ to the network
// thread; the atomics are shared.
class CurlTransfer : public HttpTask, public std::enable_shared_from_this<CurlTransfer> {
  public:
    // What runs the transfer (the network thread's multi handle), asked from any thread.
    class Runner {
      public:
        virtual ~Runner() = default;
        // Removes the transfer's handle at the network thread's next turn.
        virtual void cancel(std::shared_ptr<CurlTransfer> transfer) = 0;
        // Unpauses a transfer paused for the run loop to catch up.
        virtual void resume(std::shared_ptr<CurlTransfer> transfer) = 0;
    };

    CurlTransfer(std::uint64_t id, HttpRequest request, HttpHandlers handlers,
                 std::weak_ptr<Runner> runner);

    // HttpTask, on the run loop's thread.
    void cancel() override;
    std::uint64_t id() const override { return id_; }
    const HttpRequest& request() const override { return request_; }

    bool cancelled() const { return cancelled_; }

    // Network thread: prepares the easy handle, or posts the failure and returns nullptr.
    CURL* open();
    // Network thread, after the handle left the multi handle: posts finish or failure.
    void finished(CURLcode code);
    // Network thread, after the handle left the multi handle: frees it.
    void close() { easy_.reset(); }
    // Network thread: lets a transfer paused for the loop to catch up go on.
    void resume();

  private:
    std::size_t chunk(const char* data, std::size_t size);
    // Any thread: bytes posted or handed to the sink have been dealt with.
    void released(std::size_t bytes);
    void postHead(HttpResponseHead head);
    void postFailure(HttpFailure failure);

    void deliverHead(const HttpResponseHead& head);
    void deliverData(std::string chunk);
    void deliverFinish();
    void deliverFailure(const HttpFailure& failure);

    const std::uint64_t id_;
    const HttpRequest request_;
    const std::weak_ptr<Runner> multi_;
    HttpHandlers handlers_;
    // the network thread's copy: handlers_ is the loop's, which drops it on cancel
    const std::shared_ptr<HttpBodySink> sink_;
    bool done_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> queuedBytes_{0};  // posted or handed over, not yet released
    std::atomic<bool> paused_{false};          // paused until the taker catches up
    std::unique_ptr<CurlEasy> easy_;
};

}  // namespace kelvo
