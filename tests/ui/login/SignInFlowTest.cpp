/*
 * Drives the sign-in screen end to end through TabletFixture. Each test launches the app, signs in
 * against the fixture's test server and then checks several things: the progress HUD, the Config
 * that was saved, the requests the server recorded, and what a second launch restores. Config and
 * the server's request log both outlive launch(), which lets a test sign in, relaunch and compare.
 * hud() finds the HUD through the current Presenter, so it yields null unless a QtPresenter is
 * installed.
 */
#include <filesystem>
#include <fstream>

#include <QTest>

#include "app/IZENTCommon.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "ui/TabletFixture.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginScreenLayout.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo::test {
namespace {

class SignInFlowTest : public TabletFixture {
  protected:
    // dynamic_cast gives null when the current presenter is not a QtPresenter, so the tests
    // ASSERT_NE on hud() or check it inside waitFor before reading its label.
    static ProgressHud* hud() {
        auto* presenter = dynamic_cast<QtPresenter*>(&Presenter::current());
        return presenter ? presenter->hud() : nullptr;
    }
};

TEST_F(SignInFlowTest, RememberedSignInSurvivesRestart) {
    auto screen = launch(3);
    signIn("demo", "demo123", true);
    ASSERT_NE(hud(), nullptr);
    // Checked straight after signIn and before the server has answered, so this is the label the
    // HUD shows while the sign-in is still pending; later tests wait for the label to move away
    // from it.
    EXPECT_EQ(hud()->labelText(), "正在登陆");
    ASSERT_TRUE(waitForMainScreen());
    auto config = Config::config();
    EXPECT_EQ(config->isAutoLogin, 1);
    EXPECT_EQ(config->userName.value_or(""), "demo");
    EXPECT_EQ(config->passWord.value_or(""), "demo123");
    EXPECT_EQ(config->session.value_or(""), IZENTCommon::session().value("session"));
    EXPECT_FALSE(config->session.value_or("").empty());
    // The user path is taken from the account name as typed.
    EXPECT_EQ(IZENTCommon::userPath().value_or(""), "demo");
    screenshot("main-landscape");
    window()->setOrientation(1);
    screenshot("main-portrait");

    // the next start signs in with the remembered session, without the sign-in endpoint
    server().clearRequests();
    IZENTCommon::session().remove("session");
    launch(3);
    EXPECT_TRUE(login()->isAutoLogin());
    ASSERT_NE(login()->myKelvo(), nullptr);
    EXPECT_EQ(IZENTCommon::session().value("session"), config->session.value_or("?"));
    EXPECT_EQ(LoginScreenLayout::account(login()->view())->text(), "demo");
    // Waiting for getInfo proves the relaunch reached the server; the two empty checks that follow
    // show it skipped both the auth endpoint and the getattr call.
    ASSERT_TRUE(server().waitForRequests("mox.user.getInfo", 1));
    EXPECT_TRUE(server().requestsOf("auth").empty());
    EXPECT_TRUE(server().requestsOf("mox.vfs.getattr").empty());
}

TEST_F(SignInFlowTest, WithoutRememberMeNothingIsKept) {
    launch(3);
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    auto config = Config::config();
    EXPECT_EQ(config->isAutoLogin, 0);
    // value_or("?") separates an absent value from an empty one: the check passes only when the
    // password is present and set to "".
    EXPECT_EQ(config->passWord.value_or("?"), "");
    EXPECT_EQ(config->session.value_or("?"), "");

    // A relaunch without the remembered flag stays on the sign-in screen, with only the account
    // name filled back in.
    launch(3);
    EXPECT_EQ(login()->myKelvo(), nullptr);
    EXPECT_EQ(LoginScreenLayout::account(login()->view())->text(), "demo");
    EXPECT_EQ(LoginScreenLayout::password(login()->view())->text(), "");
}

TEST_F(SignInFlowTest, WrongPasswordShowsRefusalAndUserTriesAgain) {
    launch(3);
    signIn("demo", "wrong-password", false);
    // Waits for a non-empty label other than the pending one, meaning the refusal has arrived;
    // CustomView is the mode the HUD shows it in.
    ASSERT_TRUE(waitFor([this] {
        return hud() && hud()->labelText() != "正在登陆" && !hud()->labelText().isEmpty();
    }));
    EXPECT_EQ(hud()->mode(), ProgressHud::Mode::CustomView);
    EXPECT_EQ(login()->myKelvo(), nullptr);
    // hidden after two seconds
    ASSERT_TRUE(waitFor([this] { return !hud()->isShowing(); }, 4));

    // A second attempt with the right password must succeed, so the refusal left no state behind
    // that blocks sign-in.
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
}

TEST_F(SignInFlowTest, TheKeyboardAloneSignsIn) {
    launch(3);
    auto screen = login();
    // The registration view must be gone before typing; otherwise the keys would not reach the
    // sign-in fields.
    ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; })) << "registration";
    TextField* account = LoginScreenLayout::account(screen->view());
    TextField* password = LoginScreenLayout::password(screen->view());
    // Cleared first, because the account field may already be filled from an earlier run.
    account->clear();
    QTest::keyClicks(account, "demo");
    // Enter with the password still empty signs nobody in
    QTest::keyClick(account, Qt::Key_Return);
    // Gives a rejected Return time to act, so a sign-in it wrongly started would show in the next
    // check.
    settle(0.3);
    EXPECT_EQ(login()->myKelvo(), nullptr);
    QTest::keyClicks(password, "demo123");
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(waitForMainScreen());
    // Return in the account field moves on to the password field, which is why this focus link
    // matters for signing in by keyboard alone.
    EXPECT_EQ(account->nextInFocusChain(), password);
}

TEST_F(SignInFlowTest, AccountInformationFailureLetsUserTryAgain) {
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    ASSERT_TRUE(server().server().setFaults(R"({"failCall":"mox.user.getInfo","failCount":1})"));
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitFor([this] { return hud() && hud()->labelText() != "正在登陆"; }));
    // A failed account lookup is reported with the network-failure text, not the refused-password
    // text.
    EXPECT_EQ(hud()->labelText(), "网络连接异常,请检查您的网络连接是否正常");
    settle(0.5);
    EXPECT_EQ(login()->myKelvo(), nullptr);

    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
}

// A fresh account has neither the photo folder nor the device folder, so exactly two mkfile calls
// come before the main screen.
TEST_F(SignInFlowTest, NewAccountGetsPhotoFoldersBeforeMainScreen) {
    launch(3);
    signIn("alice", "secret1", false);
    ASSERT_TRUE(waitForMainScreen());
    auto made = server().requestsOf("mox.vfs.mkfile");
    ASSERT_EQ(made.size(), 2u);
    // Each mkfile request carries its paths as a JSON string under "files", so the checks search
    // it for the quoted path.
    auto files = [](const Json& request) { return request["params"].value("files", ""); };
    // The first call makes the photo folder and the second the device's folder inside it; the
    // order matters because the second lies in the first.
    EXPECT_NE(files(made[0]).find("\"/Netdisk/照片\""), std::string::npos) << made[0].dump();
    std::string device = "\"/Netdisk/照片/" + IZENTCommon::deviceModel() + "\"";
    EXPECT_NE(files(made[1]).find(device), std::string::npos) << made[1].dump();

    // the next sign-in finds both and makes nothing
    server().clearRequests();
    // Signing out and in again in the same process must find both folders through listing and
    // create none.
    login()->logout();
    signIn("alice", "secret1", false);
    ASSERT_TRUE(waitFor([this] { return login()->myKelvo() != nullptr; }));
    EXPECT_TRUE(server().requestsOf("mox.vfs.mkfile").empty());
}

// The demo account backed up from another device: "照片" exists, this device's folder does
// not. The folder is made while the main screen is already open, and its answer (held back
// here until the screen's own listing has arrived) leaves nothing over the screen.
TEST_F(SignInFlowTest, FirstSignInBesideAnotherDevicesBackupLeavesTheScreenUsable) {
    launch(3);
    // Delays only the mkfile answer by 600 ms, so the main screen's own listing is answered while
    // the creation is still pending.
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":600,"latencyCall":"mox.vfs.mkfile"})"));
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    ASSERT_TRUE(server().waitForRequests("mox.vfs.mkfile", 1));
    auto made = server().requestsOf("mox.vfs.mkfile");
    // Only the device folder is made, because the demo account already has the photo folder.
    ASSERT_EQ(made.size(), 1u);
    const std::string device = "\"/Netdisk/照片/" + IZENTCommon::deviceModel() + "\"";
    EXPECT_NE(made[0]["params"].value("files", "").find(device), std::string::npos)
        << made[0].dump();
    // the listing that follows the creation has been answered
    const auto photoListing = [this] {
        for (const Json& request : server().requestsOf("mox.vfs.lsdir")) {
            if (request["params"].value("path", "") == "/Netdisk/照片") {
                return true;
            }
        }
        return false;
    };
    // The listing of the photo folder is what follows the creation; once it has been recorded, the
    // HUD must have been taken down.
    ASSERT_TRUE(waitFor(photoListing));
    settle(0.5);
    // The streamed label text shows which overlay stayed up when the check fails.
    EXPECT_FALSE(hud() && hud()->isShowing()) << hud()->labelText().toStdString();

    auto main = login()->myKelvo();
    ASSERT_NE(main, nullptr);
    // The wait is one full tap interval of the main screen, so the interval cannot be what
    // swallows the tap; a failure then points at something left over the screen.
    settle(MyKelvoViewController::kTapIntervalSeconds);
    tapOnScreen(main->view(), 105);
    EXPECT_TRUE(waitFor([&] { return main->currentBtn() == 105; }, 3));
    screenshot("first-sign-in-beside-another-device");
}

TEST_F(SignInFlowTest, SignOutClearsUserFolderButKeepsBackupMapAndSettings) {
    launch(3);
    signIn("demo", "demo123", true);
    ASSERT_TRUE(waitForMainScreen());
    namespace fs = std::filesystem;
    // documentFolder is read while signed in, so it is the signed-in user's own folder.
    const fs::path folder = IZENTCommon::documentFolder();
    fs::create_directories(folder / "sub");
    // Covers a plain file, a name shaped like a cached thumbnail, the backup map file and a file
    // in a subfolder, to show what sign-out removes and what it keeps.
    for (const char* name : {"a.txt", "265x200a.jpg", "backIphoto.data", "sub/b.txt"}) {
        std::ofstream(folder / name) << "x";
    }

    auto main = login()->myKelvo();
    tap(main->view(), MyKelvoViewController::kSignOutTag);
    AlertView* alert = AlertView::top();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "您确定要退出吗？");
    // Button 0 cancels: the main screen stays.
    alert->tapButton(0);  // 取消 keeps the screen
    settle(0.1);
    EXPECT_NE(login()->myKelvo(), nullptr);

    tap(main->view(), MyKelvoViewController::kSignOutTag);
    // Button 1 confirms; the screen closes and the logout request follows.
    AlertView::top()->tapButton(1);
    ASSERT_TRUE(waitFor([this] { return login()->myKelvo() == nullptr; }));
    ASSERT_TRUE(server().waitForRequests("logout.php", 1));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    // Sign-out removes every file and the subfolder; only backIphoto.data, the backup map,
    // remains.
    EXPECT_EQ(left, std::vector<std::string>{"backIphoto.data"});
    auto config = Config::config();
    // A remembered sign-in stays remembered through sign-out: the flag and the session are kept,
    // and both fields are refilled.
    EXPECT_EQ(config->isAutoLogin, 1);
    EXPECT_FALSE(config->session.value_or("").empty());
    EXPECT_EQ(LoginScreenLayout::account(login()->view())->text(), "demo");
    EXPECT_EQ(LoginScreenLayout::password(login()->view())->text(), "demo123");

    // remembered: the next start is signed in at once
    launch(3);
    EXPECT_NE(login()->myKelvo(), nullptr);
}

// Each hostile name is typed as the account; the folder derived from it must stay one level below
// the base, and must not be named "." or "..".
TEST_F(SignInFlowTest, TypedAccountNameNeverLeavesTheBaseFolder) {
    namespace fs = std::filesystem;
    launch(3);
    // The base is read before any of these names is typed, and each later folder is compared
    // against it.
    const fs::path base = IZENTCommon::documentFolder();
    for (const char* account : {"../../outside", "/etc", "a/../../b", "..", "."}) {
        signIn(account, "whatever", false);
        // Waiting for a label other than the pending one means this attempt has ended, so the next
        // name starts from a clean state.
        ASSERT_TRUE(waitFor([this] { return hud() && hud()->labelText() != "正在登陆"; }));
        const fs::path folder = IZENTCommon::documentFolder();
        EXPECT_EQ(folder.parent_path(), base) << account << " -> " << folder;
        EXPECT_NE(folder.filename(), "..") << account;
        EXPECT_NE(folder.filename(), ".") << account;
        EXPECT_EQ(login()->myKelvo(), nullptr);
    }
}

TEST_F(SignInFlowTest, RotationReachesMainScreen) {
    launch(3);
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    auto main = login()->myKelvo();
    // Orientations 1 and 2 give the 768-wide portrait frames and 3 and 4 the 1024-wide landscape
    // ones; the sign-out button ends at the right edge in both (711+56=767, 968+56=1024).
    const struct {
        int orientation;
        QRect view;
        QRect bar;
        QRect signOut;
    } cases[] = {
        {1, {0, 0, 768, 1004}, {0, 956, 768, 51}, {711, 4, 56, 44}},
        {4, {0, 0, 1024, 748}, {0, 698, 1024, 51}, {968, 4, 56, 44}},
        {2, {0, 0, 768, 1004}, {0, 956, 768, 51}, {711, 4, 56, 44}},
        {3, {0, 0, 1024, 748}, {0, 698, 1024, 51}, {968, 4, 56, 44}},
    };
    for (const auto& c : cases) {
        window()->setOrientation(c.orientation);
        // The main screen's current() follows each orientation that the window is set to.
        EXPECT_EQ(main->current(), c.orientation);
        EXPECT_EQ(View::frame(main->view()), c.view) << c.orientation;
        EXPECT_EQ(View::frame(main->bottomBar()), c.bar) << c.orientation;
        EXPECT_EQ(View::frame(View::viewWithTag(main->view(), MyKelvoViewController::kSignOutTag)),
                  c.signOut);
    }
}

TEST_F(SignInFlowTest, MinimisingSavesListingCacheOnlyWhenSignedIn) {
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    // Going to the background before any sign-in must not write the listing cache.
    emit window()->didEnterBackground();
    EXPECT_FALSE(std::filesystem::exists(FileManager::chahePath()));

    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    emit window()->didEnterBackground();
    // Once signed in, going to the background writes the cache file, and the program keeps running
    // afterwards.
    EXPECT_TRUE(std::filesystem::exists(FileManager::chahePath()));
    EXPECT_NE(window(), nullptr);  // the program goes on
}

}  // namespace
}  // namespace kelvo::test
