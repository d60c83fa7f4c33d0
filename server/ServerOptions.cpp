/*
 * Builds the server's options from the command line with CLI11. Defaults come from the struct and
 * from `defaultDataFolder`, and each flag writes straight into a field or into `faults`. Range
 * checks reject out-of-bounds numbers during parsing. After parsing, `--listen` is split by
 * `splitHostPort` into host and port, and `hostPortOfUrl` turns an address into the same pair,
 * with 80 as the default port. A failure returns an empty optional with `message` and `exitCode`
 * set.
 */
#include "server/ServerOptions.h"

#include <CLI/CLI.hpp>

#include <cstdlib>

namespace kelvo::server {

std::string ServerOptions::defaultDataFolder() {
    // Each variable counts only when it is set and not empty. With neither, the data folder is the
    // relative "kelvo-server-data" in the current working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/kelvo-server";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/share/kelvo-server";
    }
    return "kelvo-server-data";
}

bool ServerOptions::splitHostPort(const std::string& text, std::string* host, int* port) {
    const std::size_t colon = text.rfind(':');
    // Rejected: no colon, an empty host (":8580") or an empty port ("host:"). rfind takes the last
    // colon, so "[::1]:9000" splits right before "9000".
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        return false;
    }
    std::string h = text.substr(0, colon);
    // Example: "[::1]:9000" gives host "::1" and port 9000. An unbracketed host keeps every colon
    // but the last.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
    }
    const std::string digits = text.substr(colon + 1);
    // At most five digits keeps std::stoi from overflowing, so the range check only has to reject
    // 65536 to 99999; port 0 passes.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int p = std::stoi(digits);
    if (p < 0 || p > 65535) {
        return false;
    }
    *host = h;
    *port = p;
    return true;
}

bool ServerOptions::hostPortOfUrl(const std::string& url, std::string* host, int* port) {
    std::string rest = url;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        rest = rest.substr(scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    // No colon, or a bracketed IPv6 host without a port, means port 80. In that case the brackets
    // stay on the host, unlike in `splitHostPort`.
    if (rest.find(':') == std::string::npos || rest.back() == ']') {
        *host = rest;
        *port = 80;
        return !rest.empty();
    }
    return splitHostPort(rest, host, port);
}

std::optional<ServerOptions> ServerOptions::parse(int argc, char** argv, std::string* message,
                                                  int* exitCode) {
    ServerOptions o;
    o.dataFolder = defaultDataFolder();
    CLI::App app{"kelvo-server: the local Kelvo service"};
    std::string config;
    app.add_option("--config", config, "configuration file (kelvo.conf)");
    app.add_option("--listen", o.listen, "HOST:PORT to listen on (default: the rest address)");
    app.add_option("--data", o.dataFolder, "folder of the database and the stored content");
    app.add_flag("--demo", o.demo, "create the account demo / demo123 with a demo tree");
    app.add_option("--add-user", o.addUsers, "NAME:PASSWORD, create an account or reset it");
    app.add_option("--import", o.imports, "NAME:/Netdisk/PATH=LOCAL_FILE, store a local file");
    app.add_option("--block-size", o.blockSize, "upload block size in bytes")
        ->check(CLI::Range(4096LL, 256LL * 1024 * 1024));
    app.add_option("--url-lifetime", o.urlLifetime, "seconds a download address stays valid")
        ->check(CLI::Range(0LL, 30LL * 24 * 3600));
    app.add_option("--upload-lifetime", o.uploadLifetime,
                   "seconds unfinished uploads and content no file names are kept")
        ->check(CLI::Range(1LL, 365LL * 24 * 3600));
    app.add_flag("--quiet", o.quiet, "no request log lines");
    app.add_flag("--control", o.control,
                 "serve /_control/ (request log, fault switches) to 127.0.0.1 with the token "
                 "written to DATA/control-token");
    app.add_option("--latency-ms", o.faults.latencyMs, "fault: delay every answer")
        ->check(CLI::Range(0, 60000));
    app.add_option("--fail-call", o.faults.failCall, "fault: answer this call with HTTP 500");
    app.add_option("--fail-count", o.faults.failCount, "fault: how many times (-1: always)");
    app.add_option("--drop-after", o.faults.dropAfter,
                   "fault: close the connection after N body bytes");
    app.add_option("--drop-call", o.faults.dropCall, "fault: the call --drop-after applies to");
    app.add_option("--not-json-call", o.faults.notJsonCall, "fault: answer this call with HTML");
    app.add_flag("--ignore-range", o.faults.ignoreRange,
                 "fault: answer ranges with the whole file");
    app.add_flag("--wrong-content-range", o.faults.wrongContentRange,
                 "fault: answer ranges with the bytes of a range shifted by one");
    app.add_flag("--range-not-satisfiable", o.faults.rangeNotSatisfiable,
                 "fault: answer ranges with 416");
    app.add_flag("--expire-urls", o.faults.expireUrls, "fault: download addresses expire at once");
    app.add_flag("--refuse-sign-in", o.faults.refuseSignIn, "fault: refuse every sign-in");
    try {
        // CLI11 reports --help as a ParseError with exit code 0, so that case returns the help
        // text. Every other parse error returns its own text with exit code 2.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        *exitCode = e.get_exit_code();
        *message = e.get_exit_code() == 0 ? app.help() : e.what();
        if (e.get_exit_code() != 0) {
            *exitCode = 2;
        }
        return std::nullopt;
    }
    // `configPath` stays empty when --config is absent or given as an empty string.
    if (!config.empty()) {
        o.configPath = config;
    }
    if (!o.listen.empty() && !splitHostPort(o.listen, &o.host, &o.port)) {
        *message = "--listen wants HOST:PORT";
        *exitCode = 2;
        return std::nullopt;
    }
    return o;
}

}  // namespace kelvo::server
