#pragma once

#include <httplib.h>

#include <string>

#include "server/ServerContext.h"

namespace kelvo::server {

// The control endpoint for tests, served only when the server is started with --control:
//   GET  /_control/requests         what the server received (newest last)
//   POST /_control/requests/clear   forgets it
//   GET  /_control/faults           the fault switches
//   POST /_control/faults           changes the switches named in the JSON body
//   POST /_control/faults/reset     switches every fault off
// A request is answered only from 127.0.0.1 or ::1, with the Host the server listens on (a
// web page that rebinds its name to 127.0.0.1 still sends its own), and with the header
// X-Kelvo-Control carrying the token made at start and written 0600 to DATA/control-token.
class ControlApi {
  public:
    static constexpr const char* kTokenHeader = "X-Kelvo-Control";
    static constexpr const char* kTokenFile = "control-token";

    explicit ControlApi(ServerContext& ctx) : ctx_(ctx) {}
    // Makes the token and writes its file; nothing when the endpoint is off.
    bool prepare(std::string* error);
    // Routes the endpoint when it is on; off, every /_control/ path is unknown (404).
    void route(httplib::Server& server);
    bool enabled() const { return ctx_.options.control; }
    std::string tokenPath() const;

    static bool isLoopback(const std::string& address);

  private:
    // Why the request is refused, or "" when it may be served.
    std::string refusal(const httplib::Request& req) const;

    ServerContext& ctx_;
    std::string token_;
};

}  // namespace kelvo::server
