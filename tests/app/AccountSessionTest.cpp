/*
 * Checks that ending an account session runs its end actions and cuts off everything that belongs
 * to it. The first test covers the order and single run of onEnd actions and the numbering of
 * sessions. The second checks that a delegate call posted before endCurrent is never delivered.
 * The fixture's loopback peer delays its answers so that listing answers arrive after sign-out,
 * and they must neither reach the target nor fill the cache.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AccountSession.h"
#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "files/FileManager.h"
#include "support/LoopbackServer.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::RecordingTarget;

TEST(AccountSessionTest, EndingRunsTheEndActionsOnceInOrderAndStartsTheNextSession) {
    auto first = AccountSession::current();
    std::vector<int> ran;
    first->onEnd([&] { ran.push_back(1); });
    first->onEnd([&] { ran.push_back(2); });
    EXPECT_FALSE(first->ended());

    // endCurrent marks the old session ended and replaces what current() returns, so the second
    // session is fetched only after it.
    AccountSession::endCurrent();
    EXPECT_TRUE(first->ended());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    auto second = AccountSession::current();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->ended());
    EXPECT_EQ(second->number(), first->number() + 1);

    // an action added to an ended session runs at once; none runs twice
    first->onEnd([&] { ran.push_back(3); });
    AccountSession::endCurrent();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(AccountSessionTest, ACallPostedBeforeTheSessionEndedIsDropped) {
    auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"fileList:"});
    // doDelegate queues the call on the run loop, and it is still queued when the session ends.
    IZENTCommon::doDelegate(target, "fileList:", Value(Json::array()));
    AccountSession::endCurrent();
    test::drainRunLoop(0.1);
    EXPECT_TRUE(target->calls.empty());

    // the next session's calls arrive
    IZENTCommon::doDelegate(target, "fileList:", Value(Json::array()));
    // A call made in the new session is delivered, which shows the target itself still works.
    EXPECT_TRUE(target->waitForCalls(1));
}

// Answers of a peer that holds "/Netdisk/late" back: they arrive after the sign-out.
class AnswersAfterSignOutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter_ = test::RecordingPresenter::install();
        FileManager::manager(nullptr)->clearChahe();
        IZENTCommon::session().set("session", "S");
        IZENTCommon::session().set("secret", "K");
        ConfigFile config;
        config.set("endpoints", "rest", peer_.url("/"));
        ConfigFile::install(config);
        peer_.route("GET", "/rest.php", [this](const httplib::Request& req, httplib::Response& res) {
            // The 0.4-second hold keeps both answers in flight until after endCurrent has run in
            // the test.
            peer_.wait(0.4);
            // A mox.vfs.getattr call gets a change list; every other call gets a one-file listing.
            if (req.get_param_value("mox_svc") == "mox.vfs.getattr") {
                res.set_content(
                    R"({"successList":[{"name":"/Netdisk","update":[{"path":"/Netdisk/a.jpg"}]}]})",
                    "application/json");
                return;
            }
            res.set_content(R"({"childList":[{"name":"简历.doc","type":"File"}]})",
                            "application/json");
        });
    }
    void TearDown() override {
        FileManager::manager(nullptr)->clearChahe();
        Presenter::install(std::make_shared<LogPresenter>());
        ConfigFile::install(ConfigFile());
    }

    test::TempHome home_;
    std::shared_ptr<test::RecordingPresenter> presenter_;
    test::LoopbackServer peer_;
};

TEST_F(AnswersAfterSignOutTest, FillNoCacheAndReachNoOne) {
    auto target = std::make_shared<RecordingTarget>(
        std::vector<std::string>{"fileList:", "recentlyFile:", FileManager::kFailedHandler});
    FileManager::manager(target)->fileList(std::string("/Netdisk/late"), "fileList");
    FileManager::manager(target)->recentlyFile("recentlyFile");
    AccountSession::endCurrent();
    // Waiting until the peer has seen both requests, then draining for 0.6 seconds, lets the held
    // answers come back before the checks.
    RunLoop::main().runUntil([this] { return peer_.requests().size() >= 2; }, 15);
    test::drainRunLoop(0.6);

    EXPECT_TRUE(target->calls.empty());
    // Neither the listing cache nor the recent-files entry is filled from the dropped answers.
    EXPECT_EQ(FileManager::manager(nullptr)->chahe().count("/Netdisk/late"), 0u);
    EXPECT_EQ(FileManager::manager(nullptr)->recentlyFileEntry(), nullptr);

    // the same listing asked in the next session is filed and delivered
    FileManager::manager(target)->fileList(std::string("/Netdisk/late"), "fileList");
    ASSERT_TRUE(target->waitForCalls(1));
    // The cache entry appears only for the answer of the new session.
    EXPECT_EQ(FileManager::manager(nullptr)->chahe().count("/Netdisk/late"), 1u);
}

}  // namespace
}  // namespace kelvo
