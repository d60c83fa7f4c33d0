/*
 * Runs UserInfo against a signed-in local service, and once against a loopback peer with a fixed
 * answer. It checks that account information fills the record's optional fields and that answers
 * reach the target set through UserInfo::userInfo, or a record's own target. It also checks that
 * failures report nothing. Reports arrive asynchronously, so each test waits on the
 * RecordingTarget's call count, or drains the run loop before checking for silence.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "service/UserInfo.h"
#include "support/LoopbackServer.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::RecordingTarget;
using test::SignedInServer;

// The tests pass the handler names "info" and "changed"; the target records them as "info:" and
// "changed:".
std::shared_ptr<RecordingTarget> infoTarget() {
    return std::make_shared<RecordingTarget>(std::vector<std::string>{"info:", "changed:"});
}

// The value of one query parameter of a request target, as sent.
std::string queryValue(const std::string& target, const std::string& name) {
    // The leading ? or & keeps a name from matching the tail of a longer one, such as ts inside
    // mox_ts=.
    const std::string marker = name + "=";
    std::size_t at = target.find("?" + marker);
    if (at == std::string::npos) {
        at = target.find("&" + marker);
    }
    if (at == std::string::npos) {
        return "";
    }
    // This skips the separator and "name=". The value runs to the next '&', or to the end when
    // find gives npos, because substr clamps the length. An absent parameter and an empty one both
    // yield "".
    at += marker.size() + 1;
    return target.substr(at, target.find('&', at) - at);
}

class UserInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_ = std::make_unique<SignedInServer>(
            folder_.path(), std::vector<std::string>{"--add-user", "alice:alice-pass"}, "alice",
            "alice-pass");
        // Without the server program the test is skipped rather than failed; once the server runs,
        // sign-in must have worked.
        if (!service_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(service_->signedIn());
    }
    // Leaves the process's record with a null target, so a late answer from this test reaches no
    // later test's target.
    void TearDown() override { UserInfo::userInfo(nullptr); }

    test::TempHome home_;
    test::TempFolder folder_;
    std::unique_ptr<SignedInServer> service_;
};

TEST_F(UserInfoTest, AccountInformationFillsTheFieldsAndReportsTheRecord) {
    auto target = infoTarget();
    auto info = UserInfo::userInfo(target);
    info->getInfo("info");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(target->calls[0].handler, "info:");
    EXPECT_EQ(target->calls[0].value.object<UserInfo>(), info);
    EXPECT_EQ(info->username, "alice");
    // The expected capacity is 10 GiB, 10737418240, for the newly added user; all values are kept
    // as decimal text.
    EXPECT_EQ(info->spacecapacity, std::to_string(10LL * 1024 * 1024 * 1024));
    EXPECT_EQ(info->usedspacecapacity, "0");
    for (const auto* field :
         {&info->fileuploadsize, &info->spaceextcapacity, &info->uid, &info->productname}) {
        ASSERT_TRUE(field->has_value());
        EXPECT_FALSE((*field)->empty());
    }
}

// A record other than the process's one (a bean read back, a test's own) answers for itself.
TEST_F(UserInfoTest, AnotherRecordReceivesItsOwnAnswer) {
    // Clearing the shared username lets the final check show that the answer for own did not land
    // in the shared record.
    auto shared = UserInfo::userInfo(nullptr);
    shared->username.reset();
    auto target = infoTarget();
    auto own = std::make_shared<UserInfo>();
    // own borrows the shared record's timestamp; the last test shows that calls send currentTime
    // as mox_ts.
    own->currentTime = shared->currentTime;
    own->setTarget(target);
    own->getInfo("info");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(target->calls[0].value.object<UserInfo>(), own);
    EXPECT_EQ(own->username, "alice");
    EXPECT_FALSE(shared->username.has_value());
}

TEST_F(UserInfoTest, PasswordChangeReportsItsResultAndTheNewPasswordSignsIn) {
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* result;
    };
    // The wrong password comes first, so the password is still alice-pass when the right one is
    // tried. After the loop only the new password signs in.
    const Case cases[] = {
        {"not-the-password", "x-pass", "密码错误."},
        {"alice-pass", "alice-new-pass", "修改成功."},
    };
    for (const auto& c : cases) {
        auto target = infoTarget();
        auto info = UserInfo::userInfo(target);
        info->getInfo("info");
        ASSERT_TRUE(target->waitForCalls(1));
        info->changePassword("alice", c.oldPassword, c.newPassword, "changed");
        ASSERT_TRUE(target->waitForCalls(2)) << c.oldPassword;
        EXPECT_EQ(target->calls[1].handler, "changed:");
        EXPECT_EQ(target->calls[1].value.text(), c.result);
        // the answer carries none of the account keys: every field is emptied
        EXPECT_FALSE(info->spacecapacity.has_value()) << c.oldPassword;
        EXPECT_FALSE(info->username.has_value()) << c.oldPassword;
    }
    EXPECT_EQ(SignedInServer::signIn("alice", "alice-pass"), "用户名或密码错误");
    EXPECT_EQ(SignedInServer::signIn("alice", "alice-new-pass"), "YES");
}

TEST_F(UserInfoTest, RecoveryRequestIsAcceptedAndReportsNothing) {
    auto target = infoTarget();
    UserInfo::userInfo(target)->getCode("alice");
    // The wait is on the server's request log, not the target, since this call never reports.
    // drainRunLoop then gives a stray report 0.2 s to show up.
    ASSERT_TRUE(service_->waitForRequests("mox.auth.forgotPassword", 1));
    test::drainRunLoop(0.2);
    EXPECT_TRUE(target->calls.empty());
    auto request = service_->requestsOf("mox.auth.forgotPassword")[0];
    EXPECT_EQ(request["status"], 200);
    // The recorded query carries 73515, the number recovery sends rather than the one it signs.
    EXPECT_EQ(request["params"]["mox_app"], "73515");
}

TEST_F(UserInfoTest, FailedRequestReportsNothingAndKeepsTheFields) {
    auto target = infoTarget();
    auto info = UserInfo::userInfo(target);
    info->getInfo("info");
    ASSERT_TRUE(target->waitForCalls(1));
    const auto capacity = info->spacecapacity;
    // The fault makes the service fail mox.user.getInfo. Clearing the log first lets the wait
    // count only the second request.
    ASSERT_TRUE(service_->server().setFaults(R"({"failCall":"mox.user.getInfo"})"));
    service_->clearRequests();
    info->getInfo("info");
    ASSERT_TRUE(service_->waitForRequests("mox.user.getInfo", 1));
    test::drainRunLoop(0.3);
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(info->spacecapacity, capacity);
}

TEST_F(UserInfoTest, AnswerInFlightGoesToTheLatestTarget) {
    // 300 ms of latency keeps the answer in flight while userInfo(second) replaces the target. The
    // answer then goes to second, and first hears nothing.
    ASSERT_TRUE(service_->server().setFaults(R"({"latencyMs":300})"));
    auto first = infoTarget();
    auto second = infoTarget();
    UserInfo::userInfo(first)->getInfo("info");
    UserInfo::userInfo(second);
    ASSERT_TRUE(second->waitForCalls(1));
    EXPECT_TRUE(first->calls.empty());
}

TEST(UserInfoAnswers, MissingKeyLeavesItsFieldEmptyAndEveryCallCarriesOneTimestamp) {
    test::TempHome home;
    test::LoopbackServer peer;
    // The answer gives capacity as a number, used space as a string, and has no spaceextcapacity
    // or productname keys; 1024 must come back as the text "1024".
    peer.route("GET", "/rest.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"product.spacecapacity":1024,"profile.usedspacecapacity":"512",)"
                        R"("user.username":"ann"})",
                        "application/json");
    });
    ConfigFile config;
    config.set("endpoints", "rest", peer.url("/"));
    ConfigFile::install(config);
    IZENTCommon::session().set("session", "S");
    IZENTCommon::session().set("secret", "K");

    auto target = infoTarget();
    auto info = UserInfo::userInfo(target);
    // A stale value whose key the answer lacks must be emptied, not kept.
    info->spaceextcapacity = "stale";
    info->getInfo("info");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(info->spacecapacity, "1024");
    EXPECT_EQ(info->usedspacecapacity, "512");
    EXPECT_EQ(info->username, "ann");
    EXPECT_FALSE(info->spaceextcapacity.has_value());
    EXPECT_FALSE(info->productname.has_value());

    info->getInfo("info");
    info->changePassword("ann", "o", "n", "changed");
    // Three answers come back: two for getInfo and one for changePassword. Every request's mox_ts
    // equals currentTime, so the record stamps all its calls with one timestamp.
    ASSERT_TRUE(target->waitForCalls(3));
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(queryValue(request.target, "mox_ts"), *info->currentTime) << request.target;
    }
    // Restores the shared target and an empty configuration, so later tests do not reach this
    // peer.
    UserInfo::userInfo(nullptr);
    ConfigFile::install(ConfigFile());
}

}  // namespace
}  // namespace kelvo
