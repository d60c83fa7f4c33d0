#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/Accounts.h"
#include "server/CallParams.h"
#include "server/ServerContext.h"

namespace kelvo::server {

// The REST endpoint "rest.php": finds the call named by "mox_svc", checks that its parameters
// are there and that "mox_key" is the signature under the right secret, and only then runs it.
// Every refusal is an "error" answer with HTTP 200, as the service gives them.
class RestApi {
  public:
    enum class Secret {
        App,          // the application secret, "mox_app" = the configured MOX_APP
        AppRecovery,  // the application secret, signed over "mox_app48257", sent as 73515
        Session,      // the session's secret, "mox_sid" names a live session
    };
    struct Call {
        const httplib::Request& req;
        const CallParams& params;
        std::optional<Accounts::Session> session;
    };
    using Handler = std::function<nlohmann::json(const Call&)>;

    explicit RestApi(ServerContext& ctx) : ctx_(ctx) {}

    void add(const std::string& name, Secret secret, std::vector<std::string> required,
             Handler handler);
    void route(httplib::Server& server);

    // Parses a parameter that must hold JSON; none with `error` set otherwise.
    static std::optional<nlohmann::json> jsonParam(const Call& call, const std::string& name,
                                                   std::string* error);

  private:
    struct Entry {
        Secret secret;
        std::vector<std::string> required;
        Handler handler;
    };
    nlohmann::json dispatch(const httplib::Request& req, std::string* call);

    ServerContext& ctx_;
    std::map<std::string, Entry> calls_;
};

}  // namespace kelvo::server
