#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/FaultSwitches.h"

namespace kelvo::server {

// The command line of kelvo-server.
struct ServerOptions {
    std::optional<std::string> configPath;  // --config
    std::string listen;                     // --listen HOST:PORT; "" = the configuration's rest
    std::string host = "127.0.0.1";
    int port = 8580;
    std::string dataFolder;  // --data
    bool demo = false;
    std::vector<std::string> addUsers;  // NAME:PASSWORD
    std::vector<std::string> imports;   // NAME:/Netdisk/path=LOCAL_FILE
    long long blockSize = 2LL * 1024 * 1024;
    long long urlLifetime = 3600;  // seconds a download address stays valid
    // seconds an unfinished upload, or finished content no file names, is kept
    long long uploadLifetime = 24 * 3600;
    long long maxFileSize = 4LL * 1024 * 1024 * 1024;
    bool quiet = false;
    bool control = false;  // --control: the test endpoint /_control/, behind a token
    FaultSwitches::State faults;

    // Parses argv; false with `message` set for --help (exitCode 0) or an error (exitCode 2).
    static std::optional<ServerOptions> parse(int argc, char** argv, std::string* message,
                                              int* exitCode);
    // Splits "host:port" (an IPv6 host in brackets); false when it is not that form.
    static bool splitHostPort(const std::string& text, std::string* host, int* port);
    // The host and port of an address such as "http://127.0.0.1:8580/".
    static bool hostPortOfUrl(const std::string& url, std::string* host, int* port);
    static std::string defaultDataFolder();
};

}  // namespace kelvo::server
