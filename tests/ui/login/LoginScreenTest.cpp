/*
 * Checks the login screen through the tablet fixture: its layout in all four orientations against
 * a table of origins and LoginScreenLayout sizes, the first-start welCome cover and client
 * registration with the fake server, alerts for failed registration and empty fields, the
 * remember-me toggle, and the shift of the landscape screen while the keyboard shows. Each test
 * launches the app in an orientation number; 3 and 4 give a 1024-wide landscape frame, 1 and 2 a
 * 768-wide portrait one. The last test replays quick sequences of taps, Returns and turns while
 * the screen is still moving, then signs in and checks where the login and main screens come to
 * rest.
 */
#include <map>
#include <vector>

#include <QApplication>
#include <QTest>

#include "beans/Config.h"
#include "ui/TabletFixture.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/TextField.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginScreenLayout.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo::test {
namespace {

// Adds two helpers that work in window coordinates, so a test can tap where a control stood before
// the screen moved.
class LoginScreenTest : public TabletFixture {
  protected:
    // Where a widget stands in the window.
    QRect inWindow(const QWidget* widget) {
        // Maps the widget's top-left corner up to the window and keeps its size, so the rectangle
        // follows every move of the screens above it.
        return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size());
    }

    // A click at a point of the window, on whatever is there now.
    void tapAt(const QPoint& point) {
        // childAt picks the deepest visible child at the point at the time of the call, so once
        // the screen has moved the click may land on another control or on the background; a point
        // over no child fails the test.
        QWidget* target = window()->childAt(point);
        ASSERT_NE(target, nullptr);
        // The point is mapped into the target's own coordinates because QTest::mouseClick takes a
        // position local to the widget it is sent to.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window(), point));
    }
};

TEST_F(LoginScreenTest, LayoutTableInEveryOrientation) {
    struct Expected {
        int tag;
        QPoint landscape;
        QPoint portrait;
    };
    // Origins of each tagged control in landscape and in portrait; sizes come from
    // LoginScreenLayout::size, so only positions are listed.
    const Expected table[] = {
        {LoginScreenLayout::kPanel, {316, 296}, {204, 422}},
        {LoginScreenLayout::kAccount, {94, 33}, {89, 35}},
        {LoginScreenLayout::kPassword, {94, 82}, {89, 83}},
        {LoginScreenLayout::kCheckBox, {330, 432}, {204, 559}},
        {LoginScreenLayout::kLogin, {595, 422}, {456, 551}},
        {LoginScreenLayout::kRegister, {322, 485}, {206, 692}},
        {LoginScreenLayout::kForgotten, {525, 485}, {409, 692}},
        {LoginScreenLayout::kCaption, {356, 425}, {226, 555}},
    };
    auto screen = launch(3);
    // Visits both landscapes and both portraits, each turn starting from the layout the one before
    // left.
    for (int orientation : {3, 1, 4, 2}) {
        window()->setOrientation(orientation);
        bool landscape = ViewController::isLandscape(orientation);
        QWidget* view = screen->view();
        EXPECT_EQ(screen->current(), orientation);
        // The root view sits 20 points down in landscape and in orientation 1, but at the top in
        // orientation 2, with the same portrait size.
        EXPECT_EQ(View::frame(view), landscape          ? QRect(0, 20, 1024, 748)
                                     : orientation == 1 ? QRect(0, 20, 768, 1004)
                                                        : QRect(0, 0, 768, 1004));
        auto* background =
            static_cast<ImageView*>(View::viewWithTag(view, LoginScreenLayout::kBackground));
        EXPECT_EQ(View::frame(background),
                  landscape ? QRect(0, 0, 1024, 748) : QRect(0, 0, 768, 1004));
        EXPECT_EQ(background->imageName(), landscape ? "登录页面2" : "登录页面3");
        EXPECT_FALSE(background->image().isNull());
        for (const Expected& element : table) {
            QWidget* widget = View::viewWithTag(view, element.tag);
            ASSERT_NE(widget, nullptr) << element.tag;
            EXPECT_EQ(widget->pos(), landscape ? element.landscape : element.portrait)
                << "tag " << element.tag << " orientation " << orientation;
            EXPECT_EQ(widget->size(), LoginScreenLayout::size(element.tag)) << element.tag;
            // every control lies inside the screen
            EXPECT_TRUE(view->rect().contains(widget->mapTo(view, widget->rect().bottomRight())))
                << "tag " << element.tag << " orientation " << orientation;
        }
        // the controls on the background never overlap one another
        const int onTop[] = {LoginScreenLayout::kPanel,     LoginScreenLayout::kCheckBox,
                             LoginScreenLayout::kLogin,     LoginScreenLayout::kRegister,
                             LoginScreenLayout::kForgotten, LoginScreenLayout::kCaption};
        for (int a : onTop) {
            for (int b : onTop) {
                // a < b checks each unordered pair once and never a control against itself.
                if (a < b) {
                    EXPECT_FALSE(View::frame(View::viewWithTag(view, a))
                                     .intersects(View::frame(View::viewWithTag(view, b))))
                        << a << " and " << b << " overlap in orientation " << orientation;
                }
            }
        }
        // Screenshots are taken only in orientations 3 and 1, after the welCome cover has gone so
        // it is not in the picture.
        if (orientation == 3 || orientation == 1) {
            ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; }));
            screenshot(landscape ? "login-landscape" : "login-portrait");
        }
    }
}

TEST_F(LoginScreenTest, StartsInTheLayoutOfTheDevicesOrientation) {
    // Each orientation gets a fresh launch, so the layout comes from the starting orientation
    // rather than from a turn.
    for (int orientation : {1, 2, 4}) {
        auto screen = launch(orientation);
        bool landscape = ViewController::isLandscape(orientation);
        EXPECT_EQ(screen->current(), orientation);
        for (int tag :
             {LoginScreenLayout::kPanel, LoginScreenLayout::kLogin, LoginScreenLayout::kCheckBox}) {
            // LoginScreenLayout::origin gives the expected position for the tag and layout, so
            // this checks the screen applied it at start-up.
            EXPECT_EQ(View::viewWithTag(screen->view(), tag)->pos(),
                      LoginScreenLayout::origin(tag, landscape))
                << "tag " << tag << " orientation " << orientation;
        }
        auto* background = static_cast<ImageView*>(
            View::viewWithTag(screen->view(), LoginScreenLayout::kBackground));
        EXPECT_EQ(background->imageName(), landscape ? "登录页面2" : "登录页面3");
    }
}

TEST_F(LoginScreenTest, FirstStartShowsWelcomeCoverUntilRegistered) {
    auto screen = launch(3);
    ASSERT_NE(screen->welCome(), nullptr);
    // On first start the cover has the landscape screen's size, 1024 by 748, and starts 278 points
    // left of the screen's edge.
    EXPECT_EQ(View::frame(screen->welCome()), QRect(-278, 0, 1024, 748));
    ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; }));
    // Once the cover is gone the stored config holds a client and a secret longer than nine
    // characters, and the server has seen exactly one createClient request.
    auto config = Config::config();
    EXPECT_GT(config->client.value_or("").size(), 9u);
    EXPECT_GT(config->secret.value_or("").size(), 9u);
    EXPECT_EQ(server().requestsOf("mox.auth.createClient").size(), 1u);

    // a second start with a stored client registers no more
    launch(3);
    EXPECT_EQ(login()->welCome(), nullptr);
    // settle gives the second start time to send a registration; the count staying at one shows it
    // sent none.
    settle(0.3);
    EXPECT_EQ(server().requestsOf("mox.auth.createClient").size(), 1u);
}

TEST_F(LoginScreenTest, RegistrationFailureShowsAlert) {
    // The fault makes the server fail the createClient call, so registration fails on first start.
    ASSERT_TRUE(server().server().setFaults(R"({"failCall":"mox.auth.createClient"})"));
    auto screen = launch(3);
    ASSERT_TRUE(waitFor([] { return AlertView::top() != nullptr; }));
    EXPECT_EQ(AlertView::top()->message(), "生成客户端失败");
    EXPECT_FALSE(AlertView::top()->title().isEmpty());
    EXPECT_EQ(AlertView::top()->buttonTitles(), std::vector<QString>{"确定"});
    // After the failure the welCome cover stays on the screen.
    EXPECT_NE(screen->welCome(), nullptr);
}

TEST_F(LoginScreenTest, EmptyFieldsAlertAndSendNothing) {
    // The account is checked before the password, so with both empty the account message is the
    // one shown.
    const struct {
        const char* account;
        const char* password;
        const char* message;
    } cases[] = {
        {"", "demo123", "用户名不能为空！"},
        {"demo", "", "密码不能为空！"},
        {"", "", "用户名不能为空！"},
    };
    auto screen = launch(3);
    ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; }));
    // Registration's requests are cleared so the final check sees only what the login taps sent.
    server().clearRequests();
    for (const auto& c : cases) {
        LoginScreenLayout::account(screen->view())->setText(c.account);
        LoginScreenLayout::password(screen->view())->setText(c.password);
        tap(screen->view(), LoginScreenLayout::kLogin);
        // The alert is read right after the tap with no wait, so the screen shows it before the
        // tap returns.
        AlertView* alert = AlertView::top();
        ASSERT_NE(alert, nullptr) << c.message;
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), c.message);
        // Unlike the registration alert, this button title begins with a space.
        EXPECT_EQ(alert->buttonTitles(), std::vector<QString>{" 确定"});
        // Dismissing the alert before the next case keeps AlertView::top() from still returning
        // this one then.
        alert->tapButton(0);
        settle(0.05);
        EXPECT_EQ(AlertView::top(), nullptr);
    }
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(LoginScreenTest, RememberMeFlipsTheCheckBox) {
    auto screen = launch(3);
    // The stored flag is read before any tap, to show later that the taps change only the screen's
    // state.
    const int stored = Config::config()->isAutoLogin;
    auto* checkBox = LoginScreenLayout::button(screen->view(), LoginScreenLayout::kCheckBox);
    EXPECT_FALSE(screen->isAutoLogin());
    EXPECT_EQ(checkBox->imageName(Button::State::Normal), "记住我选匡");
    tap(screen->view(), LoginScreenLayout::kCheckBox);
    EXPECT_TRUE(screen->isAutoLogin());
    EXPECT_EQ(checkBox->imageName(Button::State::Normal), "记住我勾选对号");
    // Tapping the caption toggles the same state, here back to off.
    tap(screen->view(), LoginScreenLayout::kCaption);
    EXPECT_FALSE(screen->isAutoLogin());
    // nothing is stored until the next sign-in
    EXPECT_EQ(Config::config()->isAutoLogin, stored);
}

TEST_F(LoginScreenTest, KeyboardShiftsLandscapeScreenOnce) {
    auto screen = launch(3);
    ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; }));
    QWidget* view = screen->view();
    const QRect rest = View::frame(view);
    TextField* account = LoginScreenLayout::account(view);

    // Both calls come in landscape; the screen moves up 160 points once, not 320.
    screen->textFieldDidBeginEditing();
    screen->textFieldDidBeginEditing();  // the second field: no second shift
    settle(0.5);
    EXPECT_TRUE(screen->keyboardIsShowing());
    EXPECT_EQ(View::frame(view), rest.translated(0, -160));

    // turning to the other landscape keeps one shift
    window()->setOrientation(4);
    settle(0.5);
    EXPECT_EQ(View::frame(view), rest.translated(0, -160));

    // Return gives the shift back
    account->setFocus();
    QTest::keyClick(account, Qt::Key_Return);
    settle(0.5);
    EXPECT_FALSE(screen->keyboardIsShowing());
    EXPECT_EQ(View::frame(view), rest);

    // portrait never shifts
    window()->setOrientation(1);
    // In portrait, beginning to edit leaves keyboardIsShowing false and the frame at orientation
    // 1's rest position.
    screen->textFieldDidBeginEditing();
    settle(0.5);
    EXPECT_FALSE(screen->keyboardIsShowing());
    EXPECT_EQ(View::frame(view), QRect(0, 20, 768, 1004));
}

TEST_F(LoginScreenTest, QuickTapsInAndOutOfTheFieldsLeaveTheScreensInPlace) {
    // What a new user does while the screen still moves for the keyboard: tap a field, tap
    // where the other field was before the screen moved, tap again, turn the device.
    enum class Step {
        Account,   // tap the account field; type the account when it is empty
        Password,  // tap the password field; type the password when it is empty
        Away,      // tap where the password field stood before the screen moved
        Return,    // Return in the field being edited
        OnItsWay,  // wait until the screen moves (for a while at most)
        Portrait,
        OtherLandscape,
    };
    using S = Step;
    // Each case runs its steps in order on a fresh launch; only the first names a screenshot, the
    // rest keep the null default.
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* screenshot = nullptr;
    } cases[] = {
        {"out while going up",
         {S::Account, S::OnItsWay, S::Away, S::Password},
         "main-after-quick-taps"},
        {"in again while coming back",
         {S::Account, S::OnItsWay, S::Away, S::OnItsWay, S::Account, S::OnItsWay, S::Return,
          S::Password}},
        {"signed in while going up", {S::Account, S::Password, S::OnItsWay}},
        {"turned while going up", {S::Account, S::OnItsWay, S::OtherLandscape, S::Password}},
        {"turned upright while going up", {S::Account, S::OnItsWay, S::Portrait, S::Password}},
        {"turned upright while coming back",
         {S::Account, S::OnItsWay, S::Away, S::OnItsWay, S::Portrait, S::Password}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = launch(3);
        ASSERT_TRUE(waitFor([&] { return screen->welCome() == nullptr; }));
        QWidget* view = screen->view();
        TextField* account = LoginScreenLayout::account(view);
        TextField* password = LoginScreenLayout::password(view);
        // Measured once with the screen at rest, so Away taps that old place even after the screen
        // has moved.
        const QPoint passwordAtRest = inWindow(password).center();
        for (Step step : c.steps) {
            // Each step records the root view's position so OnItsWay can wait for a move of at
            // least 20 points from it.
            const QPoint before = view->pos();
            switch (step) {
                case S::Account:
                    tap(view, LoginScreenLayout::kAccount);
                    if (account->text().isEmpty()) {
                        QTest::keyClicks(account, "demo");
                    }
                    break;
                case S::Password:
                    tap(view, LoginScreenLayout::kPassword);
                    if (password->text().isEmpty()) {
                        QTest::keyClicks(password, "demo123");
                    }
                    break;
                case S::Away:
                    tapAt(passwordAtRest);
                    break;
                case S::Return:
                    ASSERT_NE(QApplication::focusWidget(), nullptr);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    break;
                case S::OnItsWay:
                    // The wait's result is not checked, so a screen that does not move within 2
                    // lets the case go on.
                    waitFor([&] { return (view->pos() - before).manhattanLength() >= 20; }, 2);
                    break;
                case S::Portrait:
                    window()->setOrientation(1);
                    break;
                case S::OtherLandscape:
                    window()->setOrientation(4);
                    break;
            }
        }
        // Account and Password type only into an empty field, so a repeated step never doubles the
        // text and both fields hold exactly what was typed.
        ASSERT_EQ(account->text(), "demo");
        ASSERT_EQ(password->text(), "demo123");
        tap(view, LoginScreenLayout::kLogin);
        ASSERT_TRUE(waitForMainScreen());
        settle(3 * LoginViewController::kKeyboardSeconds);  // every move has ended

        const int orientation = window()->orientation();
        // Whatever turns the case made, the login view ends at the root frame for the final
        // orientation.
        EXPECT_EQ(View::frame(view), DeviceWindow::rootFrame(orientation));
        auto main = screen->myKelvo();
        const QRect mainInWindow = inWindow(main->view());
        EXPECT_TRUE(window()->rect().contains(mainInWindow)) << mainInWindow.y();
        // what is drawn of the bottom bar: the main screen cuts off the few points of it that
        // the layout puts past the screen's bottom
        const QRect bar = inWindow(main->bottomBar());
        const QRect drawn = bar.intersected(mainInWindow);
        EXPECT_TRUE(window()->rect().contains(drawn)) << bar.y();
        // The drawn part starts where the bar starts and ends at the main view's bottom, so only
        // the bar's lower part is cut off.
        EXPECT_EQ(drawn.top(), bar.top());
        EXPECT_EQ(drawn.bottom(), mainInWindow.bottom());
        if (c.screenshot) {
            screenshot(c.screenshot);
        }
    }
}

}  // namespace
}  // namespace kelvo::test
