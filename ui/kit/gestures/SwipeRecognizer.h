#pragma once

#include <functional>

#include "ui/kit/gestures/GestureRecognizer.h"

namespace kelvo {

// A quick stroke in one of the allowed directions: at least kMinimumDistance points along
// it, drifting sideways at most half as far, within kMaximumSeconds of the press. The
// action runs once, as soon as the stroke qualifies.
class SwipeRecognizer : public GestureRecognizer {
    Q_OBJECT
  public:
    enum Direction { Right = 1, Left = 2, Up = 4, Down = 8 };
    static constexpr int kMinimumDistance = 50;
    static constexpr double kMaximumSeconds = 0.8;

    // `directions` is one Direction or several or-ed together.
    SwipeRecognizer(QWidget* view, int directions, std::function<void(SwipeRecognizer&)> action);

    void setDirection(int directions) { directions_ = directions; }
    int direction() const { return directions_; }
    // The direction of the stroke that was recognised.
    Direction recognizedDirection() const { return recognized_; }

  protected:
    void touchBegan(QPoint position) override;
    void touchMoved(QPoint position) override;
    void touchEnded(QPoint position) override;
    void touchCancelled() override;

  private:
    std::function<void(SwipeRecognizer&)> action_;
    int directions_;
    Direction recognized_ = Right;
};

}  // namespace kelvo
