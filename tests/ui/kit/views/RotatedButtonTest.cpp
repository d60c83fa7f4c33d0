/*
 * Tests a button that paints its picture rotated about its centre by a settable angle, and Wobble,
 * which swings a set of such buttons together between -kDegrees and kDegrees on a timer.
 * halvesButton makes a 40 × 40 button whose picture is red on the left and blue on the right, so a
 * render shows a turn by which colour lies at chosen pixels. The Wobble tests check that adding a
 * button sets it to -kDegrees and that swings stay in range. They also check that stop brings
 * every button back to -kDegrees, that only buttons actually in sight turn, and that deleted
 * buttons leave the set.
 */
#include "ui/kit/views/RotatedButton.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include "ui/Rendered.h"
#include "ui/TestFiles.h"
#include "ui/kit/views/Wobble.h"

namespace kelvo {
namespace {

using test::render;

// A 40 x 40 button showing a picture whose left half is red and right half blue.
std::unique_ptr<RotatedButton> halvesButton() {
    // The button has no parent; the caller owns it through the returned pointer.
    auto button = std::make_unique<RotatedButton>();
    button->resize(40, 40);
    button->setImage(QPixmap::fromImage(test::halves(40, 40)));
    return button;
}

TEST(RotatedButton, DrawsItsPictureTurnedAboutItsCentre) {
    struct Case {
        double angle;
        QPoint red;
        QPoint blue;
    };
    // turned clockwise: the left half goes up, then right, then down
    const std::vector<Case> cases = {
        {0, {5, 20}, {35, 20}},
        {90, {20, 5}, {20, 35}},
        {180, {35, 20}, {5, 20}},
        {-90, {20, 35}, {20, 5}},
    };
    // One button is reused for every case; each setAngle replaces the last angle rather than
    // adding to it.
    auto button = halvesButton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        button->setAngle(c.angle);
        EXPECT_EQ(button->angle(), c.angle);
        QImage image = render(*button);
        EXPECT_TRUE(test::isRed(image.pixel(c.red)));
        EXPECT_TRUE(test::isBlue(image.pixel(c.blue)));
        // the frame and the touch area stay upright
        EXPECT_EQ(button->geometry().size(), QSize(40, 40));
    }
}

// At 10° clockwise about the centre (20, 20), the dividing edge at row y moves sideways by (20 -
// y) · tan 10°. At row 1 it moves to about x = 23.3, so pixel 21 falls on the red side. At row 38
// it moves to about x = 16.8, so pixel 18 falls on the blue side.
TEST(RotatedButton, ASmallTurnMovesTheEdgeBetweenTheHalves) {
    auto button = halvesButton();
    QImage upright = render(*button);
    button->setAngle(10);
    QImage turned = render(*button);
    EXPECT_NE(upright, turned);
    // clockwise: the top of the edge leans right, its bottom left
    EXPECT_TRUE(test::isRed(turned.pixel(21, 1)));
    EXPECT_TRUE(test::isBlue(turned.pixel(18, 38)));
    EXPECT_TRUE(test::isBlue(upright.pixel(21, 1)));
    EXPECT_TRUE(test::isRed(upright.pixel(18, 38)));
}

// Samples every 10 ms for one second. lowest and highest start at 0, so both bounds must be
// crossed past half of kDegrees by the actual swing.
TEST(Wobble, SwingsEveryButtonBetweenTheTwoAnglesUntilStopped) {
    auto first = halvesButton();
    auto second = halvesButton();
    first->show();
    second->show();
    Wobble wobble;
    wobble.add(first.get());
    wobble.add(second.get());
    EXPECT_FALSE(wobble.isRunning());
    EXPECT_EQ(first->angle(), -Wobble::kDegrees);

    wobble.start();
    ASSERT_TRUE(wobble.isRunning());
    double lowest = 0;
    double highest = 0;
    QElapsedTimer clock;
    clock.start();
    // a few swings: the angle goes both ways and never past the two angles
    while (clock.elapsed() < 1000) {
        QTest::qWait(10);
        double angle = first->angle();
        // Both buttons share a single angle at each sample: the set swings together, not each
        // button on its own timer.
        EXPECT_EQ(second->angle(), angle);
        EXPECT_GE(angle, -Wobble::kDegrees);
        EXPECT_LE(angle, Wobble::kDegrees);
        lowest = std::min(lowest, angle);
        highest = std::max(highest, angle);
    }
    EXPECT_LT(lowest, -Wobble::kDegrees / 2);
    EXPECT_GT(highest, Wobble::kDegrees / 2);

    wobble.stop();
    EXPECT_FALSE(wobble.isRunning());
    // stop resets the angle at once, and the 100 ms wait shows that no timer moves it afterwards.
    EXPECT_EQ(first->angle(), -Wobble::kDegrees);
    QTest::qWait(100);
    EXPECT_EQ(first->angle(), -Wobble::kDegrees);
}

// hidden is never shown. away sits at x = 150, beyond its 100-point-wide parent. Neither turns,
// while shown does.
TEST(Wobble, TurnsOnlyButtonsInSightAndLeavesAllStillWhenStopped) {
    auto shown = halvesButton();
    auto hidden = halvesButton();
    shown->show();
    // one scrolled past the edge of the view that holds it
    QWidget view;
    view.resize(100, 100);
    auto* away = new RotatedButton(&view);
    away->setGeometry(150, 20, 40, 40);
    view.show();
    Wobble wobble;
    wobble.add(shown.get());
    wobble.add(hidden.get());
    wobble.add(away);
    wobble.start();
    QTest::qWait(200);
    EXPECT_NE(shown->angle(), -Wobble::kDegrees);
    EXPECT_EQ(hidden->angle(), -Wobble::kDegrees);
    EXPECT_EQ(away->angle(), -Wobble::kDegrees);
    // At x = 80 the button overlaps the parent's visible area (80 to 119 against 0 to 99), so it
    // joins the swing at the shared angle.
    away->move(80, 20);
    QTest::qWait(200);
    EXPECT_EQ(away->angle(), shown->angle());
    // shown again, it swings with the others
    hidden->show();
    QTest::qWait(200);
    EXPECT_EQ(hidden->angle(), shown->angle());
    wobble.stop();
    EXPECT_EQ(shown->angle(), -Wobble::kDegrees);
    // Buttons that never turned are still set back to -kDegrees by stop.
    EXPECT_EQ(hidden->angle(), -Wobble::kDegrees);
}

TEST(Wobble, ForgetsButtonsThatAreDeleted) {
    auto kept = halvesButton();
    auto gone = halvesButton();
    Wobble wobble;
    wobble.add(kept.get());
    wobble.add(gone.get());
    EXPECT_EQ(wobble.buttonCount(), 2U);
    // Only the button is destroyed; Wobble is never told, yet buttonCount drops at once.
    gone.reset();
    EXPECT_EQ(wobble.buttonCount(), 1U);
    wobble.start();
    QTest::qWait(100);
    wobble.stop();
    EXPECT_EQ(kept->angle(), -Wobble::kDegrees);
}

}  // namespace
}  // namespace kelvo
