#pragma once

#include <deque>
#include <functional>

#include <QPointF>

#include "ui/kit/gestures/GestureRecognizer.h"

namespace kelvo {

// A drag: begins once the finger has moved more than the touch slop (and shouldBegin
// agrees), then takes the touch, so the widget that was pressed does not act on it. The
// action runs on Began, on every Changed, and on Ended or Cancelled.
class PanRecognizer : public GestureRecognizer {
    Q_OBJECT
  public:
    // Fast enough for anything a screen decides by speed; keeps a flick of synthesised
    // events (which arrive all at once) finite.
    static constexpr double kMaximumSpeed = 5000;

    PanRecognizer(QWidget* view, std::function<void(PanRecognizer&)> action);

    // Since the press, in the view's coordinates.
    QPoint translation() const { return location() - pressPosition(); }
    // Points per second over the last moments of the drag.
    QPointF velocity() const;

  protected:
    void touchBegan(QPoint position) override;
    void touchMoved(QPoint position) override;
    void touchEnded(QPoint position) override;
    void touchCancelled() override;

  private:
    void sample(QPoint position);
    void report();

    struct Sample {
        double seconds;
        QPoint position;
    };
    std::function<void(PanRecognizer&)> action_;
    std::deque<Sample> samples_;
};

}  // namespace kelvo
