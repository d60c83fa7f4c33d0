#include "service/ServiceRequest.h"

#include "app/ConfigFile.h"

namespace kelvo {

namespace {

// Deeper nesting than the limit is refused before the recursive parser sees it.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

HttpFailure answerFailure(const std::string& description) {
    HttpFailure failure;
    failure.description = description;
    return failure;
}

struct PendingAnswer {
    HttpResponseHead head;
    std::string body;
    bool tooLarge = false;
};

}  // namespace

HttpRequest ServiceRequest::settings(const std::string& url, const std::string& callBack) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutSeconds = kTimeoutSeconds;
    std::string di = ConfigFile::current().di();
    if (!di.empty()) {
        request.headers.emplace_back("DI", di);
    }
    if (!callBack.empty()) {
        request.userInfo["callBack"] = callBack;
    }
    return request;
}

std::shared_ptr<HttpTask> ServiceRequest::send(HttpRequest request, Finished finished,
                                               Failed failed) {
    auto pending = std::make_shared<PendingAnswer>();
    auto sent = std::make_shared<HttpRequest>(request);
    HttpHandlers handlers;
    handlers.onHead = [pending](const HttpResponseHead& head) { pending->head = head; };
    handlers.onData = [pending](std::string chunk) {
        if (pending->body.size() + chunk.size() > kMaxAnswerBytes) {
            pending->tooLarge = true;
            return;
        }
        pending->body += chunk;
    };
    handlers.onFinish = [pending, sent, finished, failed] {
        long status = pending->head.status;
        if (status < 200 || status > 299) {
            failed(*sent, answerFailure("The server answered with HTTP status " +
                                        std::to_string(status) + "."));
            return;
        }
        if (pending->tooLarge) {
            failed(*sent, answerFailure("The answer is too large."));
            return;
        }
        auto answer = parseAnswer(pending->body);
        if (!answer) {
            failed(*sent, answerFailure("The answer is not JSON."));
            return;
        }
        finished(*sent, *answer);
    };
    handlers.onFailure = [sent, failed](const HttpFailure& failure) { failed(*sent, failure); };
    return HttpClient::shared().start(std::move(request), std::move(handlers));
}

std::optional<Json> ServiceRequest::parseAnswer(std::string_view body) {
    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (!body.empty() && isBreak(body.front())) {
        body.remove_prefix(1);
    }
    while (!body.empty() && isBreak(body.back())) {
        body.remove_suffix(1);
    }
    if (!nestingWithin(body, kMaxAnswerDepth)) {
        return std::nullopt;
    }
    // the parser checks the UTF-8 of every string; it throws nothing when told not to
    Json answer = Json::parse(body.begin(), body.end(), nullptr, false);
    if (answer.is_discarded()) {
        return std::nullopt;
    }
    return answer;
}

std::string ServiceRequest::failureMessage(const std::string& description) {
    if (description.find("offline") != std::string::npos) {
        return "网络连接错误.";
    }
    if (description.find("timeout") != std::string::npos) {
        return "网络连接超时.";
    }
    return "网络连接异常,请检查您的网络连接是否正常";
}

}  // namespace kelvo
