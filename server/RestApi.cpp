/*
 * Holds the named calls of /rest.php, each with its kind of secret, its required parameters and
 * its handler, and answers GET and POST on that path through dispatch. dispatch reads parameters
 * from the query only, finds the call by mox_svc, checks that every required parameter is present
 * and that mox_ts is digits, and chooses the secret: the application's, or that of the session
 * found by mox_sid. It then verifies mox_key over the parameters and only after that runs the
 * handler. Every outcome, errors included, leaves as a JSON answer through Answer::json.
 */
#include "server/RestApi.h"

#include "server/Answer.h"
#include "server/Signer.h"

namespace kelvo::server {

namespace {

constexpr const char* kRecoveryApp = "73515";
constexpr const char* kRecoverySignedApp = "48257";

}  // namespace

void RestApi::add(const std::string& name, Secret secret, std::vector<std::string> required,
                  Handler handler) {
    // A name added twice keeps the later entry.
    calls_[name] = Entry{secret, std::move(required), std::move(handler)};
}

void RestApi::route(httplib::Server& server) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        std::string call;
        nlohmann::json answer;
        try {
            // dispatch sets the call name before any lookup can fail, so the answer is tied to the
            // requested mox_svc even for an unknown service; the name stays empty when the query
            // does not parse.
            answer = dispatch(req, &call);
        } catch (const std::exception& e) {
            // A JSON value of an unexpected kind deep inside a parameter.
            answer = {{"error", std::string("invalid request: ") + e.what()}};
        }
        Answer::json(ctx_.faults, call, res, answer);
    };
    server.Get("/rest.php", handle);
    server.Post("/rest.php", handle);
}

std::optional<nlohmann::json> RestApi::jsonParam(const Call& call, const std::string& name,
                                                 std::string* error) {
    // Parsed without exceptions; text that is not JSON comes back discarded.
    auto value = nlohmann::json::parse(call.params.get(name), nullptr, false);
    if (value.is_discarded()) {
        *error = name + " is not JSON";
        return std::nullopt;
    }
    return value;
}

nlohmann::json RestApi::dispatch(const httplib::Request& req, std::string* callName) {
    std::string error;
    const auto params = CallParams::parse(CallParams::queryOf(req.target), &error);
    if (!params) {
        return {{"error", error}};
    }
    *callName = params->get("mox_svc");
    const auto found = calls_.find(*callName);
    if (found == calls_.end()) {
        return {{"error", "unknown service " + *callName}};
    }
    const Entry& entry = found->second;
    std::vector<std::string> required = entry.required;
    required.insert(required.end(), {"mox_ts", "mox_key"});
    if (entry.secret == Secret::Session) {
        required.push_back("mox_sid");
    } else {
        required.push_back("mox_app");
    }
    for (const std::string& name : required) {
        if (!params->has(name)) {
            return {{"error", "missing parameter " + name}};
        }
    }
    const std::string ts = params->get("mox_ts");
    // Accepts 1 to 20 decimal digits: "1700000000" passes, while "", "-5" and "17e9" fail.
    if (ts.empty() || ts.size() > 20 || ts.find_first_not_of("0123456789") != std::string::npos) {
        return {{"error", "invalid mox_ts"}};
    }

    Call call{req, *params, std::nullopt};
    std::string secret;
    std::map<std::string, std::string> signedParams = params->values();
    switch (entry.secret) {
        case Secret::App:
            if (params->get("mox_app") != ctx_.config.moxApp()) {
                return {{"error", "unknown application"}};
            }
            secret = ctx_.config.appSecret();
            break;
        case Secret::AppRecovery:
            if (params->get("mox_app") != kRecoveryApp) {
                return {{"error", "unknown application"}};
            }
            // The signature is checked as if mox_app held the other id, using the application's
            // secret.
            signedParams["mox_app"] = kRecoverySignedApp;
            secret = ctx_.config.appSecret();
            break;
        case Secret::Session:
            call.session = ctx_.accounts.session(params->get("mox_sid"));
            if (!call.session) {
                return {{"error", "session unknown or expired"}};
            }
            secret = call.session->secret;
            break;
    }
    // Every failure above returns before this point, so a handler runs only for a known call that
    // has all its parameters and a valid signature.
    if (!Signer::verify(secret, signedParams, params->get("mox_key"), Signer::Case::Upper)) {
        return {{"error", "invalid signature"}};
    }
    return entry.handler(call);
}

}  // namespace kelvo::server
