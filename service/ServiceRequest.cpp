#include "service/ServiceRequest.h"

#include <cstdint>
#include <memory>

#include "app/AccountSession.h"
#include "app/ConfigFile.h"
#include "app/JsonReader.h"
#include "app/Log.h"

namespace kelvo {

namespace {

HttpFailure answerFailure(const std::string& description) {
    HttpFailure failure;
    failure.description = description;
    return failure;
}

struct PendingAnswer {
    HttpResponseHead head;
    std::string body;
    bool tooLarge = false;
    // set on the loop by cancel(): an answer still with the reader is then not delivered
    bool cancelled = false;
};

// The transfer as its caller holds it: cancelling it also drops an answer that the network
// already finished and the reader has not handed back yet, so that, as for every transfer, no
// handler runs after cancel() returned.
class ReadAnswerTask : public HttpTask {
  public:
    ReadAnswerTask(std::shared_ptr<HttpTask> transfer, std::shared_ptr<PendingAnswer> pending)
        : transfer_(std::move(transfer)), pending_(std::move(pending)) {}
    void cancel() override {
        pending_->cancelled = true;
        transfer_->cancel();
    }
    std::uint64_t id() const override { return transfer_->id(); }
    const HttpRequest& request() const override { return transfer_->request(); }

  private:
    std::shared_ptr<HttpTask> transfer_;
    std::shared_ptr<PendingAnswer> pending_;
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
                                               Failed failed, AnswerReader::Prepare prepare) {
    auto pending = std::make_shared<PendingAnswer>();
    auto sent = std::make_shared<HttpRequest>(request);
    std::shared_ptr<const AccountSession> session = AccountSession::current();
    // every outcome reaches the loop through the reader, so that a failure or a small answer
    // never overtakes a large answer still being parsed
    auto fail = [pending, sent, session, failed](HttpFailure failure) {
        AnswerReader::shared().after(
            [pending, sent, session, failed, failure = std::move(failure)] {
                if (pending->cancelled) {
                    return;
                }
                if (session->ended()) {
                    Log::line(kDroppedLog);
                    return;
                }
                failed(*sent, failure);
            });
    };
    HttpHandlers handlers;
    handlers.onHead = [pending](const HttpResponseHead& head) { pending->head = head; };
    handlers.onData = [pending](std::string chunk) {
        if (pending->body.size() + chunk.size() > kMaxAnswerBytes) {
            pending->tooLarge = true;
            return;
        }
        pending->body += chunk;
    };
    handlers.onFinish = [pending, sent, session, finished, failed, fail, prepare] {
        long status = pending->head.status;
        if (status < 200 || status > 299) {
            fail(answerFailure("The server answered with HTTP status " + std::to_string(status) +
                               "."));
            return;
        }
        if (pending->tooLarge) {
            fail(answerFailure("The answer is too large."));
            return;
        }
        AnswerReader::shared().read(
            std::move(pending->body), prepare,
            [pending, sent, session, finished, failed](std::optional<Json> answer) {
                if (pending->cancelled) {
                    return;
                }
                if (session->ended()) {
                    Log::line(kDroppedLog);
                    return;
                }
                if (!answer) {
                    failed(*sent, answerFailure("The answer is not JSON."));
                    return;
                }
                finished(*sent, std::move(*answer));
            });
    };
    handlers.onFailure = [fail](const HttpFailure& failure) { fail(failure); };
    return std::make_shared<ReadAnswerTask>(
        HttpClient::shared().start(std::move(request), std::move(handlers)), pending);
}

std::optional<Json> ServiceRequest::parseAnswer(std::string_view body) {
    auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (!body.empty() && isBreak(body.front())) {
        body.remove_prefix(1);
    }
    while (!body.empty() && isBreak(body.back())) {
        body.remove_suffix(1);
    }
    // the reader checks the UTF-8 of every string and the nesting, and throws nothing
    return JsonReader::parse(body, kMaxAnswerDepth);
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
