/*
 * Exercises sign-in and account calls of a running test server: client registration, the Digest
 * challenge, password sign-in, nonce reuse, sign-out, account information, password change,
 * download addresses and recovery, and also the SignInThrottle lock arithmetic directly. Requests
 * to /rest.php and /auth are signed with ServerPeer::sign under the application secret, and the
 * signature is appended as mox_key after it is computed. The fixture supplies signed-in peers such
 * as alice_, and signedIn opens new ones; a 32-character session marks success. The guessing test
 * starts its own server process, so erin's lockouts stay in that process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "ServerFixture.h"
#include "server/SignInThrottle.h"

namespace kelvo::server::test {
namespace {

class AuthTest : public ServerFixture {
  protected:
    // mox.auth.update, proving the old password with its key as the settings screen does.
    static nlohmann::json changePassword(const std::string& user, const std::string& oldPassword,
                                         const std::string& newPassword) {
        const std::string ts = ServerPeer::timestamp();
        // The key is md5 of md5("user:MOX Passport:old password") followed by the timestamp, so
        // only a caller knowing the old password can produce it.
        const std::string key =
            ServerPeer::md5(ServerPeer::md5(user + ":MOX Passport:" + oldPassword) + ts);
        ServerPeer::Params signedParams = {{"account", user},
                                           {"attributes", "{\"password\":\"" + newPassword + "\"}"},
                                           {"key", key},
                                           {"mox_app", ServerPeer::kMoxApp},
                                           {"mox_svc", "mox.auth.update"},
                                           {"mox_ts", ts}};
        // The signature covers all six signed parameters, mox_svc included.
        const std::string sig = ServerPeer::sign(ServerPeer::kAppSecret, signedParams, true);
        // Index 4 is left out because mox_svc is already the first entry; the rest follow in their
        // signed order.
        ServerPeer::Params p = {{"mox_svc", "mox.auth.update"},
                                signedParams[0],
                                signedParams[1],
                                signedParams[2],
                                signedParams[3],
                                signedParams[5],
                                {"mox_key", sig}};
        return ServerPeer(port()).get("/rest.php?" + ServerPeer::query(p)).json();
    }
};

// The signature is computed before mox_key is appended, so it covers only the five parameters
// above; both answered values must be 32 characters.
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

// A request with a freshly registered client and no credentials gets 401; the regex pins the
// realm, the parameter order and two 32-hex-digit values.
TEST_F(AuthTest, ChallengeCarriesExactlyTheFourQuotedParameters) {
    ServerPeer peer(port());
    peer.registerClient();
    ServerPeer::Params p = {
        {"client", peer.client}, {"mox_app", ServerPeer::kMoxApp}, {"mox_ts", "1700000000"}};
    p.push_back({"mox_key", ServerPeer::sign(ServerPeer::kAppSecret, p, true)});
    const auto reply = peer.get("/auth?" + ServerPeer::query(p));
    EXPECT_EQ(reply.status, 401);
    std::string header;
    // If the header appears more than once, the last one is kept.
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

// Each case uses a fresh peer and client: success carries session and secret and no error, failure
// carries only error, including for an empty password and an unknown user.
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

// These refusals come back as status 200 with an error field, not as a 401 challenge: an unknown
// client, the app number 9999 with a key still signed by kAppSecret, and a key with its first
// character changed.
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
            // Swapping to 'B' when the first character is already 'A' makes sure the key always
            // changes.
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
    // lastSignIn holds the target and Authorization header of the successful request, so sending
    // them again reuses its nonce.
    const auto& [target, authorization] = peer.lastSignIn;
    const auto replay = peer.get(target, {{"Authorization", authorization}});
    EXPECT_TRUE(replay.json().contains("error")) << replay.body;
}

TEST_F(AuthTest, SessionWorksUntilSignOut) {
    EXPECT_TRUE(alice_->call("mox.user.getInfo", {{"attrs", R"(["user.username"])"}})
                    .contains("user.username"));
    // After logout.php with the session id, calls on the same peer answer with an error.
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
    // The capacity must be a positive number, while the other attributes need only be present.
    EXPECT_GT(answer["product.spacecapacity"].get<long long>(), 0);
    EXPECT_TRUE(answer.contains("profile.usedspacecapacity"));
    EXPECT_TRUE(answer.contains("product.productname"));
}

TEST_F(AuthTest, PasswordChangeNeedsTheKeyOfTheOldPassword) {
    // The first sign-in confirms bob starts with bob-pass; the last change restores it for later
    // tests.
    ASSERT_TRUE(ServerFixture::signedIn("bob", "bob-pass")->session.size() == 32);
    auto change = [&](const std::string& oldPassword, const std::string& newPassword) {
        return changePassword("bob", oldPassword, newPassword);
    };
    // A key made from a wrong old password is refused, and the password stays as it was.
    EXPECT_TRUE(change("not-the-password", "x1").contains("error"));
    EXPECT_TRUE(change("bob-pass", "bob-new").contains("result"));
    EXPECT_TRUE(signedIn("bob", "bob-new")->session.size() == 32);
    // Once the password changes, the old one signs in no more and gives an empty session.
    EXPECT_TRUE(signedIn("bob", "bob-pass")->session.empty());
    EXPECT_TRUE(change("bob-new", "bob-pass").contains("result"));
}

// Two sessions of bob get their own addresses for the same file: signing out ends only that
// session's addresses, while a password change ends all of them; an ended address answers 302 with
// a Location containing redirect.html.
TEST_F(AuthTest, DownloadAddressesEndWithTheirSessionAndThePassword) {
    auto first = signedIn("bob", "bob-pass");
    auto other = signedIn("bob", "bob-pass");
    ASSERT_TRUE(first->upload("/Netdisk", "kept.txt", "kept for a while")["failList"].empty());
    // Addresses are fetched by POST to their path, with the DI and cname headers set to
    // ServerPeer::kDi.
    const auto fetch = [](ServerPeer& peer, const std::string& url) {
        return peer.post(ServerPeer::pathOfUrl(url),
                         {{"DI", ServerPeer::kDi}, {"cname", ServerPeer::kDi}});
    };
    const auto expired = [&](const ServerPeer::Reply& reply) {
        const auto location = reply.headers.find("Location");
        return reply.status == 302 && location != reply.headers.end() &&
               location->second.find("redirect.html") != std::string::npos;
    };
    const std::string mine = first->fileUrl("/Netdisk", "kept.txt");
    const std::string theirs = other->fileUrl("/Netdisk", "kept.txt");
    EXPECT_EQ(fetch(*first, mine).body, "kept for a while");

    // signing out ends the addresses given to that session, not those of another
    first->get("/logout.php?sid=" + first->session + "&ts=1&key=2");
    EXPECT_TRUE(expired(fetch(*first, mine)));
    EXPECT_EQ(fetch(*other, theirs).body, "kept for a while");

    // a new password ends them all
    ASSERT_TRUE(changePassword("bob", "bob-pass", "bob-new").contains("result"));
    EXPECT_TRUE(expired(fetch(*other, theirs)));
    // The password is restored before cleanup, and the uploaded file is removed through the other
    // session, which still works.
    ASSERT_TRUE(changePassword("bob", "bob-new", "bob-pass").contains("result"));
    other->call("mox.vfs.rmfile", {{"files", R"(["/Netdisk/kept.txt"])"}, {"reserve", "true"}});
}

// After kFreeAccountFailures wrong guesses one more locks the account, so even the right password
// gets kTooMany without being checked. The first lock is a second long, hence the 2.1-second
// sleep. A correct sign-in clears the count, so a single wrong guess afterwards does not lock
// again.
TEST(SignInGuessingTest, RepeatedWrongPasswordsCloseTheDoorForAWhileNotForGood) {
    kelvo::test::TempFolder folder("kelvo-server-guessing");
    kelvo::test::ServerProcess server(folder.path() + "/data", {"--add-user", "erin:erin-pass"});
    ASSERT_TRUE(server.running());
    auto attempt = [&](const std::string& password) {
        ServerPeer peer(server.port());
        peer.registerClient();
        const auto answer = peer.signIn("erin", password);
        return answer.contains("session") ? std::string("YES") : answer.value("error", "");
    };
    for (int i = 0; i < SignInThrottle::kFreeAccountFailures; ++i) {
        EXPECT_EQ(attempt("guess-" + std::to_string(i)), "用户名或密码错误") << i;
    }
    // one more wrong guess closes the door; then even the right password is refused unread
    EXPECT_EQ(attempt("one-more"), "用户名或密码错误");
    EXPECT_EQ(attempt("erin-pass"), SignInThrottle::kTooMany);
    // the first lock lasts a second; after it the right password works and clears the count
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(attempt("erin-pass"), "YES");
    EXPECT_EQ(attempt("wrong-again"), "用户名或密码错误");
    EXPECT_EQ(attempt("erin-pass"), "YES");
}

TEST(SignInThrottleTest, LocksDoubleFromTheBaseUpToTheirLimit) {
    // The clock is passed in by hand; the constructor's 1 is the base lock in seconds, as the
    // first expected wait of 1 shows.
    SignInThrottle throttle(1);
    long long now = 1000;
    for (int i = 0; i < SignInThrottle::kFreeAccountFailures; ++i) {
        throttle.failed("a", "10.0.0.1", now);
        EXPECT_EQ(throttle.waitFor("a", "10.0.0.1", now), 0) << i;
    }
    // After the free failures each further failure doubles the lock: 1, 2, 4, 8, 16 seconds.
    const long long expected[] = {1, 2, 4, 8, 16};
    for (long long seconds : expected) {
        throttle.failed("a", "10.0.0.1", now);
        EXPECT_EQ(throttle.waitFor("a", "10.0.0.1", now), seconds);
        EXPECT_EQ(throttle.waitFor("b", "10.0.0.2", now), 0) << "another account elsewhere";
        // Moving now forward by the lock makes each next failure arrive just as the previous lock
        // ends.
        now += seconds;
    }
    // Twenty more failures would double far past the cap, so the wait must sit at kMaxLockSeconds.
    for (int i = 0; i < 20; ++i) {
        throttle.failed("a", "10.0.0.1", now);
    }
    EXPECT_EQ(throttle.waitFor("a", "10.0.0.1", now), SignInThrottle::kMaxLockSeconds);
    // guesses spread over many accounts from one address close that address
    EXPECT_GT(throttle.waitFor("someone-else", "10.0.0.1", now), 0);
    // succeeded clears the account's count, so a sign-in for a from another address waits 0.
    throttle.succeeded("a");
    EXPECT_EQ(throttle.waitFor("a", "10.0.0.9", now), 0);
}

// The call is sent with mox_app 73515 but is accepted only when signed as if mox_app were 48257; a
// signature over the number actually sent is refused.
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
