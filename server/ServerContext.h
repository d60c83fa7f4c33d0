#pragma once

#include <httplib.h>

#include <string>

#include "app/ConfigFile.h"
#include "server/Accounts.h"
#include "server/ContentStore.h"
#include "server/Database.h"
#include "server/FaultSwitches.h"
#include "server/FileTree.h"
#include "server/RequestLog.h"
#include "server/ServerOptions.h"
#include "server/SignInThrottle.h"
#include "server/UrlTokens.h"

namespace kelvo::server {

// What every part of the server shares: options, configuration, the database and the stores.
class ServerContext {
  public:
    ServerContext(ServerOptions options, ConfigFile config);
    ServerContext(const ServerContext&) = delete;
    ServerContext& operator=(const ServerContext&) = delete;

    // Opens the data folder: database, content store, the key of the download addresses.
    bool open(std::string* error);

    // "host:port" as the client reached the server (its Host header when that is a plain
    // host and port, else the listening address).
    std::string hostPort(const httplib::Request& req) const;
    std::string baseUrl(const httplib::Request& req) const {
        return "http://" + hostPort(req) + "/";
    }
    // "yyyy-MM-dd HH:mm:ss" in the server's local time.
    static std::string timeText(long long seconds);
    // The handle of a session that a download address carries (UrlTokens).
    std::string sessionHandle(const Accounts::Session& session);
    // True when a live session of the account has this handle under its present password.
    bool isLiveHandle(long long userId, const std::string& handle);
    static long long now();

    ServerOptions options;
    ConfigFile config;
    Database db;
    Accounts accounts{db};
    FileTree tree{db};
    ContentStore content;
    FaultSwitches faults;
    RequestLog log;
    SignInThrottle throttle;
    UrlTokens tokens;
};

}  // namespace kelvo::server
