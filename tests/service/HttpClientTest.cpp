/*
 * Exercises the asynchronous HttpClient::shared().start path, whose handlers run on the main run
 * loop. Each test sets up LoopbackServer routes, starts transfers and records the handler calls in
 * a Recording; transfer() serves the loop until the recording has ended. The cases cover exact
 * delivery of requests, the head/data/finish order, redirections with method rewriting and secrets
 * bound to their origin, error statuses as answers, failure texts, refusal of injected headers and
 * time-outs. They also cover Range, cancellation at several moments, many concurrent transfers,
 * and pausing when the loop is slow to take chunks.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/RunLoop.h"
#include "service/HttpClient.h"
#include "support/HttpRequests.h"
#include "support/LoopbackServer.h"

namespace kelvo {
namespace {

using test::LoopbackServer;

constexpr double kPatience = 30;  // seconds a test waits for the client before failing

// What a transfer's handlers saw: the order of events ("data" once per run of chunks), the
// head, the body and how it ended.
struct Recording {
    // "data" is recorded once per unbroken run of chunks, so a head, three chunks and a finish
    // record as head, data, finish.
    std::vector<std::string> events;
    std::optional<HttpResponseHead> head;
    std::string body;
    std::size_t chunks = 0;
    std::optional<HttpFailure> failure;
    // The transfer has ended once the last event is finish or failure; an empty list, or one whose
    // last event is head or data, is still in progress.
    bool ended() const {
        return !events.empty() && events.back() != "head" && events.back() != "data";
    }

    // Every handler captures this as a raw pointer, so the Recording must outlive each call the
    // client makes.
    HttpHandlers handlers() {
        HttpHandlers handlers;
        handlers.onHead = [this](const HttpResponseHead& received) {
            events.push_back("head");
            head = received;
        };
        handlers.onData = [this](std::string chunk) {
            if (events.empty() || events.back() != "data") {
                events.push_back("data");
            }
            ++chunks;
            body += chunk;
        };
        handlers.onFinish = [this] { events.push_back("finish"); };
        handlers.onFailure = [this](const HttpFailure& received) {
            events.push_back("failure");
            failure = received;
        };
        return handlers;
    }
};

using Events = std::vector<std::string>;

// Serves the main loop for up to kPatience seconds until the transfer ends. A time-out fails the
// test but still returns the partial recording. The task is held only for the wait and is released
// on return.
std::shared_ptr<Recording> transfer(HttpRequest request) {
    auto recording = std::make_shared<Recording>();
    auto task = HttpClient::shared().start(std::move(request), recording->handlers());
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return recording->ended(); }, kPatience));
    return recording;
}

using test::requestFor;

TEST(HttpClient, RequestReachesServerExactly) {
    struct Case {
        const char* name;
        const char* method;
        std::string body;
        HttpHeaders headers;
    };
    // The cases include a 2 MiB body and a POST with no body at all.
    const Case cases[] = {
        {"get with headers", "GET", "", {{"DI", "device-1"}, {"token", "abc"}, {"cname", "c"}}},
        {"post with body", "POST", "a=1&b=2", {{"Content-Type", "text/plain"}}},
        {"post without body", "POST", "", {{"Range", "bytes=400-"}}},
        {"post with a large body",
         "POST",
         std::string(2 * 1024 * 1024, 'x'),
         {{"Content-Type", "application/octet-stream"}}},
        {"put with body", "PUT", "{\"k\":1}", {{"Content-Type", "application/json"}}},
    };
    LoopbackServer server;
    server.echo("/echo");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The query keeps its encoded slash %2F, and the server must see the target byte for byte.
        HttpRequest request = requestFor(server.url("/echo?x=1&y=%2F"), c.method);
        request.body = c.body;
        request.headers = c.headers;
        auto recording = transfer(request);
        EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
        auto received = server.requests().back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.target, "/echo?x=1&y=%2F");
        // Compared with == so that a mismatch in the 2 MiB body prints only a byte count.
        EXPECT_TRUE(received.body == c.body) << received.body.size() << " bytes received";
        for (const auto& [name, value] : c.headers) {
            EXPECT_EQ(received.header(name), value) << name;
        }
        // Checked for every case, including the large POST, where libcurl by default would add
        // Expect: 100-continue.
        EXPECT_EQ(received.header("Expect"), std::nullopt);
        if (std::string(c.method) != "GET") {
            // Non-GET requests carry an exact Content-Length, which is 0 for the POST without a
            // body.
            EXPECT_EQ(received.header("Content-Length"), std::to_string(c.body.size()));
        }
    }
}

TEST(HttpClient, HeadThenChunksThenFinishInOrder) {
    const bool chunkedCases[] = {false, true};
    LoopbackServer server;
    for (bool chunked : chunkedCases) {
        SCOPED_TRACE(chunked ? "chunked" : "content length");
        // Three MiB plus 17 bytes, so the body needs several chunks and ends on an odd size.
        constexpr std::size_t kBytes = 3 * 1024 * 1024 + 17;
        server.stream("/body", kBytes, chunked);
        auto recording = transfer(requestFor(server.url("/body"), "POST"));
        EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
        ASSERT_TRUE(recording->head);
        EXPECT_EQ(recording->head->status, 200);
        EXPECT_EQ(recording->head->header("content-type"), "application/octet-stream");
        EXPECT_EQ(recording->head->finalUrl, server.url("/body"));
        // Several onData calls, even though events records a single "data".
        EXPECT_GT(recording->chunks, 1u);
        EXPECT_TRUE(recording->body == LoopbackServer::pattern(0, kBytes));
    }
}

// 301, 302 and 303 turn a POST into a GET without body; 307 and 308 keep both.
TEST(HttpClient, RedirectionsFollowedToFinalAddress) {
    struct Case {
        int status;
        const char* finalMethod;
        const char* finalBody;
    };
    const Case cases[] = {{301, "GET", ""},
                          {302, "GET", ""},
                          {303, "GET", ""},
                          {307, "POST", "payload"},
                          {308, "POST", "payload"}};
    LoopbackServer server;
    // The "*" method lets both the rewritten GET and the kept POST reach /final.
    server.route("*", "/final", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Final", "yes");
        res.set_content("arrived", "text/plain");
    });
    server.redirect("/second", 302, "/final");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Registering /first again for each case replaces its status; the target is an absolute
        // URL.
        server.redirect("/first", c.status, server.url("/final"));
        HttpRequest request = requestFor(server.url("/first"), "POST");
        request.body = "payload";
        auto recording = transfer(request);
        EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
        ASSERT_TRUE(recording->head);
        EXPECT_EQ(recording->head->status, 200);
        EXPECT_EQ(recording->head->finalUrl, server.url("/final"));
        EXPECT_EQ(recording->head->header("X-Final"), "yes");
        EXPECT_EQ(recording->head->header("Location"), std::nullopt);  // the final head only
        EXPECT_EQ(recording->body, "arrived");
        EXPECT_EQ(server.requests().back().method, c.finalMethod);
        EXPECT_EQ(server.requests().back().body, c.finalBody);
    }
    // After the loop, /first answers 301 towards the relative /second, which answers 302 towards
    // /final.
    SCOPED_TRACE("two redirections, the second relative");
    server.redirect("/first", 301, "/second");
    auto recording = transfer(requestFor(server.url("/first")));
    ASSERT_TRUE(recording->head);
    EXPECT_EQ(recording->head->finalUrl, server.url("/final"));
}

TEST(HttpClient, SecretsFollowARedirectionOnlyWithinTheirOrigin) {
    LoopbackServer home;
    LoopbackServer elsewhere;  // another port: another origin
    home.echo("/final");
    elsewhere.echo("/final");
    // /away points at another origin with an absolute URL; /near stays on the same server with a
    // relative one.
    home.redirect("/away", 302, elsewhere.url("/final"));
    home.redirect("/near", 302, "/final");
    // A token header, a Digest Authorization header or mox_sid and mox_key in the query count as
    // secrets and stop a cross-origin redirection. A plain DI header does not.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* query;
        const char* path;
        bool followed;
    } cases[] = {
        {"the session's token, away", {{"token", "session-1"}}, "", "/away", false},
        {"a Digest answer, away", {{"Authorization", "Digest response=\"x\""}}, "", "/away", false},
        {"a signed call, away", {}, "?mox_sid=s&mox_key=K", "/away", false},
        {"the session's token, same origin", {{"token", "session-1"}}, "", "/near", true},
        {"nothing secret, away", {{"DI", "kelvo-tablet"}}, "", "/away", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting beforehand lets each case prove the other server received nothing from it.
        const std::size_t before = elsewhere.requests().size();
        HttpRequest request = requestFor(home.url(std::string(c.path) + c.query));
        request.headers = c.headers;
        auto recording = transfer(request);
        if (c.followed) {
            EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
            continue;
        }
        EXPECT_EQ(recording->events, Events{"failure"});
        ASSERT_TRUE(recording->failure);
        // The failure's detail names the destination that was refused.
        EXPECT_NE(recording->failure->detail.find(elsewhere.url("/final")), std::string::npos)
            << recording->failure->detail;
        EXPECT_EQ(elsewhere.requests().size(), before) << "the other server heard nothing";
    }
}

TEST(HttpClient, RedirectionNotFollowedWhenSwitchedOff) {
    LoopbackServer server;
    server.redirect("/first", 302, "/final");
    HttpRequest request = requestFor(server.url("/first"));
    // With following switched off, the 302 itself is the answer: finalUrl stays /first and the
    // server sees a single request.
    request.followRedirects = false;
    auto recording = transfer(request);
    EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
    ASSERT_TRUE(recording->head);
    EXPECT_EQ(recording->head->status, 302);
    EXPECT_EQ(recording->head->header("location"), "/final");
    EXPECT_EQ(recording->head->finalUrl, server.url("/first"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, ErrorStatusIsDeliveredNotFailed) {
    // A 201 and several error codes all reach onHead and onData like any answer.
    const int statuses[] = {201, 404, 416, 500, 503};
    LoopbackServer server;
    for (int status : statuses) {
        SCOPED_TRACE(status);
        server.route("GET", "/status", [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("{\"error\":\"x\"}", "application/json");
        });
        auto recording = transfer(requestFor(server.url("/status")));
        EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
        ASSERT_TRUE(recording->head);
        EXPECT_EQ(recording->head->status, status);
        EXPECT_EQ(recording->body, "{\"error\":\"x\"}");
    }
}

TEST(HttpClient, EmptyBodyGivesHeadThenFinish) {
    LoopbackServer server;
    server.route("POST", "/empty",
                 [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    auto recording = transfer(requestFor(server.url("/empty"), "POST"));
    EXPECT_EQ(recording->events, (Events{"head", "finish"}));
    ASSERT_TRUE(recording->head);
    EXPECT_EQ(recording->head->status, 204);
}

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
  public:
    // The address is zeroed, so sin_port is 0 and bind lets the system pick a free loopback port;
    // getsockname reads the chosen port back. Because listen is never called, connections to it
    // are refused.
    RefusingPort() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    int socket_ = -1;
    int port_ = 0;
};

TEST(HttpClient, FailuresCarryTheTextsCallersSearchFor) {
    struct Case {
        const char* name;
        std::string url;
        Events events;
        const char* phrase;
    };
    LoopbackServer server;
    RefusingPort refusing;
    server.dropAfter("/dropped", 4 * 1024 * 1024, 300 * 1024);
    // A redirection to the file scheme must fail as unsupported rather than read a local file.
    server.redirect("/to-file", 302, "file:///etc/hostname");
    // Only the mid-body drop delivers a head and data before its failure; every other case fails
    // before any head arrives.
    const Case cases[] = {
        {"refused", refusing.url("/"), {"failure"}, "Could not connect to the server"},
        {"dropped mid-body",
         server.url("/dropped"),
         {"head", "data", "failure"},
         "The network connection was lost"},
        {"no host", "http://", {"failure"}, "bad URL"},
        {"empty", "", {"failure"}, "bad URL"},
        {"unsupported scheme", "gopher://127.0.0.1:1/", {"failure"}, "unsupported URL"},
        {"local file", "file:///etc/hostname", {"failure"}, "unsupported URL"},
        {"redirection to a local file", server.url("/to-file"), {"failure"}, "unsupported URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = transfer(requestFor(c.url));
        EXPECT_EQ(recording->events, c.events);
        ASSERT_TRUE(recording->failure);
        EXPECT_NE(recording->failure->description.find(c.phrase), std::string::npos)
            << recording->failure->description;
        // Each failure carries a curl code other than CURLE_OK.
        EXPECT_NE(recording->failure->code, 0);
    }
}

TEST(HttpClient, HeaderWithLineBreakIsRefusedBeforeSending) {
    LoopbackServer server;
    server.echo("/echo");
    HttpRequest request = requestFor(server.url("/echo"));
    // A CR LF inside a value would start a new header line, so the client must refuse before
    // connecting and the server logs nothing.
    request.headers = {{"token", "abc\r\nX-Injected: 1"}};
    auto recording = transfer(request);
    EXPECT_EQ(recording->events, (Events{"failure"}));
    EXPECT_TRUE(server.requests().empty());
}

// The head deadline and the idle time-out: a late head or a stalled body ends the transfer
// as timed out; a body that keeps moving is never capped.
TEST(HttpClient, TimeoutsEndStalledTransfersOnly) {
    struct Case {
        const char* name;
        const char* path;
        double timeoutSeconds;
        double headTimeoutSeconds;
        Events events;
    };
    // The first case relies on the 0.5 s head deadline, since the idle limit is 300 s, and the
    // second on the 1 s idle limit alone. In the stalled case, 5 bytes are followed by 20 s of
    // silence. In the slow case, six single bytes arrive 0.3 s apart, about 1.8 s in all; no gap
    // reaches the 2 s idle limit, so the transfer finishes.
    const Case cases[] = {
        {"late head, head deadline", "/late", 300, 0.5, {"failure"}},
        {"late head, idle", "/late", 1, 0, {"failure"}},
        {"stalled body", "/stalled", 1, 0, {"head", "data", "failure"}},
        {"slow body after the head", "/slow", 2, 0.5, {"head", "data", "finish"}},
    };
    LoopbackServer server;
    server.route("GET", "/late", [&server](const httplib::Request&, httplib::Response& res) {
        server.wait(20);
        res.set_content("late", "text/plain");
    });
    server.route("GET", "/stalled", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain",
                                         [&server](std::size_t offset, httplib::DataSink& sink) {
                                             // After the first chunk the provider goes silent for
                                             // 20 s and then ends the stream, so the 1 s idle
                                             // limit fires first.
                                             if (offset > 0) {
                                                 server.wait(20);
                                                 return false;
                                             }
                                             return sink.write("first", 5);
                                         });
    });
    server.route("GET", "/slow", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain",
                                         [&server](std::size_t offset, httplib::DataSink& sink) {
                                             // The stream ends once six bytes have been written.
                                             if (offset >= 6) {
                                                 sink.done();
                                                 return true;
                                             }
                                             server.wait(0.3);
                                             return sink.write("x", 1);
                                         });
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = requestFor(server.url(c.path));
        request.timeoutSeconds = c.timeoutSeconds;
        request.headTimeoutSeconds = c.headTimeoutSeconds;
        auto recording = transfer(request);
        EXPECT_EQ(recording->events, c.events);
        // A timed-out failure carries both searchable texts.
        if (recording->failure) {
            EXPECT_NE(recording->failure->description.find("The request timed out"),
                      std::string::npos);
            EXPECT_NE(recording->failure->description.find("timeout"), std::string::npos);
        }
    }
}

TEST(HttpClient, PostWithRangeResumesFromOffset) {
    constexpr std::size_t kBytes = 1000;
    LoopbackServer server;
    server.stream("/file", kBytes, false);
    HttpRequest request = requestFor(server.url("/file"), "POST");
    // Range on a POST: the expected answer is 206 with bytes 400-999/1000, and the body is the
    // pattern from offset 400 for 600 bytes.
    request.headers = {{"Range", "bytes=400-"}};
    auto recording = transfer(request);
    ASSERT_TRUE(recording->head);
    EXPECT_EQ(recording->head->status, 206);
    EXPECT_EQ(recording->head->header("Content-Range"), "bytes 400-999/1000");
    EXPECT_TRUE(recording->body == LoopbackServer::pattern(400, kBytes - 400));
}

// Waits on the test's thread without serving the run loop, so that events pile up there.
void holdLoop(const std::function<bool()>& until, double seconds) {
    // Polls every 10 ms and returns quietly at the deadline even if the condition never held.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!until() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void serveLoopFor(double seconds) {
    // The predicate never holds, so the loop is served for the full time.
    RunLoop::main().runUntil([] { return false; }, seconds);
}

TEST(HttpClient, CancelledTransferRunsNoHandler) {
    enum class When { atOnce, withEventsQueued };
    const When cases[] = {When::atOnce, When::withEventsQueued};
    LoopbackServer server;
    server.stream("/small", 10 * 1024, false);
    for (When when : cases) {
        SCOPED_TRACE(when == When::atOnce ? "at once" : "with events queued");
        auto recording = std::make_shared<Recording>();
        // alive is captured only by the replaced onFinish, so handlersAlive expires once every
        // copy of the handlers has been destroyed.
        auto alive = std::make_shared<int>(0);
        HttpHandlers handlers = recording->handlers();
        handlers.onFinish = [recording, alive] { recording->events.push_back("finish"); };
        std::weak_ptr<int> handlersAlive = alive;
        // Dropping the test's own reference leaves the handler copies as the only owners.
        alive.reset();
        auto task = HttpClient::shared().start(requestFor(server.url("/small")), handlers);
        // Clearing the test's copy leaves only the copies held by the client.
        handlers = HttpHandlers{};
        if (when == When::withEventsQueued) {
            std::size_t before = server.requests().size();
            // In the queued case, the loop is held until the server has the request, then 0.3 s
            // longer while the answer is posted.
            holdLoop([&] { return server.requests().size() > before; }, kPatience);
            holdLoop([] { return false; }, 0.3);  // the answer arrives and is posted meanwhile
        }
        // After cancel and releasing the task, serving the loop for 0.5 s must run no handler at
        // all.
        task->cancel();
        task.reset();  // the queued events alone keep the transfer alive now
        serveLoopFor(0.5);
        EXPECT_TRUE(recording->events.empty());
        EXPECT_TRUE(handlersAlive.expired());  // the handlers were let go
    }
}

TEST(HttpClient, CancelInsideDataHandlerStopsTransferOnTheWire) {
    LoopbackServer server;
    server.stream("/huge", std::size_t{1} << 30, false);
    auto recording = std::make_shared<Recording>();
    std::shared_ptr<HttpTask> task;
    HttpHandlers handlers = recording->handlers();
    // The first chunk cancels the 1 GiB transfer; the second cancel must change nothing.
    handlers.onData = [&task, recording](std::string chunk) {
        recording->events.push_back("data");
        recording->body += chunk;
        task->cancel();
        task->cancel();  // twice is harmless
    };
    task = HttpClient::shared().start(requestFor(server.url("/huge")), handlers);
    // abandonedStreams counts the streams the server saw the client leave.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return server.abandonedStreams() > 0; }, kPatience));
    // Serving the loop a little longer shows that no further data and no finish arrive.
    serveLoopFor(0.2);
    EXPECT_EQ(recording->events, (Events{"head", "data"}));
}

TEST(HttpClient, CancelAfterFinishChangesNothing) {
    LoopbackServer server;
    server.stream("/small", 100, true);
    auto recording = std::make_shared<Recording>();
    auto task = HttpClient::shared().start(requestFor(server.url("/small")), recording->handlers());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recording->ended(); }, kPatience));
    task->cancel();
    serveLoopFor(0.1);
    EXPECT_EQ(recording->events, (Events{"head", "data", "finish"}));
    // request() still returns the original request after finish and cancel.
    EXPECT_EQ(task->request().url, server.url("/small"));
}

TEST(HttpClient, ManyConcurrentTransfersEachArriveIntact) {
    constexpr std::size_t kTransfers = 40;
    LoopbackServer server;
    std::vector<std::shared_ptr<Recording>> recordings;
    std::vector<std::shared_ptr<HttpTask>> tasks;
    std::set<std::uint64_t> ids;
    for (std::size_t i = 0; i < kTransfers; ++i) {
        std::string path = "/file" + std::to_string(i);
        // Sizes are i*37 KiB + i bytes, so transfer 0 is empty; transfers with an even i are
        // chunked.
        server.stream(path, i * 37 * 1024 + i, i % 2 == 0);
        recordings.push_back(std::make_shared<Recording>());
        tasks.push_back(HttpClient::shared().start(requestFor(server.url(path)),
                                                   recordings.back()->handlers()));
        // Every task must have its own id.
        ids.insert(tasks.back()->id());
    }
    // Forty distinct ids for forty tasks.
    EXPECT_EQ(ids.size(), kTransfers);
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
            return std::all_of(recordings.begin(), recordings.end(),
                               [](const auto& recording) { return recording->ended(); });
        },
        kPatience));
    for (std::size_t i = 0; i < kTransfers; ++i) {
        SCOPED_TRACE(i);
        // Even the empty transfer 0 ends with finish.
        EXPECT_EQ(recordings[i]->events.back(), "finish");
        EXPECT_TRUE(recordings[i]->body == LoopbackServer::pattern(0, i * 37 * 1024 + i));
    }
}

// Checks a streamed body chunk by chunk against the server's pattern, keeping none of it.
struct PatternCheck {
    std::size_t received = 0;
    std::size_t chunks = 0;
    bool intact = true;
    // Each byte is checked at its running offset; once a mismatch is seen, intact stays false.
    void take(const std::string& chunk) {
        for (char byte : chunk) {
            intact = intact && byte == LoopbackServer::patternByte(received++);
        }
        ++chunks;
    }
};

TEST(HttpClient, LargeBodyStreamsIntactInOrder) {
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    LoopbackServer server;
    server.stream("/large", kBytes, true);
    PatternCheck check;
    bool finished = false;
    HttpHandlers handlers;
    handlers.onData = [&check](std::string chunk) { check.take(chunk); };
    handlers.onFinish = [&finished] { finished = true; };
    auto task = HttpClient::shared().start(requestFor(server.url("/large")), handlers);
    // 64 MiB is given 120 s rather than kPatience.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finished; }, 120));
    EXPECT_EQ(check.received, kBytes);
    EXPECT_TRUE(check.intact);
    EXPECT_GT(check.chunks, 1u);
}

// While the run loop does not take the chunks, the transfer pauses: the server can hand
// over no more than what the queue limit and the sockets' buffers hold.
TEST(HttpClient, SlowRunLoopPausesFastDownload) {
    constexpr std::size_t kBytes = std::size_t{256} << 20;
    LoopbackServer server;
    server.stream("/large", kBytes, false);
    PatternCheck check;
    bool finished = false;
    HttpHandlers handlers;
    handlers.onData = [&check](std::string chunk) { check.take(chunk); };
    handlers.onFinish = [&finished] { finished = true; };
    auto task = HttpClient::shared().start(requestFor(server.url("/large")), handlers);
    std::size_t seen = 0;
    // Without serving the loop, polls until the server's byte count is nonzero, unchanged since
    // the previous poll and still unchanged 300 ms later, meaning the transfer has stopped moving;
    // the wait gives up after 20 s.
    holdLoop(
        [&] {
            std::size_t now = server.streamedBytes();
            bool still = now > 0 && now == seen;
            seen = now;
            if (still) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return server.streamedBytes() == now;
            }
            return false;
        },
        20);
    // Less than 48 MiB of the 256 MiB was handed over while the loop was held, which shows the
    // client paused reading.
    EXPECT_LT(server.streamedBytes(), std::size_t{48} << 20);
    // Once the loop is served, the whole body must arrive intact within 300 s.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return finished; }, 300));
    EXPECT_EQ(check.received, kBytes);
    EXPECT_TRUE(check.intact);
}

}  // namespace
}  // namespace kelvo
