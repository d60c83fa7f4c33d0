#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "service/CurlTransfer.h"
#include "service/HttpClient.h"

namespace kelvo {

// The asynchronous HttpClient: one network thread drives one libcurl multi handle (so
// connections are reused across requests) and posts every event to the run loop. Other
// threads only leave work in the inbox and wake the network thread; the destructor stops
// and joins it.
class CurlMulti : public HttpClient,
                  public CurlTransfer::Runner,
                  public std::enable_shared_from_this<CurlMulti> {
  public:
    CurlMulti();
    ~CurlMulti() override;
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    std::shared_ptr<HttpTask> start(HttpRequest request, HttpHandlers handlers) override;

    // CurlTransfer::Runner, any thread.
    void cancel(std::shared_ptr<CurlTransfer> transfer) override;
    void resume(std::shared_ptr<CurlTransfer> transfer) override;

  private:
    struct Inbox {
        std::vector<std::shared_ptr<CurlTransfer>> starts;
        std::vector<std::shared_ptr<CurlTransfer>> cancels;
        std::vector<std::shared_ptr<CurlTransfer>> resumes;
    };

    void send(std::vector<std::shared_ptr<CurlTransfer>> Inbox::*queue,
              std::shared_ptr<CurlTransfer> transfer);

    // The network thread's own functions.
    void run();
    void serve(Inbox& inbox);
    void open(const std::shared_ptr<CurlTransfer>& transfer);
    void close(const std::shared_ptr<CurlTransfer>& transfer);
    void collectDone();
    void closeAll();

    CURLM* multi_ = nullptr;
    std::mutex lock_;
    Inbox inbox_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> nextId_{1};
    std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> active_;  // network thread only
    std::thread thread_;
};

}  // namespace kelvo
