/*
 * Tests the tap, long-press and swipe recognizers by driving plain Qt widgets with synthetic QTest
 * mouse events, turning the main run loop wherever a gesture depends on time. The fixture builds a
 * 400 × 400 window with a 300 × 300 view at (50, 50) and a button at (100, 100) inside the view.
 * It also counts the button's clicks, so each test can check both what a recognizer heard and
 * whether the widget under the touch still got it. Recognizers are made with new on the view or
 * the button, and their callbacks write into locals of the test.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app/RunLoop.h"
#include "ui/kit/gestures/LongPressRecognizer.h"
#include "ui/kit/gestures/SwipeRecognizer.h"
#include "ui/kit/gestures/TapRecognizer.h"
#include "ui/kit/views/ScrollView.h"

namespace kelvo {
namespace {

// A window holding a 300 × 300 view with a button inside it, as pages and tiles are made.
class GestureTest : public ::testing::Test {
  protected:
    // Every child is placed before the window is shown, so every QTest event lands on widgets with
    // their final geometry.
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 400);
        view_ = new QWidget(window_.get());
        view_->setGeometry(50, 50, 300, 300);
        button_ = new QPushButton("play", view_);
        button_->setGeometry(100, 100, 100, 100);
        // The counter goes through the clicked signal, so it only moves when the button itself
        // finishes a click, not when a recognizer sees the touch.
        QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
        window_->show();
    }

    // Presses at from, moves through each point in turn and releases at the last one; through must
    // not be empty, because back() is called on it.
    static void drag(QWidget* widget, QPoint from, const std::vector<QPoint>& through) {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (QPoint point : through) {
            QTest::mouseMove(widget, point);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, {}, through.back());
    }

    // The condition never holds, so runUntil only returns when the time runs out; this lets timers
    // (such as the long press's) fire or fail to fire.
    static void wait(double seconds) {
        bool never = false;
        RunLoop::main().runUntil([&] { return never; }, seconds);
    }

    std::unique_ptr<QWidget> window_;
    QWidget* view_ = nullptr;
    QPushButton* button_ = nullptr;
    int clicks_ = 0;
};

TEST_F(GestureTest, TapHeardOnTheViewAndOnWhatLiesInIt) {
    std::vector<QPoint> taps;
    new TapRecognizer(view_, [&](TapRecognizer& tap) { taps.push_back(tap.location()); });

    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 30));
    // on the button: the tap is heard and the button still clicks
    QTest::mouseClick(button_, Qt::LeftButton, {}, QPoint(10, 10));

    // The button lies at (100, 100) in the view, so a click at (10, 10) on the button is reported
    // as (110, 110): locations are in the coordinates of the recognizer's own widget.
    EXPECT_EQ(taps, (std::vector<QPoint>{{20, 30}, {110, 110}}));
    // Only the second click was on the button.
    EXPECT_EQ(clicks_, 1);
}

TEST_F(GestureTest, MovedPressIsNoTap) {
    int taps = 0;
    new TapRecognizer(view_, [&](TapRecognizer&) { ++taps; });

    // The press travels 40 points sideways before release, which is enough to stop it being a tap.
    drag(view_, {20, 20}, {{40, 20}, {60, 20}});

    EXPECT_EQ(taps, 0);
}

TEST_F(GestureTest, DoubleTapNeedsBothTaps) {
    int doubles = 0;
    auto* tap = new TapRecognizer(view_, [&](TapRecognizer&) { ++doubles; });
    tap->setNumberOfTapsRequired(2);

    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(doubles, 0);
    // The second tap is 2 points right and 1 down of the first, and still completes the double
    // tap.
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(22, 21));
    EXPECT_EQ(doubles, 1);
}

TEST_F(GestureTest, ShouldBeginVetoesTapsNearTheTop) {
    std::vector<int> heights;
    auto* tap = new TapRecognizer(
        view_, [&](TapRecognizer& tap) { heights.push_back(tap.location().y()); });
    // The veto reads the location before the callback runs: y = 63 is refused and y = 64 passes,
    // so only 64 and 250 reach heights.
    tap->setShouldBegin(
        [](GestureRecognizer& recognizer) { return recognizer.location().y() >= 64; });

    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 63));
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 64));
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 250));

    EXPECT_EQ(heights, (std::vector<int>{64, 250}));
}

TEST_F(GestureTest, DisabledRecognizerHearsNothing) {
    int taps = 0;
    auto* tap = new TapRecognizer(view_, [&](TapRecognizer&) { ++taps; });
    tap->setEnabled(false);

    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(20, 20));

    EXPECT_EQ(taps, 0);
}

TEST_F(GestureTest, LongPressFiresOnceWhileHeldAndTheButtonDoesNotClick) {
    int presses = 0;
    std::vector<GestureRecognizer::State> states;
    // This recognizer sits on the button itself, and its callback records the state it is called
    // in.
    auto* longPress = new LongPressRecognizer(button_, [&](LongPressRecognizer& recognizer) {
        ++presses;
        states.push_back(recognizer.state());
    });
    longPress->setMinimumPressDuration(0.2);

    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(50, 50));
    // ASSERT, because the later checks only make sense once the press has fired (the run loop is
    // allowed up to 5 seconds).
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presses > 0; }, 5));
    EXPECT_FALSE(button_->isDown());  // the touch was taken from the button
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(50, 50));
    // Waiting longer than the 0.2 s duration after release shows that no second callback follows.
    wait(0.3);

    EXPECT_EQ(presses, 1);
    EXPECT_EQ(states, std::vector<GestureRecognizer::State>{GestureRecognizer::State::Began});
    // The callback ran only in Began; after release the state reads Ended, without the callback
    // being called again.
    EXPECT_EQ(longPress->state(), GestureRecognizer::State::Ended);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(GestureTest, ShortOrMovingPressIsNoLongPress) {
    int presses = 0;
    auto* longPress = new LongPressRecognizer(button_, [&](LongPressRecognizer&) { ++presses; });
    longPress->setMinimumPressDuration(0.2);
    // With no movement allowed, the 2-point move below cancels the press.
    longPress->setAllowableMovement(0);

    // a tap: the button clicks, no long press follows
    QTest::mouseClick(button_, Qt::LeftButton, {}, QPoint(50, 50));
    // held but moved: no long press either
    QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(button_, QPoint(52, 50));
    // 0.4 s is twice the minimum duration, so a long press would have fired here had the move not
    // cancelled it.
    wait(0.4);
    QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(52, 50));
    wait(0.1);

    EXPECT_EQ(presses, 0);
    // The moved press also ends on the button, so it clicks too; that gives two clicks.
    EXPECT_EQ(clicks_, 2);
}

TEST_F(GestureTest, SwipeTakesOnlyItsDirection) {
    struct Case {
        const char* name;
        std::vector<QPoint> stroke;
        bool swiped;
    };
    // The down strokes cover 100 and 60 points and pass; the 40-point stroke is too short; an
    // equal 80-point move right and down is refused as not downward enough.
    const Case cases[] = {
        {"down", {{150, 20}, {152, 60}, {155, 120}}, true},
        {"down in one move", {{150, 20}, {150, 80}}, true},
        {"up", {{150, 200}, {150, 100}}, false},
        {"right", {{20, 150}, {200, 150}}, false},
        {"too short", {{150, 20}, {150, 60}}, false},
        {"drifting sideways", {{150, 20}, {230, 100}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int swipes = 0;
        auto* swipe =
            new SwipeRecognizer(view_, SwipeRecognizer::Down, [&](SwipeRecognizer& recognizer) {
                ++swipes;
                EXPECT_EQ(recognizer.recognizedDirection(), SwipeRecognizer::Down);
            });
        // The first point is where the press starts, so only the remaining points are moves.
        std::vector<QPoint> rest(c.stroke.begin() + 1, c.stroke.end());
        drag(view_, c.stroke.front(), rest);
        EXPECT_EQ(swipes, c.swiped ? 1 : 0);
        // The callback captures this case's swipes by reference, so the recognizer is deleted
        // before that counter goes out of scope and before the next case adds a fresh one.
        delete swipe;
    }
}

TEST_F(GestureTest, SwipeOverASidewaysPagerStillHeard) {
    int swipes = 0;
    new SwipeRecognizer(view_, SwipeRecognizer::Down, [&](SwipeRecognizer&) { ++swipes; });
    // A paging ScrollView covering the whole view, with three pages of content side by side, lies
    // over the view that carries the swipe recognizer.
    auto* pager = new ScrollView(view_);
    pager->setGeometry(0, 0, 300, 300);
    pager->setPagingEnabled(true);
    pager->setContentSize(QSize(900, 300));
    pager->show();

    drag(pager, {100, 20}, {{100, 60}, {100, 140}});
    // The vertical drag starts on the pager, a child of the view, yet the parent's swipe is heard;
    // the pager does not move, because its content is no taller than it is.
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(pager->contentOffset(), QPoint(0, 0));

    // sideways the pager takes the touch
    drag(pager, {250, 100}, {{200, 100}, {50, 100}});
    // The sideways drag scrolls the pager and leaves the swipe count at one.
    EXPECT_EQ(swipes, 1);
    EXPECT_GT(pager->contentOffset().x(), 0);
}

}  // namespace
}  // namespace kelvo
