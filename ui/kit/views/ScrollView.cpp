/*
 * Scrolls by moving the content widget, and every change of offset goes through applyOffset, which
 * places the content and the indicators, runs layoutSubviews and then reports the scroll. Drags
 * come from the pan recognizer and follow the finger within the content. On release, restingOffset
 * picks a page or the end of a glide, and animateTo eases there, calling the end handler when a
 * settling animation finishes. A wheel turn either steps a whole page through the same animation,
 * or moves at once and reports the end after a quiet spell on the timer.
 */
#include "ui/kit/views/ScrollView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "ui/kit/gestures/PanRecognizer.h"

namespace kelvo {

namespace {
constexpr int kWheelStepPoints = 60;
constexpr int kWheelRestMilliseconds = 150;
// A drag released faster than this (points per second) goes on: to the next page, or some
// way further without paging.
constexpr double kFlickSpeed = 300;
// A flick also needs at least this many points of travel, so a fast twitch stays on its page.
constexpr int kFlickDistance = 20;
constexpr double kDecelerationSeconds = 0.3;
constexpr int kIndicatorThickness = 3;
constexpr int kIndicatorInset = 2;
constexpr int kIndicatorShortest = 20;

QWidget* makeIndicator(QWidget* parent) {
    auto* indicator = new QWidget(parent);
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator->setAttribute(Qt::WA_StyledBackground);
    indicator->setStyleSheet("background: rgba(0, 0, 0, 110); border-radius: 1px;");
    indicator->hide();
    return indicator;
}

// a × b ÷ c without overflow for contents of millions of points
int scaled(int a, int b, int c) {
    // Widened to 64 bits so the product fits; the caller must pass a nonzero c. For example,
    // scaled(196, 200, 1000) is 39.
    return static_cast<int>(static_cast<long long>(a) * b / c);
}

// The page a paging axis comes to rest on, as an offset.
int pageOffset(int offset, int start, int travelled, double speed, int pageSize, int maximum) {
    // With no page size or nothing to scroll there are no pages, and the offset is only kept
    // between 0 and the maximum.
    if (pageSize <= 0 || maximum <= 0) {
        return std::clamp(offset, 0, std::max(0, maximum));
    }
    // The page nearest to where the drag stopped wins, unless a flick moves one page from where it
    // began. Example: pages of 320, start 320, offset 400, speed -500 and travelled 80 give page 2
    // (offset 640); a slower release rounds 1.25 to page 1 (offset 320).
    int startPage = static_cast<int>(std::lround(static_cast<double>(start) / pageSize));
    int page = static_cast<int>(std::lround(static_cast<double>(offset) / pageSize));
    if (std::abs(speed) > kFlickSpeed && std::abs(travelled) >= kFlickDistance) {
        // a flick turns one page the way the finger went
        page = startPage + (speed < 0 ? 1 : -1);
    }
    // The last page is rounded up, so content ending part way into a page still reaches it:
    // maximum 1000 over pages of 320 gives page 4, and min brings 1280 back to 1000.
    int lastPage = (maximum + pageSize - 1) / pageSize;
    page = std::clamp(page, 0, lastPage);
    return std::min(page * pageSize, maximum);
}
}  // namespace

ScrollView::ScrollView(QWidget* parent)
    : QWidget(parent),
      content_(new QWidget(this)),
      horizontalIndicator_(makeIndicator(this)),
      verticalIndicator_(makeIndicator(this)),
      pan_(new PanRecognizer(this, [this](PanRecognizer& pan) { panned(pan); })),
      animation_(new QVariantAnimation(this)),
      wheelRest_(new QTimer(this)) {
    content_->setObjectName("scrollContent");
    // A drag begins only with scrolling on and room along the axis the finger mostly moved on,
    // with a tie counting as sideways; otherwise the recognizer declines and the drag is left to
    // other widgets.
    pan_->setShouldBegin([this](GestureRecognizer&) {
        QPoint moved = pan_->translation();
        QPoint maximum = maximumContentOffset();
        bool sideways = std::abs(moved.x()) >= std::abs(moved.y());
        return scrollEnabled_ && (sideways ? maximum.x() > 0 : maximum.y() > 0);
    });
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyOffset(value.toPoint()); });
    // Only animations started with settles true report the end, so offsets animated by
    // setContentOffset stay silent.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (animationSettles_) {
            animationSettles_ = false;
            settle();
        }
    });
    wheelRest_->setSingleShot(true);
    wheelRest_->setInterval(kWheelRestMilliseconds);
    connect(wheelRest_, &QTimer::timeout, this, &ScrollView::settle);
}

ScrollView::~ScrollView() {
    // Stopped first so no further frame of the animation reaches applyOffset while the view is
    // being torn down.
    animation_->stop();
}

void ScrollView::setContentSize(const QSize& size) {
    // Negative sizes become zero, so the maximum offset never goes below zero.
    contentSize_ = size.expandedTo(QSize(0, 0));
    placeContent();
    placeIndicators();
    layoutSubviews();
}

QPoint ScrollView::maximumContentOffset() const {
    return {std::max(0, contentSize_.width() - width()),
            std::max(0, contentSize_.height() - height())};
}

QPoint ScrollView::clamped(const QPoint& offset) const {
    QPoint maximum = maximumContentOffset();
    return {std::clamp(offset.x(), 0, maximum.x()), std::clamp(offset.y(), 0, maximum.y())};
}

void ScrollView::setContentOffset(const QPoint& offset, bool animated) {
    stopAnimation();
    if (animated) {
        animateTo(offset, false);
    } else {
        applyOffset(offset);
    }
}

int ScrollView::currentPage() const {
    // Integer division counts whole pages passed: offset 650 over a width of 320 is page 2.
    return width() > 0 ? offset_.x() / width() : 0;
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontal_ = shows;
    placeIndicators();
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVertical_ = shows;
    placeIndicators();
}

bool ScrollView::isDecelerating() const {
    // Only the animations after a drag or a paging wheel turn count, not those from
    // setContentOffset.
    return animationSettles_ && animation_->state() == QAbstractAnimation::Running;
}

void ScrollView::applyOffset(const QPoint& offset) {
    // An unchanged offset does nothing, so the scroll handler hears only real moves.
    if (offset == offset_) {
        return;
    }
    offset_ = offset;
    placeContent();
    placeIndicators();
    layoutSubviews();
    if (scrolled_) {
        scrolled_();
    }
}

void ScrollView::animateTo(const QPoint& offset, bool settles) {
    animation_->stop();
    animationSettles_ = settles;
    // Already at the target, no animation runs and finished would never come, so a settling move
    // reports its end at once.
    if (offset == offset_) {
        if (settles) {
            animationSettles_ = false;
            settle();
        }
        return;
    }
    animation_->setStartValue(offset_);
    animation_->setEndValue(offset);
    animation_->setDuration(static_cast<int>(kAnimationSeconds * 1000));
    animation_->start();
}

void ScrollView::stopAnimation() {
    animationSettles_ = false;
    animation_->stop();
}

void ScrollView::settle() {
    if (ended_) {
        ended_();
    }
}

void ScrollView::panned(PanRecognizer& pan) {
    switch (pan.state()) {
        case GestureRecognizer::State::Began:
            // A new touch stops any glide and any pending wheel end, and the drag is measured from
            // the offset shown now.
            stopAnimation();
            wheelRest_->stop();
            dragging_ = true;
            dragStart_ = offset_;
            // Falls through so the first movement is applied at once.
            [[fallthrough]];
        case GestureRecognizer::State::Changed:
            // The content moves against the finger: a finger moved 50 points left raises the x
            // offset by 50, never past either end.
            applyOffset(clamped(dragStart_ - pan.translation()));
            break;
        case GestureRecognizer::State::Ended:
            dragging_ = false;
            animateTo(restingOffset(pan.velocity()), true);
            break;
        // Any other state, such as a cancelled drag, comes to rest as a release with no speed
        // would.
        default:
            dragging_ = false;
            animateTo(restingOffset({}), true);
            break;
    }
}

QPoint ScrollView::restingOffset(const QPointF& velocity) const {
    QPoint maximum = maximumContentOffset();
    QPoint travelled = offset_ - dragStart_;
    if (paging_) {
        return {pageOffset(offset_.x(), dragStart_.x(), travelled.x(), velocity.x(), width(),
                           maximum.x()),
                pageOffset(offset_.y(), dragStart_.y(), travelled.y(), velocity.y(), height(),
                           maximum.y())};
    }
    // Without paging the content glides on for 0.3 s of the release speed: -1000 points per second
    // vertically adds 300 to the y offset, then clamping keeps it within the content.
    QPointF glide = velocity * kDecelerationSeconds;
    return clamped(offset_ - glide.toPoint());
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    QPoint maximum = maximumContentOffset();
    // With scrolling off or nothing to scroll, the event is ignored so it passes on to the parent
    // widget.
    if (!scrollEnabled_ || (maximum.x() == 0 && maximum.y() == 0)) {
        event->ignore();
        return;
    }
    // A pixel delta, as trackpads give, is used as it stands; otherwise a standard wheel notch of
    // 120 angle units moves 60 points.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() * kWheelStepPoints / 120
                                                : event->pixelDelta();
    if (maximum.y() == 0 && delta.x() == 0) {
        // a wheel turned over content that only goes sideways takes it sideways
        delta = QPoint(delta.y(), 0);
    }
    event->accept();
    if (delta.isNull()) {
        return;
    }
    if (paging_) {
        // While a settling move runs, further turns are dropped, so a burst of notches turns one
        // page, not several.
        if (isDecelerating()) {
            return;
        }
        bool sideways = delta.x() != 0;
        // A positive delta (up or left) goes back one page and a negative one goes on one;
        // pageOffset with no speed then keeps that page within 0 and the maximum.
        int step = (sideways ? delta.x() : delta.y()) > 0 ? -1 : 1;
        dragStart_ = offset_;
        QPoint target = offset_;
        if (sideways) {
            target.setX(
                pageOffset(offset_.x() + step * width(), offset_.x(), 0, 0, width(), maximum.x()));
        } else {
            target.setY(pageOffset(offset_.y() + step * height(), offset_.y(), 0, 0, height(),
                                   maximum.y()));
        }
        animateTo(target, true);
        return;
    }
    // Each turn restarts the timer, so the end is reported 150 ms after the last turn.
    stopAnimation();
    applyOffset(clamped(offset_ - delta));
    wheelRest_->start();
}

void ScrollView::mousePressEvent(QMouseEvent* event) {
    // the press is the scroll view's, so the rest of a drag begun on empty content comes here
    event->accept();
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
    placeIndicators();
    layoutSubviews();
}

void ScrollView::layoutSubviews() {}

void ScrollView::placeContent() {
    // the content view covers the content and whatever part of the view lies past it, so
    // subviews outside the content size still show where they are scrolled into view
    int w = std::max(contentSize_.width(), offset_.x() + width());
    int h = std::max(contentSize_.height(), offset_.y() + height());
    content_->setGeometry(-offset_.x(), -offset_.y(), std::max(0, w), std::max(0, h));
}

void ScrollView::placeIndicators() {
    QPoint maximum = maximumContentOffset();
    // An indicator shows only where its axis can scroll; a positive maximum needs content larger
    // than the view, which also keeps scaled from dividing by zero.
    bool horizontal = showsHorizontal_ && maximum.x() > 0 && width() > 0;
    bool vertical = showsVertical_ && maximum.y() > 0 && height() > 0;
    if (horizontal) {
        int track = width() - 2 * kIndicatorInset;
        // The length is the track times the visible share, at least 20: a view 200 wide over 1000
        // of content has a track of 196 and a length of 39, and then runs from 0 at the start to
        // 157 at the maximum.
        int length = std::max(kIndicatorShortest, scaled(track, width(), contentSize_.width()));
        int at = scaled(track - length, std::clamp(offset_.x(), 0, maximum.x()), maximum.x());
        horizontalIndicator_->setGeometry(kIndicatorInset + at,
                                          height() - kIndicatorInset - kIndicatorThickness, length,
                                          kIndicatorThickness);
        // Raised over the content view and any subviews added to the scroll view itself.
        horizontalIndicator_->raise();
    }
    if (vertical) {
        int track = height() - 2 * kIndicatorInset;
        int length = std::max(kIndicatorShortest, scaled(track, height(), contentSize_.height()));
        int at = scaled(track - length, std::clamp(offset_.y(), 0, maximum.y()), maximum.y());
        verticalIndicator_->setGeometry(width() - kIndicatorInset - kIndicatorThickness,
                                        kIndicatorInset + at, kIndicatorThickness, length);
        verticalIndicator_->raise();
    }
    horizontalIndicator_->setVisible(horizontal);
    verticalIndicator_->setVisible(vertical);
}

}  // namespace kelvo
