/*
 * Scales one subview of a scroll view's content, and the content size with it, about the content's
 * origin. It then moves the offset so that a chosen content point stays under a chosen view point.
 * Every zoom path (wheel, double click, pinch and the public setters) goes through zoomTo. zoomTo
 * either applies the clamped scale at once or hands start and end scales to an animation whose
 * frames call applyZoom with the same stored pair of points. The unzoomed content size and the
 * zoom view's frame are kept as at scale 1.0 and rescaled on each change, so both must be set
 * through this class.
 */
#include "ui/kit/views/ZoomScrollView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace kelvo {

namespace {
// Scales closer than this count as the same (a pinch ends on sums of small factors).
constexpr double kSameScale = 1e-6;
// One standard wheel notch in angleDelta units; smaller deltas from high-resolution wheels and
// touchpads become fractions of a notch.
constexpr int kNotch = 120;

// Rounds each side to the nearest pixel: 300x200 at scale 1.25 gives 375x250.
QSize scaledSize(QSize size, double scale) {
    return {static_cast<int>(std::lround(size.width() * scale)),
            static_cast<int>(std::lround(size.height() * scale))};
}
}  // namespace

ZoomScrollView::ZoomScrollView(QWidget* parent)
    : ScrollView(parent), animation_(new QVariantAnimation(this)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    animation_->setDuration(static_cast<int>(kAnimationSeconds * 1000));
    // Each frame gives an interpolated scale, and applying it with the stored points keeps the
    // same content under the same spot throughout the animation.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        applyZoom(value.toDouble(), animationContentPoint_, animationViewPoint_);
    });
    // a pinch over the content arrives at the subview under the fingers first
    contentView()->installEventFilter(this);
}

ZoomScrollView::~ZoomScrollView() {
    // Stops the frames so that none reaches applyZoom while the view is being torn down.
    animation_->stop();
}

void ZoomScrollView::setViewForZooming(QWidget* view) {
    // Only the current zoom view keeps the filter; the QPointer has turned null if the old view
    // was already destroyed.
    if (zoomView_) {
        zoomView_->removeEventFilter(this);
    }
    zoomView_ = view;
    if (!view) {
        return;
    }
    if (view->parentWidget() != contentView()) {
        view->setParent(contentView());
    }
    view->installEventFilter(this);
    view->show();
    // Whatever geometry the view has now becomes its frame at scale 1.0, and it is placed at the
    // current scale at once.
    setZoomViewFrame(view->geometry());
}

void ZoomScrollView::setZoomViewFrame(const QRect& frame) {
    zoomFrame_ = frame;
    placeZoomView();
}

void ZoomScrollView::setUnzoomedContentSize(QSize size) {
    // Negative sides become 0; shrinking the content can leave the old offset past the new
    // maximum, hence the clamp below.
    unzoomedSize_ = size.expandedTo(QSize(0, 0));
    setContentSize(scaledSize(unzoomedSize_, scale_));
    QPoint maximum = maximumContentOffset();
    QPoint offset = contentOffset();
    setContentOffset(
        {std::clamp(offset.x(), 0, maximum.x()), std::clamp(offset.y(), 0, maximum.y())});
}

void ZoomScrollView::setMinimumZoomScale(double scale) {
    // Zero, negative, NaN and infinite values are ignored; a minimum above the maximum raises the
    // maximum with it, so limits 1..3 followed by a minimum of 4 give 4..4.
    if (scale > 0 && std::isfinite(scale)) {
        minimum_ = scale;
        maximum_ = std::max(maximum_, minimum_);
    }
}

void ZoomScrollView::setMaximumZoomScale(double scale) {
    if (scale > 0 && std::isfinite(scale)) {
        maximum_ = scale;
        // Mirror of the minimum: a maximum below the minimum lowers the minimum too.
        minimum_ = std::min(minimum_, maximum_);
    }
}

double ZoomScrollView::clampedScale(double scale) const {
    // A non-finite request keeps the current scale; otherwise a request of 5 within limits 1..3
    // becomes 3.
    if (!std::isfinite(scale)) {
        return scale_;
    }
    return std::clamp(scale, minimum_, maximum_);
}

void ZoomScrollView::setZoomScale(double scale, bool animated) {
    zoomTo(scale, QPointF(width() / 2.0, height() / 2.0), animated);
}

void ZoomScrollView::zoomTo(double scale, QPointF point, bool animated) {
    // A new zoom replaces a running one and starts from whatever scale that zoom's last frame
    // left.
    animation_->stop();
    double target = clampedScale(scale);
    // Converts the view point to a content point at scale 1.0: offset (100,0) and point (200,150)
    // at scale 2 give (150,75).
    QPointF contentPoint = (QPointF(contentOffset()) + point) / scale_;
    // An unchanged scale is applied at once, so the offset is still corrected without an idle
    // animation.
    if (!animated || std::abs(target - scale_) < kSameScale) {
        applyZoom(target, contentPoint, point);
        return;
    }
    animationContentPoint_ = contentPoint;
    animationViewPoint_ = point;
    animation_->setStartValue(scale_);
    animation_->setEndValue(target);
    animation_->start();
}

bool ZoomScrollView::isZooming() const {
    // Only animated zooms count; immediate ones finish inside zoomTo.
    return animation_->state() == QAbstractAnimation::Running;
}

void ZoomScrollView::applyZoom(double scale, QPointF contentPoint, QPointF viewPoint) {
    // Measured before scale_ is overwritten, so the callback fires only on a real change and not
    // on a zoom already at its limit.
    bool changed = std::abs(scale - scale_) >= kSameScale;
    scale_ = scale;
    // the content grows first, so the offset that keeps the point is within reach
    setContentSize(scaledSize(unzoomedSize_, scale_));
    placeZoomView();
    // Content point (150,75), new scale 3 and view point (200,150) give a wanted offset of
    // (250,75), which is then clamped to what the content can scroll.
    QPointF wanted = contentPoint * scale_ - viewPoint;
    QPoint maximum = maximumContentOffset();
    setContentOffset({std::clamp(static_cast<int>(std::lround(wanted.x())), 0, maximum.x()),
                      std::clamp(static_cast<int>(std::lround(wanted.y())), 0, maximum.y())});
    if (changed && zoomed_) {
        zoomed_();
    }
}

void ZoomScrollView::placeZoomView() {
    if (!zoomView_) {
        return;
    }
    // Origin and size are each scaled and rounded: frame (10,10,100,50) at scale 1.5 becomes
    // (15,15) with size 150x75.
    QPoint origin(static_cast<int>(std::lround(zoomFrame_.x() * scale_)),
                  static_cast<int>(std::lround(zoomFrame_.y() * scale_)));
    zoomView_->setGeometry(QRect(origin, scaledSize(zoomFrame_.size(), scale_)));
}

void ZoomScrollView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // zoomed in it scrolls; at 1.0 there is nothing to scroll and the wheel goes on
        ScrollView::wheelEvent(event);
        return;
    }
    QPoint delta = event->angleDelta();
    // Vertical turning is preferred; a purely horizontal turn still zooms.
    int turned = delta.y() != 0 ? delta.y() : delta.x();
    // Accepted even with no turn, so a Ctrl + wheel never scrolls or reaches an outer view.
    event->accept();
    if (turned == 0) {
        return;
    }
    // Partial deltas zoom in proportion: 60 units is half a notch and a factor of about 1.118,
    // while -120 divides the scale by 1.25.
    double notches = static_cast<double>(turned) / kNotch;
    zoomTo(scale_ * std::pow(kWheelZoomStep, notches), event->position());
}

void ZoomScrollView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        ScrollView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // Anything above the minimum by more than the tolerance counts as zoomed in, so the click
    // toggles between the minimum and min(2.0, maximum), for example 1.5 when the maximum is 1.5.
    bool zoomedIn = scale_ > minimum_ + kSameScale;
    zoomTo(zoomedIn ? minimum_ : std::min(kDoubleClickScale, maximum_), event->position(), true);
}

bool ZoomScrollView::nativeGesture(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) {
        return false;
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    // Mapped from the global position because the event may arrive through the filter at a
    // subview, whose local coordinates differ from this view's.
    QPointF at = mapFromGlobal(gesture->globalPosition());
    switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture:
            // the value is the change of the pinch's magnification since the last event
            zoomTo(scale_ * (1.0 + gesture->value()), at);
            break;
        case Qt::SmartZoomNativeGesture: {
            bool zoomedIn = scale_ > minimum_ + kSameScale;
            zoomTo(zoomedIn ? minimum_ : std::min(kDoubleClickScale, maximum_), at, true);
            break;
        }
        // Consumed so that the start and end of a pinch do not reach the base class.
        case Qt::BeginNativeGesture:
        case Qt::EndNativeGesture:
            break;
        default:
            // Other gesture types are left to the base class.
            return false;
    }
    event->accept();
    return true;
}

bool ZoomScrollView::event(QEvent* event) {
    if (nativeGesture(event)) {
        return true;
    }
    return ScrollView::event(event);
}

bool ZoomScrollView::eventFilter(QObject* watched, QEvent* event) {
    // Pinches are taken only from the content view and the zoom view; every other object and event
    // goes to the base class.
    if ((watched == contentView() || watched == zoomView_) && nativeGesture(event)) {
        return true;
    }
    return ScrollView::eventFilter(watched, event);
}

}  // namespace kelvo
