/*
 * Drives the login screen's web browser through the tablet fixture: a tap on a login-screen button
 * makes the screen hold a WebViewController, and the test waits for its page to load before
 * checking title, URL, toolbar items and the back and forward buttons. Each test launches the app
 * and waits for the welCome cover to go before touching the screen. Later tests check the
 * browser's layout when the device turns, that engine signals arriving after the controller is
 * released leave the status bar's activity indicator off, and that quitting after sign-in leaves
 * no controller or web view alive.
 */
#include <QPointer>
#include <QWebEngineView>

#include "app/ConfigFile.h"
#include "ui/TabletFixture.h"
#include "ui/kit/documents/WebView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/StatusBar.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginScreenLayout.h"
#include "ui/login/LoginViewController.h"
#include "ui/login/WebViewController.h"
#include "ui/main/MyKelvoViewController.h"

namespace kelvo::test {
namespace {

// Adds one helper to the tablet fixture that opens a login-screen page in its browser.
class BrowserTest : public TabletFixture {
  protected:
    // Opens a page from the login screen and waits until it has been shown and titled.
    std::shared_ptr<WebViewController> open(int tag) {
        // urlView() is read only after the tap, so the pointer is the browser this tap opened and
        // not an earlier one.
        tap(login()->view(), tag);
        auto browser = login()->urlView();
        // A null urlView means the tap opened nothing; callers assert on the null.
        if (!browser) {
            return nullptr;
        }
        // The wait's outcome is not returned, so a page that never loads within the longer limit
        // of 60 shows up in the caller's checks on title and URL.
        waitFor([&] { return !browser->title().isEmpty() && !browser->isLoadingShown(); }, 60);
        return browser;
    }
};

TEST_F(BrowserTest, OpensTheConfiguredPages) {
    // Each page pairs a login-screen button tag with its title and the path expected after
    // accountWeb(); the register path ends with the configured moxApp value.
    const struct {
        int tag;
        std::string path;
        QString title;
    } pages[] = {
        {LoginScreenLayout::kRegister, "accounts/newAccount?i=&r=" + ConfigFile::current().moxApp(),
         "注册新帐号"},
        {LoginScreenLayout::kForgotten, "user/forgetPassword.action?u.email=", "找回密码"},
    };
    // launch(3) starts in a landscape orientation, which gives the 1024-wide toolbar checked
    // below.
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    std::shared_ptr<WebViewController> previous;
    for (const auto& page : pages) {
        auto browser = open(page.tag);
        ASSERT_NE(browser, nullptr);
        EXPECT_NE(browser, previous);  // a page opens in a new browser
        EXPECT_EQ(browser->title(), page.title);
        EXPECT_EQ(browser->url().toString().toStdString(),
                  ConfigFile::current().accountWeb() + page.path);
        // The size is asserted before indexing, so the reads at 0, 5 and 9 stay in range.
        ASSERT_EQ(browser->items().size(), 16u);
        EXPECT_EQ(browser->items()[0], browser->actionButton());
        EXPECT_EQ(browser->items()[5], browser->backButton());
        EXPECT_EQ(browser->items()[9], browser->forwardButton());
        EXPECT_EQ(browser->backButton()->imageName(Button::State::Normal), "back.png");
        // A freshly opened page has no history, so both navigation buttons start disabled.
        EXPECT_FALSE(browser->backButton()->isEnabled());
        EXPECT_FALSE(browser->forwardButton()->isEnabled());
        EXPECT_EQ(View::frame(browser->toolbar()), QRect(0, 0, 1024, 44));
        EXPECT_FALSE(window()->statusBar()->isHidden());
        if (page.tag == LoginScreenLayout::kRegister) {
            screenshot("browser-register");
            // the web view's picture shows the page: its size, and more than one colour
            QImage picture = browser->webView()->snapshot();
            EXPECT_EQ(picture.size(), browser->webView()->size());
            QRgb first = picture.pixel(0, 0);
            bool varied = false;
            for (int y = 0; y < picture.height() && !varied; y += 7) {
                for (int x = 0; x < picture.width() && !varied; x += 7) {
                    varied = picture.pixel(x, y) != first;
                }
            }
            EXPECT_TRUE(varied);
        }
        previous = browser;
    }

    // Done takes the browser off the screen; the login screen keeps it
    auto browser = login()->urlView();
    browser->actionButton()->click();
    EXPECT_EQ(browser->view()->parentWidget(), nullptr);
    EXPECT_EQ(login()->urlView(), browser);
}

TEST_F(BrowserTest, BackAndForwardFollowHistory) {
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    auto browser = open(LoginScreenLayout::kRegister);
    ASSERT_NE(browser, nullptr);
    // The register page's URL is kept to compare against after going back.
    const QUrl first = browser->url();
    QUrl second(QString::fromStdString(ConfigFile::current().accountWeb() +
                                       "user/forgetPassword.action?u.email=demo"));
    // Loading a second page in the same web view adds a history entry, which is what enables the
    // back button.
    browser->webView()->loadRequest(second);
    ASSERT_TRUE(
        waitFor([&] { return browser->url() == second && !browser->isLoadingShown(); }, 60));
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    // Going back lands on the first URL and leaves an entry ahead, so forward becomes enabled.
    browser->backButton()->click();
    ASSERT_TRUE(waitFor([&] { return browser->url() == first && !browser->isLoadingShown(); }, 60));
    EXPECT_TRUE(browser->forwardButton()->isEnabled());
}

TEST_F(BrowserTest, FollowsTheDeviceInPortrait) {
    // launch(1) starts in portrait: the toolbar is 768 wide and the web view fills the 960 points
    // below the 44-point toolbar.
    launch(1);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    tap(login()->view(), LoginScreenLayout::kForgotten);
    auto browser = login()->urlView();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(View::frame(browser->toolbar()), QRect(0, 0, 768, 44));
    EXPECT_EQ(View::frame(browser->webView()), QRect(0, 44, 768, 960));
    // The turn to orientation 3 is checked with no wait, so the browser lays itself out again at
    // once, here to 1024 by 704.
    window()->setOrientation(3);
    EXPECT_EQ(View::frame(browser->webView()), QRect(0, 44, 1024, 704));
}

TEST_F(BrowserTest, EngineReportsAfterTheBrowserWentAwayChangeNothing) {
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    // Built directly and added under the login view, so releasing the test's pointer later is what
    // ends the controller.
    auto browser = std::make_shared<WebViewController>(
        QString::fromStdString(ConfigFile::current().accountWeb() + "accounts/newAccount"));
    View::addSubview(login()->view(), browser->view());
    ASSERT_TRUE(
        waitFor([&] { return !browser->title().isEmpty() && !browser->isLoadingShown(); }, 60));
    QPointer<WebView> web = browser->webView();

    browser.reset();
    // the web view goes on the next turn of the loop; until then the engine may still report
    // a navigation, and a script's answer as late as the page's own end
    ASSERT_FALSE(web.isNull());
    // Emits the engine's load signals by hand while the web view still exists; with the controller
    // gone they must not turn the network activity indicator on.
    emit web->engineView()->loadStarted();
    emit web->engineView()->loadFinished(true);
    EXPECT_FALSE(window()->statusBar()->isNetworkActivityIndicatorVisible());
    // The indicator is checked again once the web view has been deleted, so nothing in between
    // switched it on.
    ASSERT_TRUE(waitFor([&] { return web.isNull(); }));
    EXPECT_FALSE(window()->statusBar()->isNetworkActivityIndicatorVisible());
}

TEST_F(BrowserTest, ClosingTheSignedInWindowEndsEveryScreen) {
    // the page was opened and closed before sign-in; the window closes as the program ends
    launch(3);
    ASSERT_TRUE(waitFor([this] { return login()->welCome() == nullptr; }));
    auto browser = open(LoginScreenLayout::kRegister);
    ASSERT_NE(browser, nullptr);
    browser->actionButton()->click();
    signIn("demo", "demo123", true);
    ASSERT_TRUE(waitForMainScreen());
    // Weak pointers and a QPointer observe the screens without keeping them alive, so after quit()
    // they tell whether each was destroyed.
    std::weak_ptr<LoginViewController> screen = login();
    std::weak_ptr<MyKelvoViewController> main = login()->myKelvo();
    std::weak_ptr<WebViewController> page = browser;
    QPointer<WebView> web = browser->webView();
    // The test's own strong pointer is dropped first so it cannot be what keeps the browser alive
    // past quit().
    browser.reset();

    quit();

    // nothing of a screen is left for the end of the process, when Qt is gone
    EXPECT_TRUE(screen.expired());
    EXPECT_TRUE(main.expired());
    EXPECT_TRUE(page.expired());
    EXPECT_TRUE(web.isNull());
}

}  // namespace
}  // namespace kelvo::test
