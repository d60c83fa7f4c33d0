#pragma once

#include <functional>

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "ui/kit/views/ScrollView.h"

class QVariantAnimation;

namespace kelvo {

// A scroll view that zooms one view of its content (the view for zooming) between a
// minimum and a maximum scale. The content size and the zoom view's frame are given as at
// scale 1.0; zooming scales both about the content's origin and moves the offset so that
// the content under the pinch centre (or the mouse) stays under it.
//
// At the minimum scale the content is the view's size, so it cannot be dragged and a drag
// or a plain wheel turn goes on to an outer paging scroll view; zoomed in it pans within
// the content. Zooming comes from a touchpad pinch, Ctrl + wheel, and a double click,
// which zooms in at the point and, once zoomed, back out.
class ZoomScrollView : public ScrollView {
    Q_OBJECT
  public:
    // One wheel notch with Ctrl held zooms by this factor.
    static constexpr double kWheelZoomStep = 1.25;
    // A double click zooms in to this scale, or to the maximum when that is smaller.
    static constexpr double kDoubleClickScale = 2.0;

    explicit ZoomScrollView(QWidget* parent = nullptr);
    ~ZoomScrollView() override;

    // The view that zooms, made a subview of the content view; its frame now is its frame
    // at scale 1.0.
    void setViewForZooming(QWidget* view);
    QWidget* viewForZooming() const { return zoomView_; }
    // The zoom view's frame at scale 1.0; it shows scaled by the current zoom.
    void setZoomViewFrame(const QRect& frame);
    QRect zoomViewFrame() const { return zoomFrame_; }

    // The content size at scale 1.0; the scroll view's content size is this times the zoom.
    // Use this rather than setContentSize(), which zooming would overwrite.
    void setUnzoomedContentSize(QSize size);
    QSize unzoomedContentSize() const { return unzoomedSize_; }

    void setMinimumZoomScale(double scale);
    void setMaximumZoomScale(double scale);
    double minimumZoomScale() const { return minimum_; }
    double maximumZoomScale() const { return maximum_; }

    double zoomScale() const { return scale_; }
    // Zooms about the centre of the view, clamped to the limits.
    void setZoomScale(double scale, bool animated = false);
    // Zooms keeping the content under `point` (in the view's coordinates) under it, as far
    // as the content reaches.
    void zoomTo(double scale, QPointF point, bool animated = false);
    bool isZooming() const;

    // scrollViewDidZoom: every change of the zoom scale.
    void onZoom(std::function<void()> zoomed) { zoomed_ = std::move(zoomed); }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void applyZoom(double scale, QPointF contentPoint, QPointF viewPoint);
    void placeZoomView();
    double clampedScale(double scale) const;
    // A touchpad pinch; true when the event was one.
    bool nativeGesture(QEvent* event);

    QPointer<QWidget> zoomView_;
    QRect zoomFrame_;
    QSize unzoomedSize_;
    double scale_ = 1.0;
    double minimum_ = 1.0;
    double maximum_ = 3.0;
    QVariantAnimation* animation_;
    // What an animated zoom keeps in place: a point of the content at scale 1.0 and where
    // in the view it stays.
    QPointF animationContentPoint_;
    QPointF animationViewPoint_;
    std::function<void()> zoomed_;
};

}  // namespace kelvo
