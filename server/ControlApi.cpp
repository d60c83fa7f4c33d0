/*
 * Serves the test control endpoint. prepare() makes a random token and writes it to the data
 * folder. route() then registers five handlers, and each one is wrapped so that refusal() runs
 * before its body; a refused request gets 403 with the reason as JSON. prepare() must run before
 * requests arrive, because refusal() compares each request against the token it stores. Both
 * methods do nothing when the endpoint is off. The handlers read and change the request log and
 * the fault switches held in the shared server context.
 */
#include "server/ControlApi.h"

#include <openssl/crypto.h>

#include "app/AtomicFile.h"
#include "server/Answer.h"
#include "server/Random.h"

namespace kelvo::server {

namespace {

void sendJson(httplib::Response& res, const nlohmann::json& value) {
    res.set_content(Answer::dump(value), "application/json; charset=utf-8");
}

}  // namespace

// The third form is an IPv4 loopback peer seen through a dual-stack IPv6 socket.
bool ControlApi::isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

std::string ControlApi::tokenPath() const {
    return ctx_.options.dataFolder + "/" + kTokenFile;
}

bool ControlApi::prepare(std::string* error) {
    if (!enabled()) {
        return true;
    }
    token_ = Random::hexOrDie(32);
    if (!AtomicFile::write(tokenPath(), token_ + "\n")) {
        *error = "cannot write " + tokenPath();
        return false;
    }
    return true;
}

std::string ControlApi::refusal(const httplib::Request& req) const {
    if (!isLoopback(req.remote_addr)) {
        return "the control endpoint answers only to 127.0.0.1";
    }
    const std::string host = ctx_.options.host;
    const std::string port = std::to_string(ctx_.options.port);
    // The Host value a client sends for the listening address; an IPv6 host is bracketed, so host
    // "::1" with port 8080 gives "[::1]:8080".
    const std::string listening =
        (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    const std::string asked = req.get_header_value("Host");
    if (asked != listening && !(isLoopback(host) && asked == "localhost:" + port)) {
        return "the control endpoint answers only to its own address";
    }
    const std::string given = req.get_header_value(kTokenHeader);
    // The lengths are compared first, then CRYPTO_memcmp compares the bytes in a time that does
    // not depend on where they differ.
    if (given.size() != token_.size() ||
        CRYPTO_memcmp(given.data(), token_.data(), token_.size()) != 0) {
        return "the control endpoint wants its token";
    }
    return "";
}

void ControlApi::route(httplib::Server& server) {
    if (!enabled()) {
        return;
    }
    auto guarded = [this](auto body) {
        return [this, body](const httplib::Request& req, httplib::Response& res) {
            if (const std::string why = refusal(req); !why.empty()) {
                res.status = 403;
                sendJson(res, {{"error", why}});
                return;
            }
            body(req, res);
        };
    };
    server.Get("/_control/requests",
               guarded([this](const httplib::Request&, httplib::Response& res) {
                   sendJson(res, ctx_.log.toJson());
               }));
    server.Post("/_control/requests/clear",
                guarded([this](const httplib::Request&, httplib::Response& res) {
                    ctx_.log.clear();
                    sendJson(res, {{"result", "ok"}});
                }));
    server.Get("/_control/faults", guarded([this](const httplib::Request&, httplib::Response& res) {
                   sendJson(res, ctx_.faults.toJson());
               }));
    server.Post("/_control/faults",
                guarded([this](const httplib::Request& req, httplib::Response& res) {
                    std::string error;
                    // Parsed without exceptions, so malformed JSON gives a discarded value; an
                    // apply() rejection that leaves error empty is also reported as "not JSON".
                    const auto changes = nlohmann::json::parse(req.body, nullptr, false);
                    if (changes.is_discarded() || !ctx_.faults.apply(changes, &error)) {
                        res.status = 400;
                        sendJson(res, {{"error", error.empty() ? "not JSON" : error}});
                        return;
                    }
                    sendJson(res, ctx_.faults.toJson());
                }));
    server.Post("/_control/faults/reset",
                guarded([this](const httplib::Request&, httplib::Response& res) {
                    // Replaces the whole state rather than applying changes, so switches absent
                    // from any request are reset too.
                    ctx_.faults.replace(FaultSwitches::State{});
                    sendJson(res, ctx_.faults.toJson());
                }));
}

}  // namespace kelvo::server
