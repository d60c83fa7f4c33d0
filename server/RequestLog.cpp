/*
 * Turns each handled request into a JSON entry (method, path, call name, status, headers,
 * parameters, peer address), with secret headers and parameters replaced by kMasked. It prints a
 * one-line summary unless quiet, and keeps the newest kKept entries in a deque guarded by mutex_.
 * callOf names the call from the path or, for /rest.php, from its mox_svc parameter, and record
 * uses that name for both the entry and the printed line. toJson and clear take the same lock, so
 * they can run alongside record on other worker threads.
 */
#include "server/RequestLog.h"

#include <strings.h>

#include <cstdio>
#include <ctime>

#include "server/CallParams.h"

namespace kelvo::server {

namespace {

std::string pathOf(const httplib::Request& req) {
    // The target as sent, so the path keeps any percent-encoding and drops the query.
    const std::size_t q = req.target.find('?');
    return q == std::string::npos ? req.target : req.target.substr(0, q);
}

std::string safeDump(const nlohmann::json& value) {
    // Invalid UTF-8 is replaced rather than thrown over, since the logged values come straight
    // from the client.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool sameName(const std::string& a, const char* b) {
    // Names match without regard to case, so "authorization" is masked like "Authorization".
    return strcasecmp(a.c_str(), b) == 0;
}

bool isSecretHeader(const std::string& name) {
    for (const char* secret : {"Authorization", "Proxy-Authorization", "token", "Cookie",
                               "Set-Cookie", "X-Kelvo-Control"}) {
        if (sameName(name, secret)) {
            return true;
        }
    }
    return false;
}

bool isSecretParam(const std::string& name) {
    for (const char* secret : {"mox_sid", "sid", "session", "mox_key", "key", "token", "secret",
                               "password", "newPassword", "oldPassword", "response"}) {
        if (sameName(name, secret)) {
            return true;
        }
    }
    return false;
}

// A value as the log keeps it: secrets masked, and a JSON parameter (the attributes of a
// password change) with its password fields masked.
std::string loggedParam(const std::string& name, const std::string& value) {
    if (isSecretParam(name)) {
        return RequestLog::kMasked;
    }
    // "assword" matches both "password" and "Password", as in newPassword.
    if (value.find("assword") == std::string::npos) {
        return value;
    }
    auto json = nlohmann::json::parse(value, nullptr, false);
    if (!json.is_object()) {
        return RequestLog::kMasked;  // names a password in a form we cannot read: keep nothing
    }
    // Masks each top-level key that names a password; other fields are kept as sent.
    for (auto& [key, field] : json.items()) {
        if (key.find("assword") != std::string::npos) {
            field = RequestLog::kMasked;
        }
    }
    return safeDump(json);
}

}  // namespace

std::string RequestLog::callOf(const httplib::Request& req) {
    const std::string path = pathOf(req);
    if (path == "/rest.php") {
        std::string error;
        const auto params = CallParams::parse(CallParams::queryOf(req.target), &error);
        // A query that does not parse yields an empty call name.
        return params ? params->get("mox_svc") : "";
    }
    if (path.rfind("/dl/", 0) == 0) {
        return "download";
    }
    if (path.rfind("/thumb/", 0) == 0) {
        return "thumbnail";
    }
    const std::size_t slash = path.rfind('/');
    // Other paths are named by their last segment: "/api/login" gives "login", and "/" gives an
    // empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void RequestLog::record(const httplib::Request& req, const httplib::Response& res) {
    const std::string path = pathOf(req);
    if (path.rfind("/_control/", 0) == 0) {
        return;  // the test's own reads are not what the server received from a client
    }
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : req.headers) {
        // Leaves out the address headers the library adds itself.
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT") {
            // Repeated headers keep only their last value, since a JSON object holds one value per
            // name.
            headers[name] = isSecretHeader(name) ? std::string(kMasked) : value;
        }
    }
    nlohmann::json params = nlohmann::json::object();
    std::string error;
    if (auto parsed = CallParams::parse(CallParams::queryOf(req.target), &error)) {
        for (const auto& [name, value] : parsed->values()) {
            params[name] = loggedParam(name, value);
        }
    }
    // Multipart parts are added after the query and replace a query parameter of the same name;
    // the upload's "file" part is kept only as its size, such as "1048576 bytes".
    for (const auto& [name, part] : req.files) {
        params[name] = name == "file" ? std::to_string(part.content.size()) + " bytes"
                                      : loggedParam(name, part.content);
    }
    const std::string call = callOf(req);
    nlohmann::json entry = {{"method", req.method},     {"path", path},       {"call", call},
                            {"status", res.status},     {"headers", headers}, {"params", params},
                            {"remote", req.remote_addr}};
    if (!quiet_) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        // The path is printed as a JSON string, quoted and escaped, so control characters sent by
        // a client stay on one line.
        std::printf("%s %s %s %s %s %d\n", stamp, req.remote_addr.c_str(), req.method.c_str(),
                    safeDump(path).c_str(), call.empty() ? "-" : call.c_str(), res.status);
        std::fflush(stdout);
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // Drops the oldest entries so that at most kKept remain.
    while (entries_.size() > kKept) {
        entries_.pop_front();
    }
}

nlohmann::json RequestLog::toJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        list.push_back(entry);
    }
    return list;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace kelvo::server
