/*
 * Drives the signed-in main screen for the tests. openMainScreen launches, signs the demo account
 * in, waits for the main screen and keeps its controller in screen_; root(), tap(), press() and
 * tile() all read that controller, so openMainScreen must run first. tap() clicks at once, while
 * press() first waits out the bar's tap guard and then serves the loop so the press can act.
 * TearDown drops screen_ before the base fixture closes the window.
 */
#include "ui/MainScreenFixture.h"

#include <QLineEdit>
#include <QTest>

#include "beans/Config.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo::test {

using Layout = MyKelvoLayout;

// The controller is released before the base TearDown closes the window and resets the
// configuration.
void MainScreenFixture::TearDown() {
    screen_.reset();
    TabletFixture::TearDown();
}

void MainScreenFixture::openMainScreen(int orientation) {
    launch(orientation);
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    screen_ = login()->myKelvo();
    // Set only after the screen is taken, so the content shows as a grid of tiles.
    Config::config()->showFileList = 0;
}

QWidget* MainScreenFixture::root() {
    return screen_->view();
}

void MainScreenFixture::waitOutTheGuard() {
    // With a one-second interval this serves the loop 1.1 + 0.05 = 1.15 seconds, which still
    // passes the guard if the wait ends 5% early.
    settle(MyKelvoViewController::kTapIntervalSeconds * 1.1 + 0.05);
}

void MainScreenFixture::tap(int tag) {
    Button* button = Layout::button(root(), tag);
    ASSERT_NE(button, nullptr) << tag;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void MainScreenFixture::press(int tag) {
    waitOutTheGuard();
    tap(tag);
    // Lets what the press started run before the test looks again.
    settle(0.2);
}

Button* MainScreenFixture::tile(const std::string& name) {
    for (auto* button : Layout::content(root())->contentView()->findChildren<Button*>()) {
        // A name match alone is not enough: hidden tiles are skipped, and the first visible match
        // in findChildren order wins.
        if (FolderGrid::recordOf(button).value("name", "") == name && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

bool MainScreenFixture::shown(const std::string& name) {
    return waitFor([&] { return tile(name) != nullptr; });
}

void MainScreenFixture::answer(const std::string& text) {
    AlertView* prompt = nullptr;
    // The prompt is caught inside the predicate, so it is non-null only when the wait succeeds
    // within three seconds.
    ASSERT_TRUE(waitFor([&] { return (prompt = AlertView::top()) != nullptr; }, 3));
    ASSERT_NE(prompt->textField(), nullptr);
    prompt->textField()->setText(QString::fromStdString(text));
    prompt->tapButton(1);
}

}  // namespace kelvo::test
