/*
 * Serves test HTTP on a loopback port through httplib. Every method and path goes to dispatch,
 * which records the request and then runs the handler registered for the exact method and path,
 * falling back to "*", or answers 404. Canned routes build on route: redirects, echoes, and
 * pattern-byte streams that honour "Range: bytes=N-", count handed-over and abandoned streams, and
 * may hang up early. One mutex guards the routes, the request log and the stopping flag. The
 * destructor raises that flag, wakes handlers held in wait, stops httplib and joins the listening
 * thread.
 */
#include "support/LoopbackServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace kelvo::test {

namespace {

// This is the largest piece handed to a sink per write, so big streams go out in several calls and
// a stop or hang-up is seen between them.
constexpr std::size_t kStreamBlock = 64 * 1024;
// Enough threads for the many-transfers tests; idle kept-alive connections hold one each.
constexpr std::size_t kServerThreads = 64;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// httplib files the peer's address under made-up header names; they never went on the wire.
bool isWireHeader(const std::string& name) {
    return name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
           name != "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> LoopbackServer::Received::header(std::string_view name) const {
    std::string wanted = lower(std::string(name));
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return std::nullopt;
}

LoopbackServer::LoopbackServer(std::string host) : host_(std::move(host)) {
    std::signal(SIGPIPE, SIG_IGN);
    server_.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // short, so that stopping does not wait long for connections the client keeps open
    server_.set_keep_alive_timeout(1);
    server_.set_write_timeout(10, 0);
    server_.set_payload_max_length(std::size_t{1} << 30);
    auto handler = [this](const httplib::Request& request, httplib::Response& res) {
        dispatch(request, res);
    };
    // Every listed method matches any path, so all routing happens in dispatch, by exact path.
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Patch(".*", handler);
    server_.Delete(".*", handler);
    server_.Options(".*", handler);
    // bind_to_any_port picks a free port and returns it, or a non-positive value when binding
    // failed.
    port_ = server_.bind_to_any_port(host_);
    if (port_ <= 0) {
        std::abort();  // no loopback port: nothing a test could do
    }
    // Binding before the thread starts means port_, and so url(), are ready as soon as the
    // constructor returns.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs
    while (!server_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    {
        // stopping_ is set under the lock so wait()'s predicate cannot miss it. write() then
        // refuses further blocks, which ends open streams before stop() and join.
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const {
    return "http://" + host_ + ":" + std::to_string(port_) + std::string(pathAndQuery);
}

void LoopbackServer::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(lock_);
    routes_[{method, path}] = std::move(handler);
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& res) {
    // without ranges httplib leaves the answer as the handler made it (no slicing, no 416)
    const_cast<httplib::Request&>(request).ranges.clear();
    Received received{request.method, request.target, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) {
        if (isWireHeader(name)) {
            received.headers.emplace_back(name, value);
        }
    }
    // The request is logged before the lookup, so requests answered 404 still appear in
    // requests(). The handler is copied out and run after the lock is released, because handlers
    // may call wait(), route() or requests(), which take the same non-recursive mutex.
    Handler handler;
    {
        std::lock_guard lock(lock_);
        requests_.push_back(std::move(received));
        auto found = routes_.find({request.method, request.path});
        if (found == routes_.end()) {
            found = routes_.find({"*", request.path});
        }
        if (found != routes_.end()) {
            handler = found->second;
        }
    }
    if (!handler) {
        res.status = 404;
        res.set_content("no route", "text/plain");
        return;
    }
    handler(request, res);
}

void LoopbackServer::redirect(const std::string& path, int status, const std::string& location) {
    route("*", path, [status, location](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
        res.set_content("moved", "text/plain");
    });
}

void LoopbackServer::echo(const std::string& path) {
    route("*", path, [](const httplib::Request& request, httplib::Response& res) {
        std::vector<std::string> lines;
        for (const auto& [name, value] : request.headers) {
            if (isWireHeader(name)) {
                lines.push_back(lower(name) + ": " + value + "\n");
            }
        }
        std::sort(lines.begin(), lines.end());
        std::string text = request.method + " " + request.target + "\n";
        for (const auto& line : lines) {
            text += line;
        }
        res.set_content(text + "\n" + request.body, "text/plain");
    });
}

char LoopbackServer::patternByte(std::size_t offset) {
    // Mixes offset*7 with terms that change every 1 KiB and every 1 MiB. For example, offset 1023
    // gives 7161 & 0xff = 249, and offset 1024 gives (7168 + 13) & 0xff = 13.
    return static_cast<char>((offset * 7 + (offset >> 10) * 13 + (offset >> 20) * 101) & 0xff);
}

std::string LoopbackServer::pattern(std::size_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = patternByte(offset + i);
    }
    return bytes;
}

bool LoopbackServer::write(httplib::DataSink& sink, std::size_t offset, std::size_t size) {
    {
        std::lock_guard lock(lock_);
        if (stopping_) {
            return false;
        }
    }
    std::string bytes = pattern(offset, size);
    if (!sink.write(bytes.data(), bytes.size())) {
        // A failed sink write means the client hung up; the stream counts as abandoned and ends.
        ++abandonedStreams_;
        return false;
    }
    streamedBytes_ += size;
    return true;
}

void LoopbackServer::stream(const std::string& path, std::size_t bytes, bool chunked) {
    route("*", path,
          [this, bytes, chunked](const httplib::Request& request, httplib::Response& res) {
              std::size_t first = 0;
              std::string range = request.get_header_value("Range");
              // Only the "bytes=N-" form is read. strtoull takes the leading digits of N and
              // ignores any end of range, so the answer always runs to the last byte.
              if (range.rfind("bytes=", 0) == 0) {
                  first = std::strtoull(range.c_str() + 6, nullptr, 10);
                  if (first >= bytes) {
                      res.status = 416;
                      res.set_header("Content-Range", "bytes */" + std::to_string(bytes));
                      return;
                  }
                  res.status = 206;
                  res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                      std::to_string(bytes - 1) + "/" +
                                                      std::to_string(bytes));
              }
              if (chunked) {
                  res.set_chunked_content_provider(
                      "application/octet-stream",
                      [this, first, bytes](std::size_t offset, httplib::DataSink& sink) {
                          // Here offset counts the bytes already sent in this answer, so the
                          // pattern position is first + offset. Each chunk is at most
                          // kStreamBlock, and the stream closes when it reaches bytes.
                          if (first + offset >= bytes) {
                              sink.done();
                              return true;
                          }
                          return write(sink, first + offset,
                                       std::min(kStreamBlock, bytes - first - offset));
                      });
                  return;
              }
              // With a Content-Length of bytes - first, httplib asks for the remaining length at
              // each offset; each call writes at most one block, and httplib calls again for the
              // rest.
              res.set_content_provider(
                  bytes - first, "application/octet-stream",
                  [this, first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                      return write(sink, first + offset, std::min(kStreamBlock, length));
                  });
          });
}

void LoopbackServer::dropAfter(const std::string& path, std::size_t declared, std::size_t sent) {
    route("*", path, [this, declared, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            declared, "application/octet-stream",
            [this, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // For example, with declared 1000 and sent 600, blocks cover offsets 0 to 599. The
                // next call fails, and the client gets 600 of the 1000 bytes promised.
                if (offset >= sent) {
                    return false;  // hang up with the rest of the declared length missing
                }
                return write(sink, offset, std::min({kStreamBlock, length, sent - offset}));
            });
    });
}

bool LoopbackServer::wait(double seconds) {
    std::unique_lock lock(lock_);
    // wait_for with a predicate returns true once stopping_ is set, so the negation reports
    // whether the full time passed with the server still running.
    return !stopped_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return stopping_; });
}

std::vector<LoopbackServer::Received> LoopbackServer::requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

}  // namespace kelvo::test
