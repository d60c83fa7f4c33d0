#include "server/KelvoServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/Answer.h"
#include "server/DemoSeed.h"

namespace kelvo::server {

namespace {

// An answer given before the request's body was read. The body is still on the connection,
// where it would be read as the next request; the client is told to open a new one.
void refuseUnread(httplib::Response& res, int status, const std::string& error) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(Answer::dump({{"error", error}}), "application/json; charset=utf-8");
}

}  // namespace

KelvoServer::KelvoServer(ServerOptions options, ConfigFile config)
    : ctx_(std::move(options), std::move(config)) {
    routeAll();
}

void KelvoServer::routeAll() {
    accountCalls_.addTo(rest_);
    fileCalls_.addTo(rest_);
    upload_.addTo(rest_);
    download_.addTo(rest_);
    rest_.route(http_);
    auth_.route(http_);
    upload_.route(http_);
    download_.route(http_);
    control_.route(http_);
    accountWeb_.route(http_);

    // Every connection holds a worker while its request is read, and a client that sends its
    // head slowly holds it for as long as it likes: with the library's few workers (eight on
    // a small machine) eight such clients stopped every other call. With kWorkers, slow
    // clients by the dozen leave the others served. The head of every request has a deadline
    // and a size besides (GuardedHttpServer), so no client holds a worker for longer.
    http_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    http_.set_read_timeout(kReadTimeoutSeconds);
    http_.set_write_timeout(kReadTimeoutSeconds);
    http_.set_keep_alive_max_count(kKeepAliveRequests);
    http_.set_keep_alive_timeout(kKeepAliveSeconds);
    // An answer goes out as its head and then its body: with Nagle's rule the body would wait
    // for the client to acknowledge the head, which it delays (40 ms here), and an upload
    // waits for each block's answer before it sends the next.
    http_.set_tcp_nodelay(true);
    // A block and its multipart framing; other calls are GETs, or small forms of the
    // account pages, which bound their own bodies.
    http_.set_payload_max_length(static_cast<std::size_t>(ctx_.options.blockSize) + (1 << 20));
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/_control/", 0) == 0) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // A request that names its application must name the configured one; a request
        // without "DI" (a person with curl) is served.
        if (req.has_header("DI") && req.get_header_value("DI") != ctx_.config.di()) {
            refuseUnread(res, 403, "application not accepted");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string call = RequestLog::callOf(req);
        if (const int latency = ctx_.faults.latencyOf(call); latency > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(latency));
        }
        if (ctx_.faults.takeFailure(call)) {
            refuseUnread(res, 500, "internal server error");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Recorded as the answer is about to leave, not after (as a logger would): whoever got
    // the answer can read the record at once.
    http_.set_post_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { ctx_.log.record(req, res); });
    http_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(Answer::dump({{"error", "internal server error"}}),
                            "application/json; charset=utf-8");
        });
}

bool KelvoServer::prepare(std::string* error) {
    if (!ctx_.open(error) || !control_.prepare(error)) {
        return false;
    }
    for (const std::string& spec : ctx_.options.addUsers) {
        const std::size_t colon = spec.find(':');
        if (colon == std::string::npos ||
            !ctx_.accounts.addUser(spec.substr(0, colon), spec.substr(colon + 1), error)) {
            *error = "--add-user " + spec.substr(0, spec.find(':')) + ": " +
                     (error->empty() ? "wants NAME:PASSWORD" : *error);
            return false;
        }
    }
    if (ctx_.options.demo && !DemoSeed::seed(ctx_, error)) {
        return false;
    }
    for (const std::string& spec : ctx_.options.imports) {
        if (!importFile(spec, error)) {
            *error = "--import " + spec + ": " + *error;
            return false;
        }
    }
    return true;
}

bool KelvoServer::importFile(const std::string& spec, std::string* error) {
    const std::size_t colon = spec.find(':');
    const std::size_t eq = spec.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || eq == std::string::npos) {
        *error = "wants NAME:/Netdisk/PATH=LOCAL_FILE";
        return false;
    }
    const auto user = ctx_.accounts.findUser(spec.substr(0, colon));
    const auto path = FileTree::canonical(spec.substr(colon + 1, eq - colon - 1), error);
    if (!user || !path) {
        *error = user ? *error : "no such account";
        return false;
    }
    const auto stored = ctx_.content.importFile(spec.substr(eq + 1), error);
    if (!stored) {
        return false;
    }
    const long long now = ServerContext::now();
    if (!ctx_.tree.find(user->id, FileTree::parentOf(*path))) {
        ctx_.tree.makeFolder(user->id, FileTree::parentOf(*path), now);
    }
    if (auto existing = ctx_.tree.find(user->id, *path)) {
        if (existing->md5 == stored->md5) {
            return true;
        }
        ctx_.tree.remove(user->id, *path, now);
    }
    *error = ctx_.tree.addFile(user->id, *path, stored->size, stored->md5, now);
    return error->empty();
}

bool KelvoServer::bind(std::string* error) {
    if (ctx_.options.port == 0) {
        const int port = http_.bind_to_any_port(ctx_.options.host);
        if (port <= 0) {
            *error = "cannot listen on " + ctx_.options.host;
            return false;
        }
        ctx_.options.port = port;
        return true;
    }
    if (!http_.bind_to_port(ctx_.options.host, ctx_.options.port)) {
        *error = "cannot listen on " + address();
        return false;
    }
    return true;
}

std::string KelvoServer::address() const {
    const bool v6 = ctx_.options.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + ctx_.options.host + "]" : ctx_.options.host) + ":" +
           std::to_string(ctx_.options.port) + "/";
}

bool KelvoServer::run() {
    std::thread collector([this] { collectUntilStopped(); });
    const bool served = http_.listen_after_bind();
    {
        std::lock_guard lock(stopping_);
        stop_ = true;
    }
    stopped_.notify_all();
    collector.join();
    return served;
}

void KelvoServer::stop() {
    http_.stop();
}

void KelvoServer::collectUntilStopped() {
    // often enough that nothing outlives its lifetime by more than a quarter of it
    const auto interval =
        std::chrono::seconds(std::clamp(ctx_.options.uploadLifetime / 4, 1LL, 600LL));
    std::unique_lock lock(stopping_);
    while (!stop_) {
        lock.unlock();
        upload_.collect(ServerContext::now());
        lock.lock();
        stopped_.wait_for(lock, interval, [this] { return stop_; });
    }
}

}  // namespace kelvo::server
