#pragma once

#include <httplib.h>

#include "server/GuardedStream.h"

namespace kelvo::server {

// The HTTP server of kelvo-server: the library's server, reading each request through a
// GuardedStream, so that a request's head has a deadline and a size however slowly or
// however long a client sends it. The library's read and write timeouts, keep-alive limits
// and workers hold as they are set on it.
class GuardedHttpServer : public httplib::Server {
  public:
    explicit GuardedHttpServer(GuardedStream::Limits limits = {});

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Waits for the next request on a kept connection; false at the keep-alive timeout, when
    // the client went, or when the server stops.
    bool waitForRequest(socket_t sock) const;

    GuardedStream::Limits limits_;
};

}  // namespace kelvo::server
