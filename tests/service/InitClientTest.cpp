/*
 * Tests the sign-in client's Digest handling and what it reports, against both a real kelvo-server
 * and small in-process loopback peers. The plain tests check that parseChallenge splits a
 * WWW-Authenticate value into realm, qop, nonce and opaque, and that authorization builds the
 * header from them. The fixture tests start a server with one user and drive registration and
 * login through a RecordingTarget, which records each callback. Each test waits for the first
 * call, then drains the run loop to show that no second call follows. The loopback tests point the
 * auth endpoint at a local peer and reinstall the default configuration afterwards so no endpoint
 * leaks into later tests.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "service/InitClient.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::RecordingTarget;
using test::SignedInServer;

// Copies the installed configuration, changes only the auth endpoint and installs the copy, so any
// InitClient made afterwards signs in at this address until another configuration is installed.
void pointSignInAt(const std::string& address) {
    ConfigFile config = ConfigFile::current();
    config.set("endpoints", "auth", address);
    ConfigFile::install(config);
}

std::shared_ptr<RecordingTarget> loginTarget() {
    // Records calls to "logined:", which the login calls below name as "logined".
    return std::make_shared<RecordingTarget>(std::vector<std::string>{"logined:"});
}

TEST(InitClientDigest, ChallengeHeaderIsReadIntoItsFourValues) {
    // The quoted realm keeps its inner space, so values are read between the quotes rather than
    // split on blanks.
    auto challenge = InitClient::parseChallenge(
        R"(Digest realm="MOX Passport", qop="auth", nonce="N1", opaque="O1")");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->realm, "MOX Passport");
    EXPECT_EQ(challenge->qop, "auth");
    EXPECT_EQ(challenge->nonce, "N1");
    EXPECT_EQ(challenge->opaque, "O1");
}

TEST(InitClientDigest, ResponseIsTheRfc2617DigestWithTheTimestampAsNcAndCnonce) {
    ResponseHearders challenge;
    challenge.realm = "R";
    challenge.qop = "auth";
    challenge.nonce = "N";
    challenge.opaque = "O";
    // Worked case: HA1 = md5("u:R:p") and HA2 = md5("GET:/auth"), so the uri is always /auth. The
    // response is md5(HA1:N:T:T:auth:HA2), with the timestamp T used both as nc and as cnonce.
    const std::string ha1 = IZENTCommon::md5("u:R:p");
    const std::string ha2 = IZENTCommon::md5("GET:/auth");
    const std::string response = IZENTCommon::md5(ha1 + ":N:T:T:auth:" + ha2);
    EXPECT_EQ(InitClient::authorization("u", "p", challenge, "T"),
              "Digest username=\"u\",realm=\"R\",nonce=\"N\",uri=\"/auth\",cnonce=\"T\",nc=\"T\","
              "response=\"" +
                  response + "\",qop=\"auth\",opaque=\"O\"");
}

TEST(InitClientDigest, MissingOrUnreadableChallengeGivesNullValues) {
    // An empty header, a non-Digest scheme and a Digest with no values all still give a challenge
    // object, and the missing fields print as "(null)" in the header.
    for (const char* header : {"", "Basic realm=\"x\"", "Digest realm"}) {
        auto challenge = InitClient::parseChallenge(header);
        ASSERT_TRUE(challenge) << header;
        const std::string text = InitClient::authorization("u", "p", *challenge, "T");
        EXPECT_NE(text.find("realm=\"(null)\""), std::string::npos) << header;
        EXPECT_NE(text.find("opaque=\"(null)\""), std::string::npos) << header;
    }
}

class InitClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_ = std::make_unique<SignedInServer>(
            folder_.path(), std::vector<std::string>{"--add-user", "alice:alice-pass"});
        if (!service_->running()) {
            // Skips rather than fails where the server binary cannot be started.
            GTEST_SKIP() << "kelvo-server is not available";
        }
    }

    // Members are built in declaration order and destroyed in reverse, so the server stops before
    // its folder and the temporary home are removed.
    test::TempHome home_;
    test::TempFolder folder_;
    std::unique_ptr<SignedInServer> service_;
};

TEST_F(InitClientTest, RegistrationStoresClientAndSecretAndReportsYesOnce) {
    // Removing the stored client id makes initClient register a new client instead of reusing one.
    IZENTCommon::session().remove("client");
    auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"initCallBack:"});
    InitClient::initWithTarget(target)->initClient("initCallBack");
    ASSERT_TRUE(target->waitForCalls(1));
    // Draining the loop after the first call lets a duplicate callback arrive, so the size check
    // below proves the result is reported once.
    test::drainRunLoop(0.2);
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->calls[0].value.text(), "YES");
    // Only a length check: the stored client and secret values are produced by the server.
    EXPECT_GT(IZENTCommon::session().value("client").size(), 9u);
    EXPECT_GT(IZENTCommon::session().value("secret").size(), 9u);
}

TEST_F(InitClientTest, RegistrationFailureReportsNo) {
    // The fault makes the server fail the createClient call, which registration reports as "NO".
    ASSERT_TRUE(service_->server().setFaults(R"({"failCall":"mox.auth.createClient"})"));
    EXPECT_EQ(SignedInServer::registerClient(), "NO");
}

TEST_F(InitClientTest, SignInReportsTheResultAndFillsTheSessionOnlyOnSuccess) {
    struct Case {
        const char* faults;
        const char* password;
        const char* result;
        bool sessionSet;
    };
    const Case cases[] = {
        {"{}", "wrong-pass", "用户名或密码错误", false},
        {R"({"refuseSignIn":true})", "alice-pass", "用户名或密码错误", false},
        {"{}", "alice-pass", "YES", true},
    };
    ASSERT_EQ(SignedInServer::registerClient(), "YES");
    for (const auto& c : cases) {
        // Faults are cleared first so a refusal from one case cannot carry into the next.
        service_->server().resetFaults();
        ASSERT_TRUE(service_->server().setFaults(c.faults));
        // A marker value shows whether sign-in wrote a new session: it changes only in the success
        // case.
        IZENTCommon::session().set("session", "before");
        auto target = loginTarget();
        auto client = InitClient::initWithTarget(target);
        client->login("alice", c.password, "logined");
        ASSERT_TRUE(target->waitForCalls(1)) << c.password << " " << c.faults;
        test::drainRunLoop(0.2);
        ASSERT_EQ(target->calls.size(), 1u) << c.password << " " << c.faults;
        EXPECT_EQ(target->calls[0].value.text(), c.result) << c.faults;
        EXPECT_EQ(IZENTCommon::session().value("session") != "before", c.sessionSet) << c.faults;
        // The client reports end() as false after each finished sign-in, whatever the result.
        EXPECT_FALSE(client->end());
    }
}

TEST_F(InitClientTest, LaterSignInStillReportsAfterTheDigestRequestFailed) {
    ASSERT_EQ(SignedInServer::registerClient(), "YES");
    // the challenge and the Digest request both get HTTP 500: the head of the first is
    // enough to send the second, whose failure is "NO"
    ASSERT_TRUE(service_->server().setFaults(R"({"failCall":"auth","failCount":2})"));
    auto target = loginTarget();
    auto client = InitClient::initWithTarget(target);
    client->login("alice", "alice-pass", "logined");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(target->calls[0].value.text(), "NO");
    EXPECT_FALSE(client->end());
    // Two auth requests confirm that the Digest request was sent even though the challenge answer
    // failed.
    EXPECT_EQ(service_->requestsOf("auth").size(), 2u);

    // With failCount used up, the same client signs in again and reports "YES", so a failed
    // attempt leaves it usable.
    client->login("alice", "alice-pass", "logined");
    ASSERT_TRUE(target->waitForCalls(2));
    EXPECT_EQ(target->calls[1].value.text(), "YES");
    EXPECT_FALSE(IZENTCommon::session().value("session").empty());
}

TEST_F(InitClientTest, UnreachableSignInHostReportsConnectionTimeout) {
    ASSERT_EQ(SignedInServer::registerClient(), "YES");
    // closedPort gives a loopback port with nothing listening, so the connection is refused at
    // once. It is still reported with the same timeout text.
    pointSignInAt("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/");
    EXPECT_EQ(SignedInServer::signIn("alice", "alice-pass"), "连接超时");
}

TEST(InitClientChallenge, NoHeadWithinThreeSecondsReportsConnectionTimeout) {
    test::TempHome home;
    test::LoopbackServer slow;
    slow.route("GET", "/auth", [&slow](const httplib::Request&, httplib::Response& res) {
        // The handler holds its answer two seconds past the challenge timeout, so the client gives
        // up before any head arrives.
        slow.wait(InitClient::kChallengeTimeoutSeconds + 2);
        res.status = 401;
    });
    ConfigFile::install(ConfigFile());
    pointSignInAt(slow.url("/"));
    // No server registration runs here, so a client id is stored by hand for the login to use.
    IZENTCommon::session().set("client", "client-id-0001");
    auto target = loginTarget();
    auto client = InitClient::initWithTarget(target);
    client->login("alice", "alice-pass", "logined");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(target->calls[0].value.text(), "连接超时");
    EXPECT_FALSE(client->end());
    // Only one request reached the peer: after the timeout no Digest request is sent.
    EXPECT_EQ(slow.requests().size(), 1u);
    ConfigFile::install(ConfigFile());
}

TEST(InitClientChallenge, DigestRequestCarriesTheAuthorizationForTheChallenge) {
    test::TempHome home;
    test::LoopbackServer peer;
    peer.route("GET", "/auth", [](const httplib::Request& req, httplib::Response& res) {
        // The peer answers the first request with a 401 and the challenge. It answers the request
        // carrying Authorization with the session values.
        if (!req.has_header("Authorization")) {
            res.status = 401;
            res.set_header("WWW-Authenticate",
                           R"(Digest realm="MOX Passport", qop="auth", nonce="abc", opaque="def")");
            return;
        }
        res.set_content(R"({"session":"S-1","secret":"K-1"})", "application/json");
    });
    ConfigFile::install(ConfigFile());
    pointSignInAt(peer.url("/"));
    IZENTCommon::session().set("client", "client-id-0001");
    auto target = loginTarget();
    auto client = InitClient::initWithTarget(target);
    client->login("ann", "pw", "logined");
    ASSERT_TRUE(target->waitForCalls(1));
    test::drainRunLoop(0.2);
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->calls[0].value.text(), "YES");
    EXPECT_EQ(IZENTCommon::session().value("session"), "S-1");
    EXPECT_EQ(IZENTCommon::session().value("secret"), "K-1");

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests go to the same target, including the same mox_ts query value.
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[0].header("DI"), "kelvo-tablet");
    ResponseHearders challenge;
    challenge.realm = "MOX Passport";
    challenge.qop = "auth";
    challenge.nonce = "abc";
    challenge.opaque = "def";
    EXPECT_EQ(requests[1].header("Authorization"),
              InitClient::authorization("ann", "pw", challenge, client->currentTime()));
    EXPECT_NE(requests[0].target.find("mox_ts=" + client->currentTime()), std::string::npos);
    ConfigFile::install(ConfigFile());
}

TEST(InitClientChallenge, ErrorAnswerIsReportedAndChangesNoSessionValue) {
    test::TempHome home;
    test::LoopbackServer peer;
    peer.route("GET", "/auth", [](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_header("Authorization")) {
            // This 401 carries no WWW-Authenticate header, yet the client still sends a second
            // request.
            res.status = 401;
            return;
        }
        res.set_content(R"({"error":"E"})", "application/json");
    });
    ConfigFile::install(ConfigFile());
    pointSignInAt(peer.url("/"));
    SessionStore& session = IZENTCommon::session();
    session.set("client", "client-id-0001");
    session.set("secret", "K-0");
    session.set("session", "S-0");
    auto target = loginTarget();
    InitClient::initWithTarget(target)->login("ann", "pw", "logined");
    ASSERT_TRUE(target->waitForCalls(1));
    // The text of the answer's "error" field is what the target receives.
    EXPECT_EQ(target->calls[0].value.text(), "E");
    // An error answer leaves the stored secret and session untouched.
    EXPECT_EQ(session.value("secret"), "K-0");
    EXPECT_EQ(session.value("session"), "S-0");
    // without the challenge header the Digest values are the text "(null)"
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].header("Authorization").value_or("").find("nonce=\"(null)\""),
              std::string::npos);
    ConfigFile::install(ConfigFile());
}

}  // namespace
}  // namespace kelvo
