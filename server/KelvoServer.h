#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>

#include <memory>
#include <string>

#include "app/ConfigFile.h"
#include "server/AccountCalls.h"
#include "server/AccountWebApi.h"
#include "server/AuthApi.h"
#include "server/ControlApi.h"
#include "server/DownloadApi.h"
#include "server/FileCalls.h"
#include "server/GuardedHttpServer.h"
#include "server/RestApi.h"
#include "server/ServerContext.h"
#include "server/ServerOptions.h"
#include "server/UploadApi.h"

namespace kelvo::server {

// The whole service: its state, every endpoint, and the HTTP server they are routed on.
class KelvoServer {
  public:
    static constexpr std::size_t kWorkers = 256;
    static constexpr time_t kReadTimeoutSeconds = 5;
    static constexpr std::size_t kKeepAliveRequests = 100;
    static constexpr time_t kKeepAliveSeconds = 5;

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
    const ControlApi& control() const { return control_; }

  private:
    void routeAll();
    // Collects expired uploads and unnamed content now and then until stop().
    void collectUntilStopped();
    bool importFile(const std::string& spec, std::string* error);

    ServerContext ctx_;
    GuardedHttpServer http_;
    RestApi rest_{ctx_};
    AccountCalls accountCalls_{ctx_};
    FileCalls fileCalls_{ctx_};
    AuthApi auth_{ctx_};
    UploadApi upload_{ctx_};
    DownloadApi download_{ctx_};
    ControlApi control_{ctx_};
    AccountWebApi accountWeb_{ctx_};
    std::mutex stopping_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

}  // namespace kelvo::server
