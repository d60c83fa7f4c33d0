#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ServerProcess.h"

namespace kelvo::server::test {

// A client of the wire protocol written from the protocol's rules alone: its own signer, its
// own escaping and its own Digest computation.
class ServerPeer {
  public:
    using Params = std::vector<std::pair<std::string, std::string>>;
    struct Reply {
        int status = 0;
        std::string body;
        httplib::Headers headers;
        nlohmann::json json() const;
    };

    static constexpr const char* kAppSecret = "kelvo-local-app-secret";
    static constexpr const char* kMoxApp = "1001";
    static constexpr const char* kDi = "kelvo-tablet";

    // With a control token, every request carries it (a peer that drives /_control/).
    explicit ServerPeer(int port, const std::string& controlToken = "");

    static std::string md5(const std::string& text);
    static std::string upper(std::string text);
    // Secret + each name and value in ascending name order, "mox_key" left out.
    static std::string sign(const std::string& secret, const Params& params, bool upperCase);
    // The client's escaping: control characters, space, "#%<>{}|\^[]`" and every byte outside
    // ASCII become %XX; everything else (also "&", "=", "+") stays.
    static std::string escape(const std::string& text);
    static std::string query(const Params& params);
    static std::string timestamp();

    Reply get(const std::string& target, const httplib::Headers& headers = {});
    Reply post(const std::string& target, const httplib::Headers& headers = {},
               const std::string& body = "", const std::string& contentType = "");

    // Registration and sign-in; both leave their values in the peer.
    std::string registerClient();
    // The Digest sign-in; the answer map ("session" and "secret", or "error").
    nlohmann::json signIn(const std::string& user, const std::string& password);

    // A REST call signed with the session secret (upper case); mox_sid, mox_ts and mox_svc
    // are added.
    nlohmann::json call(const std::string& svc, Params params);
    // The full target of such a call (for tests that alter it).
    std::string callTarget(const std::string& svc, Params params);

    // The whole upload conversation; returns the final mkfile answer or the failing answer.
    nlohmann::json upload(const std::string& folder, const std::string& name,
                          const std::string& content, std::vector<std::string>* statuses = nullptr,
                          long long stopAfterBlocks = -1);
    nlohmann::json uploadStep(const std::string& step, const Params& params);
    nlohmann::json uploadBlock(const Params& params, const std::string& bytes);

    std::string fileUrl(const std::string& folder, const std::string& name);
    static std::string pathOfUrl(const std::string& url);

    std::string client;
    std::string session;
    std::string secret;
    std::string ts = timestamp();
    std::string uploadSecret;
    std::string uploadTstr;
    std::string uploadHost;
    // The target and the Authorization header of the last Digest answer sent.
    std::pair<std::string, std::string> lastSignIn;

  private:
    httplib::Client http_;
};

}  // namespace kelvo::server::test
