#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "app/ConfigFile.h"
#include "server/AccountCalls.h"
#include "server/AccountWebApi.h"
#include "server/AuthApi.h"
#include "server/ControlApi.h"
#include "server/DownloadApi.h"
#include "server/FileCalls.h"
#include "server/RestApi.h"
#include "server/ServerContext.h"
#include "server/ServerOptions.h"
#include "server/UploadApi.h"

namespace kelvo::server {

// The whole service: its state, every endpoint, and the HTTP server they are routed on.
class KelvoServer {
  public:
    KelvoServer(ServerOptions options, ConfigFile config);

    // Opens the data folder and applies --add-user, --demo and --import.
    bool prepare(std::string* error);
    // Binds the listening socket (port 0 picks a free one, read back with port()).
    bool bind(std::string* error);
    int port() const { return ctx_.options.port; }
    std::string address() const;
    // Serves until stop().
    bool run();
    void stop();

    ServerContext& context() { return ctx_; }

  private:
    void routeAll();
    bool importFile(const std::string& spec, std::string* error);

    ServerContext ctx_;
    httplib::Server http_;
    RestApi rest_{ctx_};
    AccountCalls accountCalls_{ctx_};
    FileCalls fileCalls_{ctx_};
    AuthApi auth_{ctx_};
    UploadApi upload_{ctx_};
    DownloadApi download_{ctx_};
    ControlApi control_{ctx_};
    AccountWebApi accountWeb_{ctx_};
};

}  // namespace kelvo::server
