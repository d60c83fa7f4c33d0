/*
 * Talks to the service on behalf of one target. initClient registers the client. login runs two
 * requests: a bare GET whose response head carries the Digest challenge, then the signed request
 * built from that challenge. Both paths end in requestDidFinishLoad, which stores the returned
 * values in the session store and reports to the target. The state between the two login steps
 * lives in the members: login sets url_, email_, pass_, function_ and currentTime_, and
 * challengeAnswered reads them. attempt_ and end_ stop the handlers of an older or already handled
 * challenge from acting.
 */
#include "service/InitClient.h"

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "beans/Data2Json.h"
#include "service/CallIndex.h"
#include "service/ServiceRequest.h"

namespace kelvo {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string orNull(const std::optional<std::string>& value) {
    // Absent challenge values enter the digest and the header as the text (null).
    return value.value_or("(null)");
}

}  // namespace

std::shared_ptr<InitClient> InitClient::initWithTarget(const std::shared_ptr<Target>& target) {
    auto client = std::make_shared<InitClient>();
    // The target is held weakly, so report does nothing once it is gone.
    client->target_ = target;
    return client;
}

void InitClient::initClient(const std::string& callBack) {
    const ConfigFile& config = ConfigFile::current();
    currentTime_ = Signer::timestamp();
    function_ = callBack;
    ServiceCall call = CallIndex::createClient(config.appSecret(), IZENTCommon::deviceID(),
                                               config.moxApp(), currentTime_);
    // The handlers hold the client, so it lives until the answer or the failure arrives, even if
    // the caller lets go of it.
    auto self = shared_from_this();
    ServiceRequest::send(
        ServiceRequest::settings(call.url(), callBack),
        [self, callBack](const HttpRequest&, const Json& answer) {
            self->requestDidFinishLoad(callBack, answer);
        },
        [self, callBack](const HttpRequest&, const HttpFailure& failure) {
            Log::line("InitClient 注册失败: " + failure.description);
            self->report(callBack, "NO");
        });
}

void InitClient::login(const std::string& email, const std::string& password,
                       const std::string& callBack) {
    const ConfigFile& config = ConfigFile::current();
    // a new attempt always handles its own challenge, whatever became of the last one
    end_ = false;
    if (challenge_) {
        challenge_->cancel();
        challenge_.reset();
    }
    currentTime_ = Signer::timestamp();
    email_ = email;
    pass_ = password;
    function_ = callBack;
    Log::line("登录回调: " + callBack);
    ServiceCall call = CallIndex::signIn(config.appSecret(), IZENTCommon::session().value("client"),
                                         config.moxApp(), currentTime_);
    url_ = call.url();
    Log::line("登录地址: " + url_);

    HttpRequest request;
    request.url = url_;
    request.headTimeoutSeconds = kChallengeTimeoutSeconds;
    request.timeoutSeconds = kChallengeTimeoutSeconds;
    if (!config.di().empty()) {
        request.headers.emplace_back("DI", config.di());
    }
    // Each attempt gets a new number; the handlers of an earlier challenge compare theirs with
    // attempt_ and do nothing.
    std::uint64_t attempt = ++attempt_;
    auto self = shared_from_this();
    // Only the head is wanted, so no onData or onFinish is set; the head and idle time-outs of
    // kChallengeTimeoutSeconds end an unanswered challenge in onFailure.
    HttpHandlers handlers;
    handlers.onHead = [self, attempt](const HttpResponseHead& head) {
        self->challengeAnswered(attempt, head);
    };
    handlers.onFailure = [self, attempt, callBack](const HttpFailure& failure) {
        if (attempt != self->attempt_ || self->end_) {
            return;
        }
        Log::line("InitClient 质询请求失败: " + failure.description);
        self->report(callBack, "连接超时");
    };
    challenge_ = HttpClient::shared().start(std::move(request), std::move(handlers));
}

void InitClient::challengeAnswered(std::uint64_t attempt, const HttpResponseHead& head) {
    if (attempt != attempt_ || end_) {
        return;
    }
    Log::line("质询应答: HTTP " + std::to_string(head.status));
    // Set before the cancel so that nothing else from this challenge counts; it stays true until
    // the signed request is answered or fails, or until a new login clears it.
    end_ = true;
    // the challenge's body is of no use; its end must not report anything either
    if (challenge_) {
        challenge_->cancel();
        challenge_.reset();
    }
    // A missing header is read as an empty string, which is parsed from {}.
    auto challenge = parseChallenge(head.header("Www-Authenticate").value_or(""));
    HttpRequest request = ServiceRequest::settings(url_, function_);
    request.headers.emplace_back("Authorization",
                                 authorization(email_, pass_, *challenge, currentTime_));
    std::string callBack = function_;
    auto self = shared_from_this();
    ServiceRequest::send(
        std::move(request),
        [self, callBack](const HttpRequest&, const Json& answer) {
            self->requestDidFinishLoad(callBack, answer);
        },
        [self, callBack](const HttpRequest&, const HttpFailure& failure) {
            Log::line("InitClient 登录失败: " + failure.description);
            self->end_ = false;
            self->report(callBack, "NO");
        });
}

std::shared_ptr<ResponseHearders> InitClient::parseChallenge(const std::string& header) {
    std::string text = header;
    replaceAll(text, "Digest ", "");
    text = "{" + text + "}";
    replaceAll(text, "=", ":");
    for (const char* word : {"realm", "qop", "nonce", "opaque"}) {
        replaceAll(text, word, std::string("\"") + word + "\"");
    }
    return Data2Json::json2Bean<ResponseHearders>(text);
}

std::string InitClient::authorization(const std::string& email, const std::string& password,
                                      const ResponseHearders& challenge,
                                      const std::string& currentTime) {
    const std::string realm = orNull(challenge.realm);
    const std::string nonce = orNull(challenge.nonce);
    const std::string qop = orNull(challenge.qop);
    const std::string opaque = orNull(challenge.opaque);
    // The Digest sums: with email e, realm r and password p, ha1 is md5 of e:r:p and ha2 hashes
    // the fixed GET:/auth; the response chains ha1, the nonce, the timestamp twice (as nc and as
    // cnonce), the qop and ha2.
    const std::string ha1 = IZENTCommon::md5(email + ":" + realm + ":" + password);
    const std::string ha2 = IZENTCommon::md5("GET:/auth");
    const std::string response = IZENTCommon::md5(ha1 + ":" + nonce + ":" + currentTime + ":" +
                                                  currentTime + ":" + qop + ":" + ha2);
    Log::secret(password);
    Log::secret(ha1);
    Log::secret(response);
    return "Digest username=" + Data2Json::quote(email) + ",realm=\"" + realm + "\",nonce=\"" +
           nonce + "\",uri=\"/auth\",cnonce=\"" + currentTime + "\",nc=\"" + currentTime +
           "\",response=\"" + response + "\",qop=\"" + qop + "\",opaque=\"" + opaque + "\"";
}

void InitClient::requestDidFinishLoad(const std::string& callBack, const Json& answer) {
    if (answer.is_object()) {
        for (const char* key : {"secret", "session"}) {
            if (answer.contains(key)) {
                Log::secret(Data2Json::valueText(answer[key]));
            }
        }
    }
    Log::line("InitClient 返回值：" + answer.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (answer.is_object()) {
        SessionStore& session = IZENTCommon::session();
        if (answer.contains("secret")) {
            session.set("secret", Data2Json::valueText(answer["secret"]));
        }
        // An answer with both client and session reports YES twice, and one that also has error
        // reports the error text after them.
        if (answer.contains("client")) {
            session.set("client", Data2Json::valueText(answer["client"]));
            report(callBack, "YES");
        }
        if (answer.contains("session")) {
            session.set("session", Data2Json::valueText(answer["session"]));
            report(callBack, "YES");
        }
        if (answer.contains("error")) {
            report(callBack, Data2Json::valueText(answer["error"]));
        }
    }
    // Cleared after any answer, even one that was not an object and so stored and reported
    // nothing.
    end_ = false;
}

void InitClient::report(const std::string& callBack, const std::string& result) {
    if (auto target = target_.lock()) {
        IZENTCommon::doDelegate(target, callBack, Value(result));
    }
}

}  // namespace kelvo
