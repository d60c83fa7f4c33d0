#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <string>

namespace kelvo::server {

// One line per request on standard output, and the record of the latest requests that tests
// read through the control endpoint (what the server received: method, path, call, headers,
// parameters, status).
class RequestLog {
  public:
    static constexpr std::size_t kKept = 2000;
    // What the log keeps of a secret: the Authorization, token and control headers, session
    // ids, signatures and keys, passwords (also inside a password change's attributes).
    static constexpr const char* kMasked = "***";

    // The call a request stands for (see FaultSwitches for the names).
    static std::string callOf(const httplib::Request& req);

    void record(const httplib::Request& req, const httplib::Response& res);
    nlohmann::json toJson() const;
    void clear();
    void setQuiet(bool quiet) { quiet_ = quiet; }

  private:
    mutable std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
    bool quiet_ = false;
};

}  // namespace kelvo::server
