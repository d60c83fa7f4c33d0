/*
 * Tests a scroll view that moves a content view under its fixed frame, with paging, deceleration,
 * wheel paging and scroll indicators. The fixture puts a 300 × 200 scroll view in a window and
 * counts its onScroll and onDidEndDecelerating callbacks. Drags go through test::drag, and waiting
 * is done by running the main loop. The tests check that offsets set in code report scrolls but no
 * rest, and that drags settle on whole pages or inside the content. They also check that a drag
 * begun on a button does not click it, that nested scroll views split the directions, and that
 * indicators follow the setting.
 */
#include "ui/kit/views/ScrollView.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "app/RunLoop.h"
#include "support/Patience.h"
#include "ui/Touches.h"

namespace kelvo {
namespace {

using test::kWaitSeconds;

// A 300 × 200 scroll view in a window, counting its callbacks.
class ScrollViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
        scroll_ = new ScrollView(window_.get());
        scroll_->setGeometry(0, 0, 300, 200);
        scroll_->onScroll([this] { ++scrolls_; });
        scroll_->onDidEndDecelerating([this] { ++rests_; });
        window_->show();
    }

    // A page is the frame's width, so page n lies at offset x = 300 · n; content of 3 pages is 900
    // wide.
    void makePager(int pages) {
        scroll_->setPagingEnabled(true);
        scroll_->setContentSize(QSize(300 * pages, 200));
    }

    // A drag on `widget`, the rest of the touch going to the window (test::drag).
    void drag(QWidget* widget, QPoint from, QPoint to) {
        test::drag(window_.get(), widget, from, to);
    }

    bool waitForRest(int rests = 1) {
        // Rests are counted from the last reset of rests_; returns false if fewer arrive within
        // kWaitSeconds.
        return RunLoop::main().runUntil([&] { return rests_ >= rests; }, kWaitSeconds);
    }

    static void wait(double seconds) {
        // The condition is never true, so this always runs the loop for the whole time, handling
        // timers and events meanwhile.
        bool never = false;
        RunLoop::main().runUntil([&] { return never; }, seconds);
    }

    std::unique_ptr<QWidget> window_;
    ScrollView* scroll_ = nullptr;
    int scrolls_ = 0;
    int rests_ = 0;
};

TEST_F(ScrollViewTest, OffsetSetByCodeMovesTheContent) {
    scroll_->setContentSize(QSize(900, 200));
    auto* tile = new QWidget(scroll_->contentView());
    tile->setGeometry(350, 10, 50, 50);

    // The tile at content x = 350 must appear at 350 - 300 = 50 in the scroll view. currentPage
    // gives 300 / 300 = 1 even though paging was never enabled.
    scroll_->setContentOffset(QPoint(300, 0));
    scroll_->setContentOffset(QPoint(300, 0));  // unchanged: no report

    EXPECT_EQ(scroll_->contentOffset(), QPoint(300, 0));
    EXPECT_EQ(tile->mapTo(scroll_, QPoint(0, 0)), QPoint(50, 10));
    EXPECT_EQ(scroll_->currentPage(), 1);
    EXPECT_EQ(scrolls_, 1);
    EXPECT_EQ(rests_, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetArrivesWithoutRestReport) {
    scroll_->setContentSize(QSize(900, 200));

    // Animated: the offset stays put until the loop runs. The scrolls on the way are reported, but
    // a rest is reported only after the deceleration that ends a drag or a wheel page turn.
    scroll_->setContentOffset(QPoint(600, 0), true);
    EXPECT_EQ(scroll_->contentOffset(), QPoint(0, 0));  // not before the loop runs
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return scroll_->contentOffset() == QPoint(600, 0); },
                                         kWaitSeconds));

    EXPECT_GT(scrolls_, 0);
    EXPECT_EQ(rests_, 0);
}

TEST_F(ScrollViewTest, SubviewsOutsideTheContentSizeStillShow) {
    // screens add tiles before they set the content size, or never set it
    auto* tile = new QWidget(scroll_->contentView());
    tile->setGeometry(200, 150, 40, 40);
    tile->show();

    EXPECT_TRUE(scroll_->contentView()->rect().contains(tile->geometry()));
}

TEST_F(ScrollViewTest, PagingDragComesToRestOnAWholePage) {
    struct Case {
        const char* name;
        int startPage;
        int dragBy;  // points, negative to the left
        int restPage;
    };
    // Half a page is 150 points. A drag of 200 or 170 passes half and turns a page, while 15 does
    // not. Dragging before the first page or past the last is held at the ends.
    const Case cases[] = {
        {"more than half a page on", 0, -200, 1},
        {"more than half a page back", 2, 170, 1},
        {"a little", 1, -15, 1},
        {"before the first page", 0, 150, 0},
        {"past the last page", 2, -200, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePager(3);
        scroll_->setContentOffset(QPoint(300 * c.startPage, 0));
        rests_ = 0;
        // Leftward drags start at x = 250 and rightward ones at x = 50, so the whole drag stays
        // inside the 300-wide view: 250 - 200 = 50, and 50 + 170 = 220.
        QPoint from(c.dragBy < 0 ? 250 : 50, 100);

        drag(scroll_, from, from + QPoint(c.dragBy, 0));

        ASSERT_TRUE(waitForRest());
        EXPECT_EQ(scroll_->contentOffset(), QPoint(300 * c.restPage, 0));
        EXPECT_EQ(scroll_->currentPage(), c.restPage);
        // A short extra wait shows that exactly one rest is reported per drag, not one more after
        // it.
        wait(0.05);
        EXPECT_EQ(rests_, 1);
    }
}

TEST_F(ScrollViewTest, DragKeepsWithinTheContent) {
    scroll_->setContentSize(QSize(300, 1000));

    drag(scroll_, {150, 180}, {150, 20});
    ASSERT_TRUE(waitForRest());

    int y = scroll_->contentOffset().y();
    // The finger moved 160 points, so the offset is at least 160. It may coast further, but never
    // past 1000 - 200 = 800, the largest offset.
    EXPECT_GE(y, 160);
    EXPECT_LE(y, 800);
    EXPECT_EQ(scroll_->contentOffset().x(), 0);
}

TEST_F(ScrollViewTest, DragBegunOnAButtonScrollsAndTheButtonDoesNotClick) {
    makePager(3);
    auto* button = new QPushButton("tile", scroll_->contentView());
    button->setGeometry(100, 50, 150, 100);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    // From (140, 50) to (-100, 50) in button coordinates is 240 points to the left. That passes
    // half a page, so the view rests on page 1 at x = 300.
    drag(button, {140, 50}, {-100, 50});
    ASSERT_TRUE(waitForRest());
    EXPECT_EQ(scroll_->contentOffset(), QPoint(300, 0));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());

    // a tap on it still clicks
    scroll_->setContentOffset(QPoint(0, 0));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollViewTest, NoScrollingWhereTheContentDoesNotGo) {
    makePager(3);

    // across the paging direction
    drag(scroll_, {150, 180}, {150, 20});
    wait(0.1);
    EXPECT_EQ(scroll_->contentOffset(), QPoint(0, 0));

    // turned off
    scroll_->setScrollEnabled(false);
    drag(scroll_, {250, 100}, {50, 100});
    wait(0.1);
    EXPECT_EQ(scroll_->contentOffset(), QPoint(0, 0));
    // No drag moved anything, so there was no deceleration and no rest to report.
    EXPECT_EQ(rests_, 0);
}

TEST_F(ScrollViewTest, InnerScrollViewTakesItsOwnDirectionOnly) {
    makePager(3);
    auto* inner = new ScrollView(scroll_->contentView());
    inner->setGeometry(0, 0, 300, 200);
    inner->setContentSize(QSize(300, 800));
    inner->show();

    // The inner view's content is 800 tall, so a vertical drag moves it and leaves the outer pager
    // on page 0.
    drag(inner, {150, 180}, {150, 60});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !inner->isDecelerating(); }, kWaitSeconds));
    EXPECT_GT(inner->contentOffset().y(), 0);
    EXPECT_EQ(scroll_->contentOffset(), QPoint(0, 0));

    // The inner view has no horizontal room, so this sideways drag goes to the outer pager, which
    // turns to page 1.
    drag(inner, {250, 100}, {50, 100});
    ASSERT_TRUE(waitForRest());
    EXPECT_EQ(scroll_->contentOffset(), QPoint(300, 0));
}

TEST_F(ScrollViewTest, WheelTurnsOnePage) {
    makePager(3);
    // An angle delta of -120 is one standard wheel notch; on this horizontal pager it turns
    // exactly one page forward and ends in a rest.
    QWheelEvent wheel(QPointF(150, 100), scroll_->mapToGlobal(QPointF(150, 100)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);

    QApplication::sendEvent(scroll_, &wheel);

    ASSERT_TRUE(waitForRest());
    EXPECT_EQ(scroll_->contentOffset(), QPoint(300, 0));
}

TEST_F(ScrollViewTest, IndicatorsFollowTheSetting) {
    scroll_->setContentSize(QSize(300, 1000));
    // Counts the direct children other than the content view that are visible.
    auto visibleIndicators = [&] {
        int shown = 0;
        for (QWidget* child : scroll_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != scroll_->contentView() && child->isVisible()) {
                ++shown;
            }
        }
        return shown;
    };
    // With content taller than the frame but not wider, exactly one such child shows; hiding the
    // vertical indicator leaves none.
    EXPECT_EQ(visibleIndicators(), 1);
    scroll_->setShowsVerticalScrollIndicator(false);
    EXPECT_EQ(visibleIndicators(), 0);
}

}  // namespace
}  // namespace kelvo
