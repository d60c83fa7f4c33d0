#include "ui/kit/views/ZoomScrollView.h"

#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include "app/RunLoop.h"
#include "support/Patience.h"
#include "ui/Touches.h"

namespace kelvo {
namespace {

using test::kWaitSeconds;
// Offsets are whole points, so a point kept under the cursor may move by half a point.
constexpr double kRounding = 1.0;

// A 300 × 200 zoom view in a window whose content at 1.0 is its own size, zooming a view
// at (50, 25, 200, 150); for the nested cases it is the first page of a three-page pager.
class ZoomScrollViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 200);
        pager_ = new ScrollView(window_.get());
        pager_->setGeometry(0, 0, 300, 200);
        pager_->setPagingEnabled(true);
        pager_->setContentSize(QSize(900, 200));
        pager_->onDidEndDecelerating([this] { ++pagerRests_; });
        zoom_ = new ZoomScrollView(pager_->contentView());
        zoom_->setGeometry(0, 0, 300, 200);
        zoom_->setUnzoomedContentSize(QSize(300, 200));
        picture_ = new QWidget;
        picture_->setGeometry(50, 25, 200, 150);
        zoom_->setViewForZooming(picture_);
        zoom_->onZoom([this] { ++zooms_; });
        window_->show();
    }

    // The point of the content at 1.0 that is under `point` of the zoom view.
    QPointF contentUnder(QPointF point) const {
        return (QPointF(zoom_->contentOffset()) + point) / zoom_->zoomScale();
    }

    // True when the zoom view took the turn; Qt hands a real turn it leaves to its parents.
    bool wheel(QPointF at, int angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, zoom_->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(zoom_, &event);
        return event.isAccepted();
    }

    // A drag on `widget`, the rest of the touch going to the window (test::drag).
    void drag(QWidget* widget, QPoint from, QPoint to) {
        test::drag(window_.get(), widget, from, to);
    }

    bool waitForScale(double scale) {
        return RunLoop::main().runUntil(
            [&] { return !zoom_->isZooming() && std::abs(zoom_->zoomScale() - scale) < 1e-9; },
            kWaitSeconds);
    }

    std::unique_ptr<QWidget> window_;
    ScrollView* pager_ = nullptr;
    ZoomScrollView* zoom_ = nullptr;
    QWidget* picture_ = nullptr;
    int zooms_ = 0;
    int pagerRests_ = 0;
};

TEST_F(ZoomScrollViewTest, ZoomStaysWithinTheLimitsAndScalesTheContent) {
    struct Case {
        const char* name;
        double maximum;
        double asked;
        double scale;
        QSize content;
        QRect picture;
    };
    const Case cases[] = {
        {"within", 3.0, 2.0, 2.0, {600, 400}, {100, 50, 400, 300}},
        {"below the minimum", 3.0, 0.5, 1.0, {300, 200}, {50, 25, 200, 150}},
        {"above the maximum", 3.0, 5.0, 3.0, {900, 600}, {150, 75, 600, 450}},
        {"a larger maximum", 4.0, 5.0, 4.0, {1200, 800}, {200, 100, 800, 600}},
        {"not a number", 3.0, std::nan(""), 1.0, {300, 200}, {50, 25, 200, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zoom_->setZoomScale(1.0);
        zoom_->setMaximumZoomScale(c.maximum);

        zoom_->setZoomScale(c.asked);

        EXPECT_DOUBLE_EQ(zoom_->zoomScale(), c.scale);
        EXPECT_EQ(zoom_->contentSize(), c.content);
        EXPECT_EQ(picture_->geometry(), c.picture);
        QPoint maximum = zoom_->maximumContentOffset();
        EXPECT_GE(zoom_->contentOffset().x(), 0);
        EXPECT_GE(zoom_->contentOffset().y(), 0);
        EXPECT_LE(zoom_->contentOffset().x(), maximum.x());
        EXPECT_LE(zoom_->contentOffset().y(), maximum.y());
    }
}

TEST_F(ZoomScrollViewTest, CtrlWheelZoomsAboutTheCursor) {
    struct Case {
        const char* name;
        QPointF at;
        int angle;
        double scale;
    };
    // each case goes on from the zoom the one before left
    const Case cases[] = {
        {"one notch in", {60, 40}, 120, 1.25},
        {"two notches in elsewhere", {250, 150}, 240, 1.25 * 1.25 * 1.25},
        {"one notch out", {120, 90}, -120, 1.25 * 1.25},
        {"in past the maximum", {30, 170}, 1200, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointF before = contentUnder(c.at);
        int zooms = zooms_;

        EXPECT_TRUE(wheel(c.at, c.angle, Qt::ControlModifier));

        EXPECT_NEAR(zoom_->zoomScale(), c.scale, 1e-9);
        EXPECT_EQ(zooms_, zooms + 1);
        QPointF after = contentUnder(c.at);
        EXPECT_NEAR(after.x(), before.x(), kRounding);
        EXPECT_NEAR(after.y(), before.y(), kRounding);
    }
}

TEST_F(ZoomScrollViewTest, PinchZoomsAboutItsCentre) {
    QPointF at(200, 60);
    QPointF before = contentUnder(at);
    // a touchpad pinch arrives at the view under the fingers, here the zoomed picture
    QPointF inPicture = picture_->mapFrom(zoom_, at.toPoint());
    for (double step : {0.25, 0.25}) {
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, inPicture, inPicture, zoom_->mapToGlobal(at), step, {});
        QApplication::sendEvent(picture_, &pinch);
        inPicture = picture_->mapFrom(zoom_, at.toPoint());
    }

    EXPECT_NEAR(zoom_->zoomScale(), 1.25 * 1.25, 1e-9);
    QPointF after = contentUnder(at);
    EXPECT_NEAR(after.x(), before.x(), kRounding);
    EXPECT_NEAR(after.y(), before.y(), kRounding);
}

TEST_F(ZoomScrollViewTest, DoubleClickZoomsInAtThePointAndBackOut) {
    QPoint at(240, 150);
    QPointF before = contentUnder(at);

    QTest::mouseDClick(zoom_, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitForScale(ZoomScrollView::kDoubleClickScale));
    QPointF after = contentUnder(at);
    EXPECT_NEAR(after.x(), before.x(), kRounding);
    EXPECT_NEAR(after.y(), before.y(), kRounding);

    QTest::mouseDClick(zoom_, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitForScale(1.0));
    EXPECT_EQ(zoom_->contentOffset(), QPoint(0, 0));
    EXPECT_EQ(picture_->geometry(), QRect(50, 25, 200, 150));

    // with a maximum below 2.0 the double click goes to the maximum
    zoom_->setMaximumZoomScale(1.5);
    QTest::mouseDClick(zoom_, Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitForScale(1.5));
}

TEST_F(ZoomScrollViewTest, AtOneADragPagesTheOuterScrollView) {
    drag(picture_, {150, 80}, {-50, 80});

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pagerRests_ > 0; }, kWaitSeconds));
    EXPECT_EQ(pager_->contentOffset(), QPoint(300, 0));
    EXPECT_EQ(zoom_->contentOffset(), QPoint(0, 0));
}

TEST_F(ZoomScrollViewTest, ZoomedADragPansWithinTheContent) {
    zoom_->setZoomScale(2.0);
    zoom_->setContentOffset(QPoint(100, 100));

    drag(picture_, {150, 100}, {50, 60});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !zoom_->isDecelerating(); }, kWaitSeconds));
    EXPECT_GE(zoom_->contentOffset().x(), 200);
    EXPECT_GE(zoom_->contentOffset().y(), 140);
    EXPECT_EQ(pager_->contentOffset(), QPoint(0, 0));

    // far past the corner it stops at the content's edge, and the pager stays
    drag(picture_, {100, 100}, {-900, -900});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !zoom_->isDecelerating(); }, kWaitSeconds));
    EXPECT_EQ(zoom_->contentOffset(), QPoint(300, 200));
    EXPECT_EQ(pager_->contentOffset(), QPoint(0, 0));
    EXPECT_EQ(pagerRests_, 0);
}

TEST_F(ZoomScrollViewTest, PlainWheelScrollsOnlyWhenZoomed) {
    // at 1.0 the turn is left to the pager
    EXPECT_FALSE(wheel({150, 100}, -120, Qt::NoModifier));
    EXPECT_EQ(zoom_->contentOffset(), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(zoom_->zoomScale(), 1.0);

    zoom_->setZoomScale(2.0);
    zoom_->setContentOffset(QPoint(0, 0));
    EXPECT_TRUE(wheel({150, 100}, -120, Qt::NoModifier));
    EXPECT_GT(zoom_->contentOffset().y(), 0);
    EXPECT_DOUBLE_EQ(zoom_->zoomScale(), 2.0);
}

}  // namespace
}  // namespace kelvo
