#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/Value.h"
#include "beans/ResponseHearders.h"
#include "service/HttpClient.h"

namespace kelvo {

class Target;

// Registers the installed client with the service and signs an account in through the
// Digest challenge of the sign-in endpoint. Results go to the target under the handler
// name of the call that asked: "YES", the service's error text, "NO", or "连接超时".
class InitClient : public std::enable_shared_from_this<InitClient> {
  public:
    static constexpr double kChallengeTimeoutSeconds = 3;

    static std::shared_ptr<InitClient> initWithTarget(const std::shared_ptr<Target>& target);

    void initClient(const std::string& callBack);
    void login(const std::string& email, const std::string& password, const std::string& callBack);

    // The challenge header read into its four values: "Digest " removed, the rest enclosed
    // in braces, "=" turned into ":", the four names quoted, read as a JSON object.
    static std::shared_ptr<ResponseHearders> parseChallenge(const std::string& header);
    // The "Authorization" header for the challenge, with the timestamp as cnonce and nc.
    static std::string authorization(const std::string& email, const std::string& password,
                                     const ResponseHearders& challenge,
                                     const std::string& currentTime);

    bool end() const { return end_; }
    const std::string& currentTime() const { return currentTime_; }
    const std::string& url() const { return url_; }
    const std::string& function() const { return function_; }
    std::shared_ptr<Target> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Target>& target) { target_ = target; }

  private:
    void challengeAnswered(std::uint64_t attempt, const HttpResponseHead& head);
    void requestDidFinishLoad(const std::string& callBack, const Json& answer);
    void report(const std::string& callBack, const std::string& result);

    bool end_ = false;
    std::string currentTime_;
    std::string url_;
    std::weak_ptr<Target> target_;
    std::string email_;
    std::string pass_;
    std::string function_;
    std::uint64_t attempt_ = 0;
    std::shared_ptr<HttpTask> challenge_;
};

}  // namespace kelvo
