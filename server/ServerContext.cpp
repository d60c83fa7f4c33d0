/*
 * Holds the state every part of the server shares, plus helpers built on it. The constructor only
 * stores options and configuration; `open` must succeed before the database, the content store or
 * the address key is used. The download-address key is made once per data folder, kept in the meta
 * table and handed to `tokens` on every start. A session's handle is derived from its id and the
 * account's ha1, and `isLiveHandle` tests a handle against each session the account has.
 */
#include "server/ServerContext.h"

#include <sys/stat.h>

#include <ctime>

#include "app/Paths.h"
#include "server/Random.h"
#include "server/Signer.h"

namespace kelvo::server {

ServerContext::ServerContext(ServerOptions opts, ConfigFile cfg)
    : options(std::move(opts)), config(std::move(cfg)), content(options.dataFolder) {
    faults.replace(options.faults);
    log.setQuiet(options.quiet);
}

bool ServerContext::open(std::string* error) {
    // the accounts, sessions and files are this user's alone, also in a data folder that an
    // older server left readable to others
    if (Paths::isFolder(options.dataFolder)) {
        ::chmod(options.dataFolder.c_str(), 0700);
    }
    if (!Paths::ensureFolder(options.dataFolder, error) ||
        !db.open(options.dataFolder + "/kelvo-server.db", error) || !content.prepare(error)) {
        return false;
    }
    std::string key = db.scalar("SELECT value FROM meta WHERE key = 'url_key'", {});
    // An empty result means no key has been stored yet: a fresh one is saved, and every later
    // start reads that same key back.
    if (key.empty()) {
        key = Random::hexOrDie(32);
        if (!db.exec("INSERT INTO meta (key, value) VALUES ('url_key', ?)", {key}, error)) {
            return false;
        }
    }
    tokens.setKey(key);
    return true;
}

std::string ServerContext::sessionHandle(const Accounts::Session& session) {
    const auto user = accounts.userById(session.userId);
    // A session whose user is gone gets a handle over an empty ha1.
    return tokens.sessionHandle(session.id, user ? user->ha1 : "");
}

bool ServerContext::isLiveHandle(long long userId, const std::string& handle) {
    const auto user = accounts.userById(userId);
    if (!user) {
        return false;
    }
    // Each of the account's session ids is tried in turn, stopping at the first match; an account
    // with no sessions gives false.
    for (const std::string& id : accounts.sessionIds(userId)) {
        if (Signer::constantTimeEquals(tokens.sessionHandle(id, user->ha1), handle)) {
            return true;
        }
    }
    return false;
}

std::string ServerContext::hostPort(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    const bool plain = !host.empty() && host.size() < 256 &&
                       host.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyz"
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") == std::string::npos;
    if (plain) {
        return host;
    }
    // Example: host "::1" and port 8580 give "[::1]:8580". The Host header is used instead only
    // when it is under 256 characters, all of them letters, digits or ".-:[]".
    const bool v6 = options.host.find(':') != std::string::npos;
    return (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(options.port);
}

std::string ServerContext::timeText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

long long ServerContext::now() {
    return static_cast<long long>(std::time(nullptr));
}

}  // namespace kelvo::server
