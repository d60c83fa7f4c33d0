/*
 * Builds a fresh tablet for each test and drives it through the main run loop. SetUp makes a
 * temporary home, resets the configuration and stored session keys, clears the listing cache and
 * starts the server inside that home. launch() then makes the device window and delegate, and
 * quit() undoes them. TearDown quits, deletes leftover alerts and stops the server before removing
 * the home it lives in. The wait, settle and tap helpers all serve RunLoop::main(), so posted
 * results and animations advance only inside them.
 */
#include "ui/TabletFixture.h"

#include <filesystem>

#include <QApplication>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginScreenLayout.h"
#include "ui/login/LoginViewController.h"
#include "ui/tablet/iPadClientAppDelegate.h"

namespace kelvo::test {

void TabletFixture::SetUp() {
    home_ = std::make_unique<TempHome>();
    Config::resetForTesting();
    // Without these, a launch could start from an earlier test's stored sign-in.
    for (const char* key : {"client", "secret", "session", "userPath"}) {
        IZENTCommon::session().remove(key);
    }
    // the listing cache lives as long as the process: tests that share one (a run in a real
    // window) must not see an earlier test's folders
    FileManager::manager(nullptr)->clearChahe();
    std::filesystem::create_directories(home_->path() + "/server");
    server_ = std::make_unique<SignedInServer>(
        home_->path() + "/server",
        std::vector<std::string>{"--demo", "--add-user", "alice:secret1"});
    // A failed assertion here ends the test before any screen is launched.
    ASSERT_TRUE(server_->running());
}

void TabletFixture::TearDown() {
    quit();
    // Alerts that are still showing are not removed by closing the window, so they are deleted
    // here.
    for (AlertView* alert : AlertView::visibleAlerts()) {
        delete alert;
    }
    // The server is stopped before the home is removed, because its folder lies inside that home.
    server_.reset();
    home_.reset();
    Config::resetForTesting();
}

std::shared_ptr<LoginViewController> TabletFixture::launch(int orientation) {
    // Only one window and delegate exist at a time.
    quit();
    window_ = std::make_unique<DeviceWindow>(orientation);
    delegate_ = std::make_shared<iPadClientAppDelegate>();
    delegate_->didFinishLaunching(window_.get());
    QApplication::setActiveWindow(window_.get());
    return delegate_->loginViewController();
}

void TabletFixture::quit() {
    if (window_) {
        window_->close();
        // The delegate goes first, then the window. The short settle lets already-posted tasks run
        // before the configuration returns to its test defaults.
        delegate_.reset();
        window_.reset();
        settle(0.05);
        Config::resetForTesting();
    }
}

std::shared_ptr<LoginViewController> TabletFixture::login() const {
    // Null before the first launch or after quit().
    return delegate_ ? delegate_->loginViewController() : nullptr;
}

bool TabletFixture::waitFor(const std::function<bool()>& done, double seconds) {
    return RunLoop::main().runUntil(done, seconds);
}

void TabletFixture::settle(double seconds) {
    // The predicate never holds, so this always serves the loop for the full time.
    RunLoop::main().runUntil([] { return false; }, seconds);
}

void TabletFixture::tap(QWidget* root, int tag) {
    QWidget* element = View::viewWithTag(root, tag);
    ASSERT_NE(element, nullptr) << "no element " << tag;
    QTest::mouseClick(element, Qt::LeftButton, Qt::NoModifier, element->rect().center());
}

void TabletFixture::tapOnScreen(QWidget* root, int tag) {
    QWidget* element = View::viewWithTag(root, tag);
    ASSERT_NE(element, nullptr) << "no element " << tag;
    // The element's centre is mapped into window coordinates, and childAt finds the topmost widget
    // there. That widget gets the click at the same spot, mapped back into its own coordinates.
    const QPoint point = element->mapTo(window_.get(), element->rect().center());
    QWidget* top = window_->childAt(point);
    ASSERT_NE(top, nullptr) << "nothing on the device at the element " << tag;
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->mapFrom(window_.get(), point));
}

void TabletFixture::signIn(const std::string& user, const std::string& password, bool remember) {
    auto screen = login();
    // The fields are typed only after the welcome screen is gone.
    ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; })) << "registration";
    LoginScreenLayout::account(screen->view())->setText(QString::fromStdString(user));
    LoginScreenLayout::password(screen->view())->setText(QString::fromStdString(password));
    // The checkbox is a toggle, so it is tapped only when its state differs from `remember`.
    if (screen->isAutoLogin() != remember) {
        tap(screen->view(), LoginScreenLayout::kCheckBox);
    }
    tap(screen->view(), LoginScreenLayout::kLogin);
}

bool TabletFixture::waitForMainScreen() {
    // login() is checked first, because it is null before launch.
    return waitFor([this] { return login() && login()->myKelvo() != nullptr; });
}

void TabletFixture::screenshot(const std::string& name) {
    settle(0.4);  // let animations end
    std::string folder = std::string(KELVO_BINARY_DIR) + "/screens";
    std::filesystem::create_directories(folder);
    window_->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
}

}  // namespace kelvo::test
