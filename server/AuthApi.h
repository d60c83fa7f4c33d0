#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/ServerContext.h"

namespace kelvo::server {

// The sign-in endpoint "auth" (an HTTP Digest exchange, RFC 2617 with qop "auth") and the
// sign-out page "logout.php".
class AuthApi {
  public:
    static constexpr long long kNonceSeconds = 300;
    static constexpr std::size_t kMaxNonces = 10000;

    explicit AuthApi(ServerContext& ctx) : ctx_(ctx) {}
    void route(httplib::Server& server);

    // The parameters of an "Authorization: Digest ..." header; none when it is not one.
    static std::optional<std::map<std::string, std::string>> parseDigest(const std::string& header);

  private:
    void signIn(const httplib::Request& req, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    void challenge(httplib::Response& res);
    // Checks the Digest answer; the nonce is used up whatever the outcome.
    std::optional<long long> verify(const httplib::Request& req,
                                    const std::map<std::string, std::string>& digest);

    struct Nonce {
        std::string opaque;
        long long expires = 0;
    };
    ServerContext& ctx_;
    std::mutex mutex_;
    std::map<std::string, Nonce> nonces_;
};

}  // namespace kelvo::server
