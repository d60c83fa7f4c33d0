#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/AnswerReader.h"
#include "service/HttpClient.h"

namespace kelvo {

// The request settings of every REST and upload-server call, and the routing of its
// answer: a JSON map to `finished`, anything else to `failed`.
class ServiceRequest {
  public:
    // The answer is the handler's to keep: a listing's records are taken out of it.
    using Finished = std::function<void(const HttpRequest& request, Json answer)>;
    using Failed = std::function<void(const HttpRequest& request, const HttpFailure& failure)>;

    static constexpr double kTimeoutSeconds = 300;
    // An answer larger than this is refused rather than held in memory.
    static constexpr std::size_t kMaxAnswerBytes = 256u << 20;
    // Answers nested deeper than this are refused before they are parsed.
    static constexpr int kMaxAnswerDepth = 128;

    // GET, header "DI" (left out when the configuration has none), 300-second time-out,
    // the handler name under "callBack" of the user information when one is given.
    static HttpRequest settings(const std::string& url, const std::string& callBack = "");

    // What the log says of an answer dropped because its account session ended.
    static constexpr const char* kDroppedLog = "会话已结束, 丢弃应答";

    // Starts the request. Connection failures, a status outside 200-299 and an answer that
    // is not JSON reach `failed`; the parsed answer reaches `finished`. Both on the run loop,
    // in the order the transfers ended, and neither once the account session the request was
    // started in has ended. The answer is parsed off the loop (AnswerReader), and `prepare`,
    // when given, turns it there into what `finished` receives.
    static std::shared_ptr<HttpTask> send(HttpRequest request, Finished finished, Failed failed,
                                          AnswerReader::Prepare prepare = {});

    // The body decoded as UTF-8, line breaks at both ends trimmed, parsed as JSON.
    static std::optional<Json> parseAnswer(std::string_view body);

    // The message of the file calls for a failure: "offline", then "timeout", else the
    // general text.
    static std::string failureMessage(const std::string& description);
};

}  // namespace kelvo
