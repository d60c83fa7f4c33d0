#include "server/ControlApi.h"

#include "server/Answer.h"

namespace kelvo::server {

namespace {

void sendJson(httplib::Response& res, const nlohmann::json& value) {
    res.set_content(Answer::dump(value), "application/json; charset=utf-8");
}

}  // namespace

bool ControlApi::isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

void ControlApi::route(httplib::Server& server) {
    auto guarded = [](auto body) {
        return [body](const httplib::Request& req, httplib::Response& res) {
            if (!isLoopback(req.remote_addr)) {
                res.status = 403;
                sendJson(res, {{"error", "the control endpoint answers only to 127.0.0.1"}});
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
                    ctx_.faults.replace(FaultSwitches::State{});
                    sendJson(res, ctx_.faults.toJson());
                }));
}

}  // namespace kelvo::server
