#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

#include "server/FaultSwitches.h"

namespace kelvo::server {

// Writes answers the way the service does (JSON maps, HTTP 200 also for refusals), applying
// the fault switches that concern answer bodies.
class Answer {
  public:
    // Dumps without failing on bytes that are not UTF-8 (they become U+FFFD).
    static std::string dump(const nlohmann::json& value);

    static void json(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                     const nlohmann::json& value);
    static void error(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                      const std::string& text);
    // A body that is sent whole unless the drop switch cuts it.
    static void body(FaultSwitches& faults, const std::string& call, httplib::Response& res,
                     std::string bytes, const std::string& contentType);
};

}  // namespace kelvo::server
