#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "service/HttpClient.h"

namespace kelvo {

// One libcurl easy handle set up for an HttpRequest: method, headers, body, redirections,
// time-outs, and the reading of the final response head. The network thread makes one per
// transfer and HttpClient::perform one per call. Used by one thread at a time.
class CurlEasy {
  public:
    using HeadSink = std::function<void(HttpResponseHead head)>;
    // Returns `size` when the bytes are taken, or CURL_WRITEFUNC_PAUSE to leave them with
    // libcurl, which hands them over again once the transfer is unpaused.
    using DataSink = std::function<std::size_t(const char* data, std::size_t size)>;

    // libcurl's global set-up, done once before the first handle of the process.
    static void initGlobal();

    // `request` must outlive the object; its body is sent from where it lies.
    CurlEasy(const HttpRequest& request, HeadSink onHead, DataSink onData);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // Set when the request could not even be prepared (bad header text, no handle); the
    // handle must then not be run.
    const std::optional<HttpFailure>& setupFailure() const { return setupFailure_; }
    CURL* handle() const { return easy_; }

    // A transfer paused by its owner is not idle: the idle time-out is not counted then.
    void setPaused(bool paused);
    bool headDelivered() const { return headDelivered_; }
    // Called once the transfer ended with CURLE_OK: hands over the head from libcurl's own
    // record if no header block was seen. Then the failure for a code, if it is one.
    void completeHead();
    HttpFailure failure(CURLcode code) const;

  private:
    using Clock = std::chrono::steady_clock;
    enum class Abort { none, headDeadline, idle, redirect };

    void configure();
    void configureMethod();
    void configureHeaders();
    void configureTimeouts();
    // False ends the transfer (a redirection that is not to be followed).
    bool headerLine(std::string_view line);
    bool headEnded();
    // Whether the request carries the session, a signature or a password.
    bool carriesSecrets() const;
    // Whether a redirection from the request's address to `location` keeps its origin and
    // does not weaken its scheme.
    bool mayFollow(const std::string& location) const;
    void deliverHead();
    int progress(curl_off_t moved);
    void touched() { lastMove_ = Clock::now(); }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);

    const HttpRequest& request_;
    HeadSink onHead_;
    DataSink onData_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
    std::optional<HttpFailure> setupFailure_;

    HttpResponseHead head_;  // the header block being read
    bool sawLocation_ = false;
    std::string location_;  // of the header block being read
    int redirects_ = 0;
    bool headDelivered_ = false;

    Abort abort_ = Abort::none;
    std::optional<Clock::time_point> headDeadline_;
    Clock::time_point lastMove_;
    curl_off_t moved_ = 0;
    int64_t sent_ = 0;  // of the body source
    bool paused_ = false;
};

}  // namespace kelvo
