/*
 * Brings up a server, points the client configuration at it and, when given a user, runs the
 * client's real registration and sign-in against it. Each flow goes through a RecordingTarget
 * whose first call carries the reported result. The server's request log is read from its control
 * endpoint, and tests poll it while serving the run loop so client replies keep flowing. On
 * teardown, the client's idle connections are closed before the ServerProcess member stops the
 * server.
 */
#include "support/SignedInServer.h"

#include <chrono>

#include <httplib.h>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "service/HttpClient.h"
#include "service/InitClient.h"
#include "support/RecordingTarget.h"

namespace kelvo::test {

namespace {

// More than the connections a test keeps open at once.
constexpr int kClosingRequests = 8;

// The first call's text is the result; an empty string means no call came within the time-out.
std::string firstResult(const std::shared_ptr<RecordingTarget>& target, double timeoutSeconds) {
    if (!target->waitForCalls(1, timeoutSeconds)) {
        return "";
    }
    return target->calls.front().value.text();
}

}  // namespace

SignedInServer::SignedInServer(const std::string& folder, std::vector<std::string> serverArgs,
                               const std::string& user, const std::string& password)
    : server_(std::make_unique<ServerProcess>(folder + "/data", std::move(serverArgs))) {
    if (!server_->running()) {
        return;
    }
    server_->configureClient();
    if (user.empty()) {
        return;
    }
    // Sign-in is tried only after registration reported YES, and the document folder becomes the
    // user's only when both succeeded.
    signedIn_ = registerClient() == "YES" && signIn(user, password) == "YES";
    if (signedIn_) {
        IZENTCommon::userPath(user);
    }
}

SignedInServer::~SignedInServer() {
    if (running()) {
        closeClientConnections();
    }
}

void SignedInServer::closeClientConnections() const {
    // each request takes one idle connection (or opens one) and closes it after the answer
    for (int i = 0; i < kClosingRequests; ++i) {
        HttpRequest request;
        request.url = server_->address() + "_control/faults";
        request.headers.emplace_back("Connection", "close");
        request.timeoutSeconds = 5;
        bool done = false;
        HttpHandlers handlers;
        handlers.onFinish = [&done] { done = true; };
        handlers.onFailure = [&done](const HttpFailure&) { done = true; };
        auto task = HttpClient::shared().start(std::move(request), std::move(handlers));
        RunLoop::main().runUntil([&done] { return done; }, 5);
    }
}

std::string SignedInServer::registerClient(double timeoutSeconds) {
    SessionStore& session = IZENTCommon::session();
    // Removing the stored client, secret and session makes the client register as new.
    for (const char* key : {"client", "secret", "session"}) {
        session.remove(key);
    }
    auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"initCallBack:"});
    InitClient::initWithTarget(target)->initClient("initCallBack");
    return firstResult(target, timeoutSeconds);
}

std::string SignedInServer::signIn(const std::string& user, const std::string& password,
                                   double timeoutSeconds) {
    auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"logined:"});
    InitClient::initWithTarget(target)->login(user, password, "logined");
    return firstResult(target, timeoutSeconds);
}

Json SignedInServer::requests() const {
    httplib::Client http("127.0.0.1", server_->port());
    http.set_default_headers({{ServerProcess::kControlHeader, server_->controlToken()}});
    auto reply = http.Get("/_control/requests");
    if (!reply || reply->status != 200) {
        return Json::array();
    }
    Json list = Json::parse(reply->body, nullptr, false);
    // parse runs with exceptions off, so a malformed body yields a discarded value, which is not
    // an array, and the result falls back to empty.
    return list.is_array() ? list : Json::array();
}

Json SignedInServer::requestsOf(const std::string& call) const {
    Json found = Json::array();
    for (const auto& entry : requests()) {
        if (entry.value("call", "") == call) {
            found.push_back(entry);
        }
    }
    return found;
}

void SignedInServer::clearRequests() const {
    httplib::Client http("127.0.0.1", server_->port());
    http.set_default_headers({{ServerProcess::kControlHeader, server_->controlToken()}});
    // The reply is not checked; a clear that did not happen shows up as leftover entries in later
    // requests().
    http.Post("/_control/requests/clear", "", "application/json");
}

bool SignedInServer::waitForRequests(const std::string& call, std::size_t count,
                                     double timeoutSeconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Each round fetches the whole log again over HTTP, then serves the run loop for 20 ms.
    while (requestsOf(call).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        drainRunLoop(0.02);  // the client's answers are served meanwhile
    }
    return true;
}

}  // namespace kelvo::test
