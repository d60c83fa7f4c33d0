/*
 * Serves sign-in and sign-out over httplib. signIn checks the signed query parameters, then runs a
 * Digest exchange: a request without Authorization gets challenge, which stores a fresh nonce with
 * its opaque value and expiry under mutex_, and the next request is checked by verify, which uses
 * that nonce up. Attempts pass through the shared SignInThrottle before verification, and a
 * verified user gets a session from Accounts whose id and secret form the answer. logout ends the
 * session named by "sid".
 */
#include "server/AuthApi.h"

#include "app/Md5.h"
#include "server/Answer.h"
#include "server/CallParams.h"
#include "server/Random.h"
#include "server/Signer.h"

namespace kelvo::server {

namespace {

// Used both for a failed Digest check and for the refuse-sign-in fault switch.
constexpr const char* kBadCredentials = "用户名或密码错误";

}  // namespace

void AuthApi::route(httplib::Server& server) {
    server.Get("/auth",
               [this](const httplib::Request& req, httplib::Response& res) { signIn(req, res); });
    auto logoutHandler = [this](const httplib::Request& req, httplib::Response& res) {
        logout(req, res);
    };
    server.Get("/logout.php", logoutHandler);
    // Sign-out is accepted by GET and POST alike, through the same handler.
    server.Post("/logout.php", logoutHandler);
}

std::optional<std::map<std::string, std::string>> AuthApi::parseDigest(const std::string& header) {
    if (header.rfind("Digest ", 0) != 0) {
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    // Parsing starts just past the seven characters of "Digest ".
    std::size_t i = 7;
    while (i < header.size()) {
        // Separators are skipped, so `a=1, b="x"` yields a=1 and b=x.
        while (i < header.size() && (header[i] == ' ' || header[i] == ',')) {
            ++i;
        }
        const std::size_t eq = header.find('=', i);
        if (eq == std::string::npos) {
            // A trailing piece with no "=" ends parsing; the pairs read so far are kept.
            break;
        }
        std::string name = header.substr(i, eq - i);
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        i = eq + 1;
        std::string value;
        if (i < header.size() && header[i] == '"') {
            const std::size_t close = header.find('"', i + 1);
            if (close == std::string::npos) {
                // An unterminated quote rejects the whole header.
                return std::nullopt;
            }
            value = header.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const std::size_t comma = header.find(',', i);
            // An unquoted value runs to the next comma or the end, spaces included.
            value = header.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? header.size() : comma;
        }
        // A repeated name keeps its last value.
        values[name] = value;
    }
    return values;
}

void AuthApi::challenge(httplib::Response& res) {
    const std::string nonce = Random::hexOrDie(16);
    const std::string opaque = Random::hexOrDie(16);
    {
        std::lock_guard lock(mutex_);
        const long long now = ServerContext::now();
        for (auto it = nonces_.begin(); it != nonces_.end();) {
            // Expired nonces are dropped on every challenge, so the map holds only unexpired ones.
            it = it->second.expires < now ? nonces_.erase(it) : std::next(it);
        }
        if (nonces_.size() >= kMaxNonces) {
            // At the cap the lexicographically smallest nonce is evicted; with random nonces that
            // is an arbitrary one.
            nonces_.erase(nonces_.begin());
        }
        // The opaque is stored with the nonce so verify can require the client to echo it back.
        nonces_[nonce] = Nonce{opaque, now + kNonceSeconds};
    }
    res.status = 401;
    // Status 401 with this header asks the client to retry with a Digest answer.
    res.set_header("WWW-Authenticate", std::string("Digest realm=\"") + Accounts::kRealm +
                                           "\", qop=\"auth\", nonce=\"" + nonce + "\", opaque=\"" +
                                           opaque + "\"");
    res.set_content(Answer::dump({{"error", "authorization required"}}),
                    "application/json; charset=utf-8");
}

std::optional<long long> AuthApi::verify(const httplib::Request& req,
                                         const std::map<std::string, std::string>& digest) {
    auto get = [&](const char* name) {
        auto it = digest.find(name);
        return it == digest.end() ? std::string() : it->second;
    };
    {
        std::lock_guard lock(mutex_);
        auto it = nonces_.find(get("nonce"));
        if (it == nonces_.end()) {
            return std::nullopt;
        }
        // The nonce is copied and erased before it is checked, so each nonce can answer only once,
        // even when that answer is wrong.
        const Nonce nonce = it->second;
        nonces_.erase(it);
        if (nonce.expires < ServerContext::now() || nonce.opaque != get("opaque")) {
            return std::nullopt;
        }
    }
    const std::string uri = get("uri");
    const std::size_t q = req.target.find('?');
    // The Digest uri may name either the bare path or the full target with its query.
    const std::string path = q == std::string::npos ? req.target : req.target.substr(0, q);
    if (get("realm") != Accounts::kRealm || get("qop") != "auth" ||
        (uri != path && uri != req.target) || get("nc").empty() || get("cnonce").empty()) {
        return std::nullopt;
    }
    const auto user = ctx_.accounts.findUser(get("username"));
    if (!user) {
        return std::nullopt;
    }
    // HA2 = MD5(method:uri) and the expected response = MD5(HA1:nonce:nc:cnonce:auth:HA2), with
    // HA1 taken from the stored account, so the password itself is never needed.
    const std::string ha2 = Md5::of(req.method + ":" + uri);
    const std::string expected = Md5::of(user->ha1 + ":" + get("nonce") + ":" + get("nc") + ":" +
                                         get("cnonce") + ":auth:" + ha2);
    // The constant-time comparison takes the same time however many leading characters match.
    if (!Signer::constantTimeEquals(expected, get("response"))) {
        return std::nullopt;
    }
    return user->id;
}

void AuthApi::signIn(const httplib::Request& req, httplib::Response& res) {
    auto refuse = [&](const std::string& text) { Answer::error(ctx_.faults, "auth", res, text); };
    std::string error;
    // Parameters are read from the raw target, not from httplib's decoded params, so the signature
    // is checked over the bytes as sent.
    const auto params = CallParams::parse(CallParams::queryOf(req.target), &error);
    if (!params) {
        return refuse(error);
    }
    for (const char* name : {"client", "mox_app", "mox_ts", "mox_key"}) {
        if (!params->has(name)) {
            return refuse(std::string("missing parameter ") + name);
        }
    }
    if (params->get("mox_app") != ctx_.config.moxApp()) {
        return refuse("unknown application");
    }
    // All parsed parameters go to Signer::verify with the application secret, and mox_key is
    // expected in upper case.
    if (!Signer::verify(ctx_.config.appSecret(), params->values(), params->get("mox_key"),
                        Signer::Case::Upper)) {
        return refuse("invalid signature");
    }
    if (!ctx_.accounts.clientExists(params->get("client"))) {
        return refuse("client is not exist");
    }
    const std::string authorization = req.get_header_value("Authorization");
    if (authorization.empty()) {
        // The checks above run on both legs of the exchange, so even the challenge needs a signed
        // request from a known client.
        return challenge(res);
    }
    const auto digest = parseDigest(authorization);
    // The throttle key is the claimed username, or "" when the header has none or does not parse.
    const std::string account = digest && digest->count("username") ? digest->at("username") : "";
    const long long now = ServerContext::now();
    // The throttle is consulted before verify, so a throttled attempt does not consume its nonce.
    if (ctx_.throttle.waitFor(account, req.remote_addr, now) > 0) {
        return refuse(SignInThrottle::kTooMany);
    }
    const auto userId = digest ? verify(req, *digest) : std::nullopt;
    // verify has already run, so when this switch refuses, the nonce is spent but no failure is
    // recorded.
    if (ctx_.faults.snapshot().refuseSignIn) {
        return refuse(kBadCredentials);
    }
    if (!userId) {
        // Only a real verification failure is counted, against both the account and the address.
        ctx_.throttle.failed(account, req.remote_addr, now);
        return refuse(kBadCredentials);
    }
    // Success is reported for the account alone, without the address.
    ctx_.throttle.succeeded(account);
    const auto session = ctx_.accounts.createSession(*userId, params->get("client"));
    Answer::json(ctx_.faults, "auth", res, {{"session", session.id}, {"secret", session.secret}});
}

void AuthApi::logout(const httplib::Request& req, httplib::Response& res) {
    std::string error;
    const auto params = CallParams::parse(CallParams::queryOf(req.target), &error);
    // logout answers ok whether or not the query parses or the session exists.
    if (params && !params->get("sid").empty()) {
        ctx_.accounts.endSession(params->get("sid"));
    }
    Answer::json(ctx_.faults, "logout.php", res, {{"result", "ok"}});
}

}  // namespace kelvo::server
