/*
 * Tests a popover that places a 200 × 100 menu beside an anchor rectangle, with an arrow on the
 * side facing the anchor. Each call to present() replaces any earlier popover with a new one over
 * the same menu widget and counts user dismissals in dismissals_. The tests check where the frame
 * and arrow go and which side Arrow::Any picks. They also check that frames stay inside the window
 * margin, that an anchor given in a child view is mapped, and that a tap outside dismisses without
 * reaching what lies under it. After dismissal the menu must come back unparented, so it can be
 * presented again.
 */
#include "ui/kit/views/Popover.h"

#include <memory>

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include "app/RunLoop.h"
#include "ui/kit/views/DeviceWindow.h"

namespace kelvo {
namespace {

using Arrow = Popover::ArrowDirection;

// The landscape device with a button under where the popovers go, and a 200 × 100 menu.
class PopoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<DeviceWindow>(3);
        // The button is a child of the window, so window_.reset() in TearDown deletes it too.
        under_ = new QPushButton("under", window_.get());
        // Covers window rows 300 to 499 across the full width, so a click at (900, 100) in its own
        // coordinates lands at window (900, 400), outside the popovers the tests present near the
        // top.
        under_->setGeometry(0, 300, 1024, 200);
        QObject::connect(under_, &QPushButton::clicked, [this] { ++underClicks_; });
        under_->show();
        window_->show();
        // The menu has no parent here and belongs to the fixture, so it outlives every popover;
        // each presentation reparents it, and each dismissal is expected to hand it back.
        menu_ = std::make_unique<QWidget>();
        menu_->resize(200, 100);
    }

    void TearDown() override {
        // The popover is destroyed while the window still exists; menu_ goes later, by member
        // order, when the fixture itself is destroyed.
        popover_.reset();
        window_.reset();
    }

    // Assigning a new popover destroys the previous one, so a test may call this repeatedly in a
    // loop. The null view means the anchor is in window coordinates. The tests read the placement
    // right after this returns, without running the loop.
    Popover& present(QRect anchor, Arrow arrow) {
        popover_ = std::make_unique<Popover>(menu_.get());
        popover_->setContentSize(QSize(200, 100));
        popover_->onDismissed([this] { ++dismissals_; });
        popover_->presentFromRect(anchor, nullptr, arrow, false);
        return *popover_;
    }

    static bool waitFor(const std::function<bool()>& done) {
        // Runs the main loop until done() holds or 5 seconds pass, and returns whether done()
        // held.
        return RunLoop::main().runUntil(done, 5);
    }

    std::unique_ptr<DeviceWindow> window_;
    QPushButton* under_ = nullptr;
    std::unique_ptr<QWidget> menu_;
    std::unique_ptr<Popover> popover_;
    int underClicks_ = 0;
    int dismissals_ = 0;
};

TEST_F(PopoverTest, ArrowPointsAtTheMiddleOfTheAnchorsSide) {
    const QRect anchor(400, 300, 100, 40);
    struct Case {
        Arrow arrow;
        QPoint tip;
        // where the frame lies against the anchor
        std::function<bool(const QRect&)> placed;
    };
    // The Arrow value names the way the arrow points. Up puts the frame below the anchor, with the
    // tip at the middle of the anchor's bottom edge: (400 + 100 / 2, 300 + 40) = (450, 340). Right
    // puts the frame to the left, with the tip at (400, 320). QRect::bottom() and right() are
    // inclusive, which is why +1 gives the edge just past the frame.
    const Case cases[] = {
        {Arrow::Up,
         {450, 340},
         [&](const QRect& f) { return f.top() == 340 + Popover::kArrowLength; }},
        {Arrow::Down,
         {450, 300},
         [&](const QRect& f) { return f.bottom() + 1 == 300 - Popover::kArrowLength; }},
        {Arrow::Left,
         {500, 320},
         [&](const QRect& f) { return f.left() == 500 + Popover::kArrowLength; }},
        {Arrow::Right,
         {400, 320},
         [&](const QRect& f) { return f.right() + 1 == 400 - Popover::kArrowLength; }},
    };
    for (const Case& c : cases) {
        // Casts the enum to int so a failure names which direction's case it came from.
        SCOPED_TRACE(static_cast<int>(c.arrow));
        Popover& popover = present(anchor, c.arrow);

        EXPECT_EQ(popover.arrowDirection(), c.arrow);
        EXPECT_EQ(popover.arrowTip(), c.tip);
        EXPECT_TRUE(c.placed(popover.frame())) << popover.frame().x() << "," << popover.frame().y();
        // The size given by setContentSize is kept exactly, whatever the arrow.
        EXPECT_EQ(popover.contentFrame().size(), QSize(200, 100));
        EXPECT_TRUE(popover.frame().contains(popover.contentFrame()));
        // centred on the tip along the anchor's side
        QPoint middle = popover.frame().center();
        // QRect::center() works from the inclusive right and bottom, so for an even width it falls
        // half a point short and is truncated; one point of tolerance covers this.
        if (c.arrow == Arrow::Up || c.arrow == Arrow::Down) {
            EXPECT_LE(std::abs(middle.x() - c.tip.x()), 1);
        } else {
            EXPECT_LE(std::abs(middle.y() - c.tip.y()), 1);
        }
        // The menu now lives in the overlay, and its geometry equals contentFrame, so contentFrame
        // is in overlay coordinates.
        EXPECT_EQ(menu_->parentWidget(), popover.overlay());
        EXPECT_EQ(menu_->geometry(), popover.contentFrame());
    }
}

// With Arrow::Any, the popover must choose the side that has room for the menu. The two tall
// anchors (0 to 759) leave no room above or below, so only a side can fit.
TEST_F(PopoverTest, AnyTakesTheSideWithRoom) {
    struct Case {
        QRect anchor;
        Arrow chosen;
    };
    const Case cases[] = {
        {{400, 100, 100, 40}, Arrow::Up},    // room below
        {{400, 700, 100, 40}, Arrow::Down},  // at the bottom: above it
        {{20, 0, 60, 760}, Arrow::Left},     // a tall anchor at the left: to its right
        {{940, 0, 60, 760}, Arrow::Right},   // at the right: to its left
    };
    for (const Case& c : cases) {
        Popover& popover = present(c.anchor, Arrow::Any);
        EXPECT_EQ(popover.arrowDirection(), c.chosen);
    }
}

TEST_F(PopoverTest, FrameStaysInsideTheWindow) {
    // Every frame must fit in the window shrunk by kMargin on all four sides. This holds even for
    // anchors partly outside the window: a negative y, a negative x, or a right edge past the
    // width.
    const QRect area = window_->rect().adjusted(Popover::kMargin, Popover::kMargin,
                                                -Popover::kMargin, -Popover::kMargin);
    // the sort menu's anchor hangs above the screen's top edge at the right
    for (QRect anchor :
         {QRect(905, -178, 215, 240), QRect(-50, 700, 40, 40), QRect(1000, 380, 30, 30)}) {
        // Every fixed direction is tried as well as Any, so clamping is checked for every
        // direction, including ones the anchor leaves no room for.
        for (Arrow arrow : {Arrow::Up, Arrow::Down, Arrow::Left, Arrow::Right, Arrow::Any}) {
            Popover& popover = present(anchor, arrow);
            EXPECT_TRUE(area.contains(popover.frame()))
                << anchor.x() << "," << anchor.y() << " arrow " << static_cast<int>(arrow);
        }
    }
}

// The screen sits 20 points down, so the anchor (400, 300, 100, 40) becomes (400, 320) in the
// window. The Up tip is then at (400 + 50, 320 + 40) = (450, 360).
TEST_F(PopoverTest, AnchorInAViewIsMappedToTheWindow) {
    auto* screen = new QWidget(window_.get());
    screen->setGeometry(0, 20, 1024, 748);
    popover_ = std::make_unique<Popover>(menu_.get());
    popover_->presentFromRect(QRect(400, 300, 100, 40), screen, Arrow::Up, false);

    EXPECT_EQ(popover_->arrowTip(), QPoint(450, 360));
}

// Presented with the Up arrow near the top, the popover stays clear of the button area, so the
// later clicks on under_ fall outside it.
TEST_F(PopoverTest, TapOutsideDismissesAndGoesNoFurther) {
    Popover& popover = present(QRect(400, 100, 100, 40), Arrow::Up);
    ASSERT_TRUE(popover.isPopoverVisible());

    // inside the menu: stays
    QTest::mouseClick(menu_.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(popover.isPopoverVisible());

    // on the button under the popover: closes it, the button hears nothing
    QTest::mouseClick(under_, Qt::LeftButton, {}, QPoint(900, 100));
    EXPECT_FALSE(popover.isPopoverVisible());
    // The tap that dismisses is consumed: dismissals_ rises by one, but no click reaches the
    // button.
    EXPECT_EQ(dismissals_, 1);
    EXPECT_EQ(underClicks_, 0);

    // once closed, taps reach the button again
    QTest::mouseClick(under_, Qt::LeftButton, {}, QPoint(900, 100));
    EXPECT_EQ(underClicks_, 1);
    // Once closed, the popover no longer catches taps, and it does not report a second dismissal.
    EXPECT_EQ(dismissals_, 1);

    // the menu comes back to its owner once faded out
    ASSERT_TRUE(waitFor([&] { return menu_->parentWidget() == nullptr; }));
    EXPECT_FALSE(menu_->isVisible());
}

TEST_F(PopoverTest, TapOnTheEmptyWindowOutsideDismisses) {
    Popover& popover = present(QRect(400, 100, 100, 40), Arrow::Up);

    // A click on the overlay itself, away from the content, counts as outside, just as the click
    // on under_ did.
    QTest::mouseClick(popover.overlay(), Qt::LeftButton, {}, QPoint(20, 700));

    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(dismissals_, 1);
}

// Dismissing in code skips the onDismissed callback and unparents the menu at once, with no
// run-loop wait, unlike the tap path.
TEST_F(PopoverTest, DismissByCodeDoesNotReport) {
    Popover& popover = present(QRect(400, 100, 100, 40), Arrow::Up);

    popover.dismiss(false);

    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(menu_->parentWidget(), nullptr);
    EXPECT_EQ(dismissals_, 0);
}

TEST_F(PopoverTest, ViewRaisedOverThePopoverKeepsItsTaps) {
    Popover& popover = present(QRect(400, 100, 100, 40), Arrow::Up);
    // Created after the popover and raised, so it stacks above the overlay; QTest clicks its
    // centre.
    auto* alertButton = new QPushButton("OK", window_.get());
    alertButton->setGeometry(400, 600, 100, 40);
    alertButton->show();
    alertButton->raise();
    int alertClicks = 0;
    QObject::connect(alertButton, &QPushButton::clicked, [&] { ++alertClicks; });

    QTest::mouseClick(alertButton, Qt::LeftButton);

    EXPECT_EQ(alertClicks, 1);
    EXPECT_TRUE(popover.isPopoverVisible());
}

// Destroying a popover while it is shown must hand the menu back at once, or the next present()
// would find it still parented in a dead overlay.
TEST_F(PopoverTest, MenuOutlivesItsPopoverAndShowsAgain) {
    present(QRect(400, 100, 100, 40), Arrow::Up);
    // the owner lets go of the popover while it is shown
    popover_.reset();
    EXPECT_EQ(menu_->parentWidget(), nullptr);

    Popover& again = present(QRect(400, 500, 100, 40), Arrow::Down);
    EXPECT_TRUE(again.isPopoverVisible());
    EXPECT_EQ(menu_->parentWidget(), again.overlay());
    EXPECT_TRUE(menu_->isVisible());
}

}  // namespace
}  // namespace kelvo
