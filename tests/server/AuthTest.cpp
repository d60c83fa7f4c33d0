#include <gtest/gtest.h>

#include <regex>

#include "ServerFixture.h"

namespace kelvo::server::test {
namespace {

class AuthTest : public ServerFixture {};

TEST_F(AuthTest, RegistrationAnswersClientAndSecret) {
    ServerPeer peer(port());
    ServerPeer::Params p = {{"device", "dev1"},
                            {"mox_app", ServerPeer::kMoxApp},
                            {"mox_svc", "mox.auth.createClient"},
                            {"mox_ts", "1700000000"},
                            {"type", "1"}};
    p.push_back({"mox_key", ServerPeer::sign(ServerPeer::kAppSecret, p, true)});
    const auto answer = peer.get("/rest.php?" + ServerPeer::query(p)).json();
    EXPECT_EQ(answer["client"].get<std::string>().size(), 32u);
    EXPECT_EQ(answer["secret"].get<std::string>().size(), 32u);
}

TEST_F(AuthTest, ChallengeCarriesExactlyTheFourQuotedParameters) {
    ServerPeer peer(port());
    peer.registerClient();
    ServerPeer::Params p = {
        {"client", peer.client}, {"mox_app", ServerPeer::kMoxApp}, {"mox_ts", "1700000000"}};
    p.push_back({"mox_key", ServerPeer::sign(ServerPeer::kAppSecret, p, true)});
    const auto reply = peer.get("/auth?" + ServerPeer::query(p));
    EXPECT_EQ(reply.status, 401);
    std::string header;
    for (const auto& [name, value] : reply.headers) {
        if (name == "WWW-Authenticate") {
            header = value;
        }
    }
    EXPECT_TRUE(
        std::regex_match(header, std::regex(R"(Digest realm="MOX Passport", qop="auth", )"
                                            R"(nonce="[0-9a-f]{32}", opaque="[0-9a-f]{32}")")))
        << header;
}

TEST_F(AuthTest, DigestSignInChecksThePassword) {
    struct Case {
        const char* user;
        const char* password;
        bool signsIn;
    };
    const Case cases[] = {{"alice", "alice-pass", true},
                          {"alice", "wrong", false},
                          {"alice", "", false},
                          {"nobody", "alice-pass", false},
                          {"bob", "bob-pass", true}};
    for (const auto& c : cases) {
        ServerPeer peer(port());
        peer.registerClient();
        const auto answer = peer.signIn(c.user, c.password);
        EXPECT_EQ(answer.contains("session"), c.signsIn) << c.user << " " << c.password;
        EXPECT_EQ(answer.contains("secret"), c.signsIn);
        EXPECT_EQ(answer.contains("error"), !c.signsIn);
    }
}

TEST_F(AuthTest, SignInRefusedForUnknownClientOrBadSignature) {
    ServerPeer peer(port());
    peer.registerClient();
    const std::string good = peer.client;
    struct Case {
        std::string client;
        std::string app;
        bool spoilKey;
    };
    const Case cases[] = {{"0123456789abcdef0123456789abcdef", ServerPeer::kMoxApp, false},
                          {good, "9999", false},
                          {good, ServerPeer::kMoxApp, true}};
    for (const auto& c : cases) {
        ServerPeer::Params p = {{"client", c.client}, {"mox_app", c.app}, {"mox_ts", "1"}};
        std::string key = ServerPeer::sign(ServerPeer::kAppSecret, p, true);
        if (c.spoilKey) {
            key[0] = key[0] == 'A' ? 'B' : 'A';
        }
        p.push_back({"mox_key", key});
        const auto reply = peer.get("/auth?" + ServerPeer::query(p));
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.json().contains("error")) << reply.body;
    }
}

TEST_F(AuthTest, ANonceServesOneSignInOnly) {
    // The peer's second request, replayed with the same Authorization header, is refused.
    ServerPeer peer(port());
    peer.registerClient();
    ASSERT_TRUE(peer.signIn("alice", "alice-pass").contains("session"));
    {
        const auto records = peer.get("/_control/requests").json();
        nlohmann::json last;
        for (const auto& r : records) {
            if (r["path"] == "/auth" && r["status"] == 200) {
                last = r;
            }
        }
        ASSERT_TRUE(last.is_object());
        ServerPeer::Params p;
        for (const auto& [name, value] : last["params"].items()) {
            p.push_back({name, value.get<std::string>()});
        }
        const auto replay = peer.get("/auth?" + ServerPeer::query(p),
                                     {{"Authorization", last["headers"]["Authorization"]}});
        EXPECT_TRUE(replay.json().contains("error"));
    }
}

TEST_F(AuthTest, SessionWorksUntilSignOut) {
    EXPECT_TRUE(alice_->call("mox.user.getInfo", {{"attrs", R"(["user.username"])"}})
                    .contains("user.username"));
    alice_->get("/logout.php?sid=" + alice_->session + "&ts=1&key=2");
    EXPECT_TRUE(
        alice_->call("mox.user.getInfo", {{"attrs", R"(["user.username"])"}}).contains("error"));
}

TEST_F(AuthTest, AccountInformationAnswersTheAttributesAsked) {
    const auto answer = alice_->call(
        "mox.user.getInfo",
        {{"attrs", R"(["product.spacecapacity", "profile.usedspacecapacity",)"
                   R"("profile.spaceextcapacity","product.fileuploadsize","user.username",)"
                   R"("user.uid","product.productname"])"}});
    EXPECT_EQ(answer["user.username"], "alice");
    EXPECT_GT(answer["product.spacecapacity"].get<long long>(), 0);
    EXPECT_TRUE(answer.contains("profile.usedspacecapacity"));
    EXPECT_TRUE(answer.contains("product.productname"));
}

TEST_F(AuthTest, PasswordChangeNeedsTheKeyOfTheOldPassword) {
    ASSERT_TRUE(ServerFixture::signedIn("bob", "bob-pass")->session.size() == 32);
    auto change = [&](const std::string& oldPassword, const std::string& newPassword) {
        const std::string ts = ServerPeer::timestamp();
        const std::string key =
            ServerPeer::md5(ServerPeer::md5("bob:MOX Passport:" + oldPassword) + ts);
        ServerPeer::Params signedParams = {{"account", "bob"},
                                           {"attributes", "{\"password\":\"" + newPassword + "\"}"},
                                           {"key", key},
                                           {"mox_app", ServerPeer::kMoxApp},
                                           {"mox_svc", "mox.auth.update"},
                                           {"mox_ts", ts}};
        const std::string sig = ServerPeer::sign(ServerPeer::kAppSecret, signedParams, true);
        ServerPeer::Params p = {{"mox_svc", "mox.auth.update"},
                                signedParams[0],
                                signedParams[1],
                                signedParams[2],
                                signedParams[3],
                                signedParams[5],
                                {"mox_key", sig}};
        return ServerPeer(port()).get("/rest.php?" + ServerPeer::query(p)).json();
    };
    EXPECT_TRUE(change("not-the-password", "x1").contains("error"));
    EXPECT_TRUE(change("bob-pass", "bob-new").contains("result"));
    EXPECT_TRUE(signedIn("bob", "bob-new")->session.size() == 32);
    EXPECT_TRUE(signedIn("bob", "bob-pass")->session.empty());
    EXPECT_TRUE(change("bob-new", "bob-pass").contains("result"));
}

TEST_F(AuthTest, RecoveryIsSignedOverTheOtherApplicationNumber) {
    auto recover = [&](const std::string& signedApp) {
        ServerPeer::Params signedParams = {{"account", "alice"},
                                           {"mox_app", signedApp},
                                           {"mox_svc", "mox.auth.forgotPassword"},
                                           {"mox_ts", "1700000000"}};
        const std::string sig = ServerPeer::sign(ServerPeer::kAppSecret, signedParams, true);
        return ServerPeer(port())
            .get(
                "/rest.php?account=alice&mox_app=73515&mox_svc=mox.auth.forgotPassword"
                "&mox_ts=1700000000&mox_key=" +
                sig)
            .json();
    };
    EXPECT_TRUE(recover("48257").contains("result"));
    EXPECT_TRUE(recover("73515").contains("error"));
}

}  // namespace
}  // namespace kelvo::server::test
