/*
 * Checks QtPresenter, the Presenter::current() implementation, against a DeviceWindow whose root
 * ViewController is the screen under test. Overlays are ProgressHud children that fill a screen's
 * view or a given part of it. unLoading turns the current overlay into a message that hides after
 * a delay. Alerts and prompts come from ModalAlert and appear as AlertView children of the window.
 * Answers to alerts and prompts are delivered on a later loop turn and exactly once. TearDown
 * deletes visible alerts and calls hudWasHidden so that no overlay or alert carries over into the
 * next test.
 */
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

#include "app/ModalAlert.h"
#include "app/Presenter.h"
#include "app/RunLoop.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {
namespace {

class QtPresenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<DeviceWindow>(3);
        screen_ = std::make_shared<ViewController>();
        window_->setRootViewController(screen_);
        window_->show();
    }
    void TearDown() override {
        // Alerts a test left open would otherwise still be on top when the next test calls
        // AlertView::top().
        for (AlertView* alert : AlertView::visibleAlerts()) {
            delete alert;
        }
        presenter().hudWasHidden();
        window_.reset();
    }
    // dynamic_cast to a reference throws std::bad_cast when another kind of presenter is
    // installed, so the tests fail outright instead of reading a null.
    static QtPresenter& presenter() { return dynamic_cast<QtPresenter&>(Presenter::current()); }
    static void serve(double seconds) {
        // The condition is always false, so this turns the loop for the whole time; tests use it
        // to let deferred deletions and fades happen.
        RunLoop::main().runUntil([] { return false; }, seconds);
    }

    std::unique_ptr<DeviceWindow> window_;
    std::shared_ptr<ViewController> screen_;
};

TEST_F(QtPresenterTest, OverlayCoversTheScreenThatAsked) {
    // The overlay must become a child of the asking screen's view, cover its whole rect, and show
    // a busy indicator with the given text.
    presenter().sampleLoading(screen_, std::string("正在登陆"));
    ProgressHud* hud = presenter().hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->parentWidget(), screen_->view());
    EXPECT_EQ(hud->geometry(), screen_->view()->rect());
    EXPECT_EQ(hud->labelText(), "正在登陆");
    EXPECT_EQ(hud->mode(), ProgressHud::Mode::Busy);
    EXPECT_TRUE(hud->isShowing());
}

TEST_F(QtPresenterTest, SecondOverlayReplacesTheFirst) {
    presenter().sampleLoading(screen_, std::string("一"));
    QPointer<ProgressHud> first = presenter().hud();
    // No screen and no text are given; the replacement still ends up on this screen's view, since
    // the count below finds exactly one overlay there after the first is gone.
    presenter().sampleLoading(nullptr, std::nullopt);
    // The first overlay is destroyed only after the loop runs, so the QPointer is checked after
    // serving.
    serve(0.05);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(presenter().hud(), nullptr);
    EXPECT_EQ(presenter().hud()->labelText(), "");
    EXPECT_EQ(screen_->view()->findChildren<ProgressHud*>().size(), 1);
}

TEST_F(QtPresenterTest, MessageShowsBlankmarkAndHidesAfterTheDelay) {
    presenter().sampleLoading(screen_, std::string("正在登陆"));
    // The text switches the overlay to custom-view mode, and the delay of 1 s ends with it hidden;
    // the wait allows up to 3 s.
    presenter().unLoading(std::string("NO"), 1);
    ProgressHud* hud = presenter().hud();
    EXPECT_EQ(hud->labelText(), "NO");
    EXPECT_EQ(hud->mode(), ProgressHud::Mode::CustomView);
    EXPECT_TRUE(hud->isShowing());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !hud->isShowing(); }, 3));
    // a hidden overlay stays attached until the next one
    EXPECT_EQ(presenter().hud(), hud);

    presenter().sampleLoading(screen_, std::nullopt);
    // A delay of 0 hides the message at once, with no loop turn needed.
    presenter().unLoading(std::nullopt, 0);
    EXPECT_FALSE(presenter().hud()->isShowing());
}

TEST_F(QtPresenterTest, OverlayOverOnePartLeavesTheRestOfTheScreenUsable) {
    EXPECT_EQ(QtPresenter::installed(), &presenter());
    QWidget* view = screen_->view();
    auto* area = new QWidget(view);
    // The part spans x 298 to 698 and the sibling x 0 to 298, so x = 100 falls beside the overlay
    // and x = 400 falls on it.
    area->setGeometry(298, 30, 400, 300);
    area->show();
    auto* beside = new QWidget(view);
    beside->setGeometry(0, 30, 298, 300);
    beside->show();

    presenter().sampleLoadingOver(area, std::string("正在加载"));
    QPointer<ProgressHud> hud = presenter().hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->parentWidget(), area);
    EXPECT_EQ(hud->geometry(), area->rect());
    EXPECT_EQ(hud->labelText(), "正在加载");
    EXPECT_TRUE(hud->isShowing());
    // once faded in, touches on the part reach the overlay, those beside it the screen
    serve(ProgressHud::kFadeSeconds + 0.1);
    EXPECT_EQ(view->childAt(100, 100), beside);
    QWidget* onPart = view->childAt(400, 100);
    EXPECT_TRUE(onPart == hud || hud->isAncestorOf(onPart));
    // it follows the part's size
    area->resize(300, 200);
    // The overlay's geometry follows the part's resize without a loop turn.
    EXPECT_EQ(hud->geometry(), area->rect());

    // the core's message and the next overlay act on it as on any other
    presenter().unLoading(std::string("完成"), 5);
    EXPECT_EQ(hud->mode(), ProgressHud::Mode::CustomView);
    EXPECT_EQ(hud->labelText(), "完成");
    presenter().sampleLoading(screen_, std::nullopt);
    // The old overlay is destroyed on a later loop turn, as with replacement on a whole screen.
    serve(0.05);
    EXPECT_TRUE(hud.isNull());
    EXPECT_EQ(presenter().hud()->parentWidget(), view);

    // no view: the current overlay goes and none comes
    presenter().sampleLoadingOver(nullptr, std::string("x"));
    EXPECT_EQ(presenter().hud(), nullptr);

    // the part going away takes its overlay with it; later messages find none
    presenter().sampleLoadingOver(area, std::nullopt);
    // Deleting the part deletes its overlay as a child, and hud() must then report none.
    delete area;
    EXPECT_EQ(presenter().hud(), nullptr);
    // With no overlay left, a message and a hidden notice must both pass without effect.
    presenter().unLoading(std::string("x"), 0);
    presenter().hudWasHidden();
}

TEST_F(QtPresenterTest, MessageWithoutOverlayDoesNothing) {
    presenter().unLoading(std::string("x"), 2);
    EXPECT_EQ(presenter().hud(), nullptr);
}

TEST_F(QtPresenterTest, AlertHasOneButtonThatOnlyCloses) {
    presenter().alert("密码错误.");
    AlertView* alert = AlertView::top();
    ASSERT_NE(alert, nullptr);
    // A plain alert has an empty title; the text goes into the message, and the alert has a single
    // closing button.
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "密码错误.");
    EXPECT_EQ(alert->buttonTitles(), std::vector<QString>{"知道了"});
    EXPECT_EQ(alert->parentWidget(), window_.get());
    // Tapping the only button closes the alert within the call.
    alert->tapButton(0);
    EXPECT_EQ(AlertView::top(), nullptr);
}

TEST_F(QtPresenterTest, QuestionContinuesAfterThePress) {
    const struct {
        int button;
        bool cancelled;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        std::optional<bool> answer;
        ModalAlert::ask("删除?", "取消", {"确定", "稍后"},
                        [&](bool cancelled) { answer = cancelled; });
        AlertView* alert = AlertView::top();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "删除?");
        EXPECT_EQ(alert->buttonTitles(), (std::vector<QString>{"取消", "确定", "稍后"}));
        alert->tapButton(c.button);
        EXPECT_FALSE(answer.has_value());  // never inside the press
        // The answer comes on a later loop turn, so the wait must run the loop.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 3));
        EXPECT_EQ(*answer, c.cancelled) << c.button;
    }
}

TEST_F(QtPresenterTest, TextPromptGivesTheTextOrNothing) {
    for (bool confirm : {true, false}) {
        // The outer optional is empty until an answer comes; the inner one is empty when the
        // prompt was cancelled and holds the typed text when it was confirmed.
        std::optional<std::optional<std::string>> answer;
        ModalAlert::askWithTextPrompt("新建文件夹", "文件夹名称",
                                      [&](std::optional<std::string> text) { answer = text; });
        AlertView* alert = AlertView::top();
        ASSERT_NE(alert, nullptr);
        ASSERT_NE(alert->textField(), nullptr);
        EXPECT_EQ(alert->buttonTitles(), (std::vector<QString>{"取消", "确定"}));
        EXPECT_EQ(alert->textField()->placeholderText(), "文件夹名称");
        QTest::keyClicks(alert->textField(), "my photos");
        EXPECT_EQ(alert->textField()->text(), "My Photos");  // words capitalised
        // Button 1 confirms and button 0 cancels, the same order as the titles checked above.
        alert->tapButton(confirm ? 1 : 0);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 3));
        if (confirm) {
            EXPECT_EQ(answer->value_or("?"), "My Photos");
        } else {
            EXPECT_FALSE(answer->has_value());
        }
    }
}

// Return and Enter in the text field confirm with the typed text, and Escape cancels; each prompt
// must be closed afterwards. For questions, Return presses the first other button, so with no
// other buttons it counts as cancel. Each key is sent twice, and the count of answers must still
// be one.
TEST_F(QtPresenterTest, EnterConfirmsAndEscCancelsEveryPrompt) {
    const struct {
        Qt::Key key;
        bool inField;
        std::optional<std::string> text;
    } prompts[] = {
        {Qt::Key_Return, true, "My Photos"},
        {Qt::Key_Enter, true, "My Photos"},
        {Qt::Key_Escape, true, std::nullopt},
    };
    for (const auto& c : prompts) {
        std::optional<std::optional<std::string>> answer;
        ModalAlert::askWithTextPrompt("新建文件夹", "文件夹名称",
                                      [&](std::optional<std::string> text) { answer = text; });
        AlertView* alert = AlertView::top();
        ASSERT_NE(alert, nullptr);
        QTest::keyClicks(alert->textField(), "my photos");
        // The key goes to the text field itself, so it must reach the alert even while the field
        // has focus.
        QTest::keyClick(alert->textField(), c.key);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 3)) << c.key;
        EXPECT_EQ(*answer, c.text) << c.key;
        EXPECT_EQ(AlertView::top(), nullptr);
    }
    const struct {
        Qt::Key key;
        std::vector<std::string> others;
        bool cancelled;
    } questions[] = {
        {Qt::Key_Return, {"确定"}, false},
        {Qt::Key_Escape, {"确定"}, true},
        {Qt::Key_Return, {"确定", "稍后"}, false},
        {Qt::Key_Escape, {}, true},
        {Qt::Key_Return, {}, true},
    };
    for (const auto& c : questions) {
        std::optional<bool> answer;
        int answers = 0;
        ModalAlert::ask("删除?", "取消", c.others, [&](bool cancelled) {
            answer = cancelled;
            ++answers;
        });
        AlertView* alert = AlertView::top();
        ASSERT_NE(alert, nullptr);
        QTest::keyClick(alert, c.key);
        QTest::keyClick(alert, c.key);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return answer.has_value(); }, 3));
        // Extra time for a second answer, which the answers count would then catch.
        serve(0.05);
        EXPECT_EQ(*answer, c.cancelled) << c.key << " " << c.others.size();
        EXPECT_EQ(answers, 1);
    }
}

TEST_F(QtPresenterTest, OneButtonPressAnswersOnce) {
    int answers = 0;
    ModalAlert::ask("?", "取消", {"确定"}, [&](bool) { ++answers; });
    AlertView* alert = AlertView::top();
    // The second tap lands on an alert already answered; the short serve lets any second answer
    // arrive before the count is checked.
    alert->tapButton(1);
    alert->tapButton(0);
    serve(0.1);
    EXPECT_EQ(answers, 1);
}

// Each non-blank line of names.txt under the source tree is a picture name. Each name must load
// both bare and with ".png" appended, and an unknown name must give a null pixmap. If the file
// cannot be opened, getline fails at once and count stays 0, which the check after the loop turns
// into a failure.
TEST(Images, EveryPictureOfTheScreensLoads) {
    std::ifstream names(std::string(KELVO_SOURCE_DIR) + "/resources/images/names.txt");
    std::string name;
    int count = 0;
    while (std::getline(names, name)) {
        if (name.empty()) {
            continue;
        }
        ++count;
        QPixmap picture = Images::loadImage(QString::fromStdString(name));
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_FALSE(Images::loadImage(QString::fromStdString(name + ".png")).isNull()) << name;
    }
    EXPECT_GT(count, 0);
    EXPECT_TRUE(Images::loadImage("没有这张图").isNull());
}

}  // namespace
}  // namespace kelvo
