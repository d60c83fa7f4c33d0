#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace kelvo::test {

// A real HTTP/1.1 server for tests on 127.0.0.1, on a free port, answering on threads of
// its own. Routes are matched by method and exact path (the query is not part of it) and
// may be added at any time; "*" as the method matches them all; other requests get 404.
// Every request is recorded. The destructor stops the server and waits for its handlers.
//
//   LoopbackServer server;
//   server.route("GET", "/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   request.url = server.url("/hello?x=1");
//   ...  // run the client
//   EXPECT_EQ(server.requests().back().body, "");
//
// Handlers may hold their answer with server.wait(seconds) (a late head), which returns early
// when the server stops. A "Range" header reaches the handlers as sent; the server never
// answers it by itself (only stream routes honour it, see there).
//
// Creating a server makes the process ignore SIGPIPE: a client that hangs up mid-answer must
// not end the test program.
class LoopbackServer {
  public:
    using Handler = std::function<void(const httplib::Request& request, httplib::Response& res)>;

    struct Received {
        std::string method;
        std::string target;  // path and query as sent
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::optional<std::string> header(std::string_view name) const;  // any case
    };

    // On `host`, an address of this machine (the loopback address unless told).
    explicit LoopbackServer(std::string host = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://<host>:<port>" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery) const;

    void route(const std::string& method, const std::string& path, Handler handler);

    // Canned routes, for every method.
    // Answers `status` with "Location: location" and a short body.
    void redirect(const std::string& path, int status, const std::string& location);
    // Answers 200 with "<METHOD> <target>\n", one "name: value\n" line per request header
    // (lower-case names, sorted), an empty line, then the request body.
    void echo(const std::string& path);
    // Answers 200 with `bytes` bytes of patternByte(0..), with a Content-Length or chunked.
    // A "Range: bytes=N-" gets 206 with the bytes from N (and their pattern), or 416.
    void stream(const std::string& path, std::size_t bytes, bool chunked);
    // Declares "Content-Length: declared", sends `sent` (fewer) pattern bytes, then hangs up.
    void dropAfter(const std::string& path, std::size_t declared, std::size_t sent);

    // The byte at `offset` of every streamed body: it differs between neighbouring blocks,
    // so bytes lost, doubled or out of order show.
    static char patternByte(std::size_t offset);
    static std::string pattern(std::size_t offset, std::size_t size);

    // Bytes the stream routes have handed to their sockets so far.
    std::size_t streamedBytes() const { return streamedBytes_; }
    // Stream answers cut short because the client went away.
    std::size_t abandonedStreams() const { return abandonedStreams_; }

    // Within a handler: holds it for `seconds`. False when the server stopped meanwhile.
    bool wait(double seconds);
    std::vector<Received> requests() const;

  private:
    void dispatch(const httplib::Request& request, httplib::Response& res);
    bool write(httplib::DataSink& sink, std::size_t offset, std::size_t size);

    httplib::Server server_;
    std::string host_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<Received> requests_;

    std::atomic<std::size_t> streamedBytes_{0};
    std::atomic<std::size_t> abandonedStreams_{0};
};

}  // namespace kelvo::test
