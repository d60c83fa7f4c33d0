#pragma once

#include "server/RestApi.h"
#include "server/ServerContext.h"

namespace kelvo::server {

// The account calls of the REST endpoint: client registration, account information,
// password recovery and password change.
class AccountCalls {
  public:
    explicit AccountCalls(ServerContext& ctx) : ctx_(ctx) {}
    void addTo(RestApi& api);

  private:
    nlohmann::json createClient(const RestApi::Call& call);
    nlohmann::json getInfo(const RestApi::Call& call);
    nlohmann::json forgotPassword(const RestApi::Call& call);
    nlohmann::json update(const RestApi::Call& call);

    ServerContext& ctx_;
};

}  // namespace kelvo::server
