#pragma once

#include <httplib.h>

#include "server/ServerContext.h"

namespace kelvo::server {

// The control endpoint for tests, answered only to 127.0.0.1 and ::1:
//   GET  /_control/requests         what the server received (newest last)
//   POST /_control/requests/clear   forgets it
//   GET  /_control/faults           the fault switches
//   POST /_control/faults           changes the switches named in the JSON body
//   POST /_control/faults/reset     switches every fault off
class ControlApi {
  public:
    explicit ControlApi(ServerContext& ctx) : ctx_(ctx) {}
    void route(httplib::Server& server);

    static bool isLoopback(const std::string& address);

  private:
    ServerContext& ctx_;
};

}  // namespace kelvo::server
