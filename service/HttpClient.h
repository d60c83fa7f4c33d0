#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Value.h"

namespace kelvo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A request body too large to hold: `size` bytes that the network thread asks for piece by
// piece, from the start again when a redirection repeats the body. `read` fills `length`
// bytes from `offset` and answers false when they cannot be had (the transfer then fails).
// It runs on the network thread, so it reads only what may be read from any thread.
struct HttpBodySource {
    int64_t size = 0;
    std::function<bool(int64_t offset, char* buffer, std::size_t length)> read;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    // Sent in place of `body` when set.
    std::shared_ptr<const HttpBodySource> bodySource;
    // No byte moved for this long ends the transfer with "The request timed out" (0: never).
    double timeoutSeconds = 300;
    // Above 0: no response head within this long ends it the same way (a deadline on the
    // head alone; a streamed body after it is not capped).
    double headTimeoutSeconds = 0;
    bool followRedirects = true;
    // perform() only: a body larger than this ends the request as a failure (0: no limit).
    std::size_t maxBodyBytes = 0;
    // What the operation needs back with its answer: "callBack" and the like.
    Json userInfo = Json::object();
};

struct HttpResponseHead {
    long status = 0;
    HttpHeaders headers;   // of the final response, in the order received
    std::string finalUrl;  // after redirections
    // Header names match regardless of case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
    int code = 0;             // libcurl's code
    std::string description;  // carries the phrases callers search for (see HttpFailures.cpp)
    std::string detail;       // libcurl's own words, for the log
};

// Takes a response body away from the run loop: the network thread hands it every chunk, in
// order, in place of onData. The bytes handed over count as held until `release` gives them
// back (from any thread); the transfer pauses while too many are held, so the sink's pace
// sets the transfer's and memory stays flat.
class HttpBodySink {
  public:
    using Release = std::function<void(std::size_t bytes)>;
    virtual ~HttpBodySink() = default;
    // Network thread; must not block.
    virtual void take(std::string chunk, Release release) = 0;
};

// Run on the run loop, in this order: onHead once (the final response's head), onData for
// each chunk as it arrives, then onFinish or onFailure. Any of them may be empty. With a
// sink, the chunks go to the sink instead of onData; onFinish and onFailure then come once
// the network thread has handed over the last chunk, not once the sink has dealt with it.
struct HttpHandlers {
    std::function<void(const HttpResponseHead&)> onHead;
    std::function<void(std::string chunk)> onData;
    std::function<void()> onFinish;
    std::function<void(const HttpFailure&)> onFailure;
    std::shared_ptr<HttpBodySink> sink;
};

// One transfer in flight. cancel() is for the run loop's thread: no handler of the
// transfer runs after it returns, and the connection is dropped. Cancelling a finished
// transfer does nothing. Letting go of the task does not cancel it: the client keeps a
// running transfer alive, and drops its handlers after its last event.
class HttpTask {
  public:
    virtual ~HttpTask() = default;
    virtual void cancel() = 0;
    virtual std::uint64_t id() const = 0;
    virtual const HttpRequest& request() const = 0;
};

// Every transfer runs on one network thread over libcurl's multi interface; events are
// posted to the run loop. No response cache exists. An HTTP status outside 200-299 is not
// a failure here: its head, body and finish arrive like any other.
class HttpClient {
  public:
    struct Result {
        std::optional<HttpResponseHead> head;
        std::string body;
        std::optional<HttpFailure> failure;
    };

    static HttpClient& shared();
    virtual ~HttpClient() = default;

    virtual std::shared_ptr<HttpTask> start(HttpRequest request, HttpHandlers handlers) = 0;

    // A blocking request for background threads; never touches the run loop.
    static Result perform(const HttpRequest& request);
};

}  // namespace kelvo
