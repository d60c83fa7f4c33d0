/*
 * Registers four named REST calls with RestApi, each with the secret kind and the parameter names
 * it needs. Each call answers with a JSON object that holds either result fields or an "error".
 * The handlers read accounts, the file tree, options and the sign-in throttle from the shared
 * ServerContext, and update is the only one that changes an account.
 */
#include "server/AccountCalls.h"

#include <cstdio>

#include "app/Md5.h"
#include "server/Signer.h"

namespace kelvo::server {

namespace {

constexpr const char* kWrongPassword = "密码错误";
constexpr const char* kProductName = "个人免费版";

}  // namespace

void AccountCalls::addTo(RestApi& api) {
    using S = RestApi::Secret;
    api.add("mox.auth.createClient", S::App, {"device", "type"},
            [this](const RestApi::Call& c) { return createClient(c); });
    api.add("mox.user.getInfo", S::Session, {"attrs"},
            [this](const RestApi::Call& c) { return getInfo(c); });
    api.add("mox.auth.forgotPassword", S::AppRecovery, {"account"},
            [this](const RestApi::Call& c) { return forgotPassword(c); });
    api.add("mox.auth.update", S::App, {"account", "attributes", "key"},
            [this](const RestApi::Call& c) { return update(c); });
}

nlohmann::json AccountCalls::createClient(const RestApi::Call& call) {
    const std::string device = call.params.get("device");
    // Only type "1" is accepted, and the device name must be 1 to 128 bytes.
    if (device.empty() || device.size() > 128 || call.params.get("type") != "1") {
        return {{"error", "invalid device"}};
    }
    const auto client = ctx_.accounts.createClient(device);
    return {{"client", client.id}, {"secret", client.secret}};
}

nlohmann::json AccountCalls::getInfo(const RestApi::Call& call) {
    std::string error;
    const auto attrs = RestApi::jsonParam(call, "attrs", &error);
    if (!attrs || !attrs->is_array()) {
        return {{"error", error.empty() ? "attrs must be a list" : error}};
    }
    const auto user = ctx_.accounts.userById(call.session->userId);
    if (!user) {
        return {{"error", "user unknown"}};
    }
    // Every attribute a client may ask for is built up front; only the requested ones are copied
    // into the answer.
    const nlohmann::json all = {
        {"product.spacecapacity", user->capacity},
        {"profile.usedspacecapacity", ctx_.tree.usedSpace(user->id)},
        {"profile.spaceextcapacity", 0},
        {"product.fileuploadsize", ctx_.options.maxFileSize},
        {"user.username", user->name},
        {"user.uid", std::to_string(user->id)},
        {"product.productname", kProductName},
    };
    nlohmann::json answer = nlohmann::json::object();
    for (const auto& name : *attrs) {
        // Unknown or non-string names are skipped silently, so asking for ["user.uid", 5, "x"]
        // gives only user.uid.
        if (name.is_string() && all.contains(name.get<std::string>())) {
            answer[name.get<std::string>()] = all[name.get<std::string>()];
        }
    }
    return answer;
}

nlohmann::json AccountCalls::forgotPassword(const RestApi::Call& call) {
    // The same answer whether or not the account exists, so the call reveals no accounts.
    const std::string account = call.params.get("account");
    // Only existing accounts are logged, and a name that fails isValidName is printed as "?".
    if (ctx_.accounts.findUser(account)) {
        std::printf("password recovery asked for account %s (no mail is sent)\n",
                    Accounts::isValidName(account) ? account.c_str() : "?");
        std::fflush(stdout);
    }
    return {{"result", "如果该账号存在,找回密码的邮件已发出"}};
}

nlohmann::json AccountCalls::update(const RestApi::Call& call) {
    const std::string account = call.params.get("account");
    const long long now = ServerContext::now();
    // the old password's proof can be guessed at as a sign-in can
    if (ctx_.throttle.waitFor(account, call.req.remote_addr, now) > 0) {
        return {{"error", SignInThrottle::kTooMany}};
    }
    const auto user = ctx_.accounts.findUser(account);
    // key = MD5(HA1 + mox_ts): proves the old password without sending it.
    if (!user || !Signer::constantTimeEquals(Md5::of(user->ha1 + call.params.get("mox_ts")),
                                             call.params.get("key"))) {
        ctx_.throttle.failed(account, call.req.remote_addr, now);
        return {{"error", kWrongPassword}};
    }
    // The throttle is cleared once the old password is proven, even if the new attributes are then
    // rejected.
    ctx_.throttle.succeeded(account);
    std::string error;
    const auto attributes = RestApi::jsonParam(call, "attributes", &error);
    if (!attributes || !attributes->is_object() || !attributes->contains("password") ||
        !(*attributes)["password"].is_string()) {
        return {{"error", error.empty() ? "attributes must hold a password" : error}};
    }
    const std::string password = (*attributes)["password"].get<std::string>();
    // The new password must be 1 to 128 bytes with no NUL byte; it is stored only as the HA1 of
    // the user's name and the password.
    if (password.empty() || password.size() > 128 || password.find('\0') != std::string::npos) {
        return {{"error", "invalid new password"}};
    }
    if (!ctx_.accounts.setHa1(user->id, Accounts::ha1(user->name, password))) {
        return {{"error", "internal error"}};
    }
    return {{"result", "修改成功"}};
}

}  // namespace kelvo::server
