#pragma once

#include <functional>

#include "ui/kit/gestures/GestureRecognizer.h"

class QTimer;

namespace kelvo {

// A press held still for the minimum duration. The action runs once, when the press has
// lasted long enough (state Began); the touch is then taken from the widget under it, so a
// button that was pressed does not click on release.
class LongPressRecognizer : public GestureRecognizer {
    Q_OBJECT
  public:
    LongPressRecognizer(QWidget* view, std::function<void(LongPressRecognizer&)> action);

    void setMinimumPressDuration(double seconds);
    double minimumPressDuration() const { return minimumSeconds_; }
    // How far (in points) the finger may move before the press stops counting.
    void setAllowableMovement(int points) { allowableMovement_ = points; }
    int allowableMovement() const { return allowableMovement_; }

  protected:
    void touchBegan(QPoint position) override;
    void touchMoved(QPoint position) override;
    void touchEnded(QPoint position) override;
    void touchCancelled() override;

  private:
    void held();
    void fail();

    std::function<void(LongPressRecognizer&)> action_;
    double minimumSeconds_ = 0.5;
    int allowableMovement_ = kTouchSlop;
    QTimer* timer_;
};

}  // namespace kelvo
