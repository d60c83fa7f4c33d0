#pragma once

#include "ui/kit/views/Button.h"

namespace kelvo {

// A button whose picture is drawn turned about its centre by `angle` degrees (clockwise);
// the frame and the touch area stay upright. Qt widgets cannot be turned themselves, so the
// picture is. At angle 0 it draws exactly as a Button.
class RotatedButton : public Button {
    Q_OBJECT
    Q_PROPERTY(double angle READ angle WRITE setAngle)

  public:
    explicit RotatedButton(QWidget* parent = nullptr);

    double angle() const { return angle_; }
    // Repaints only when the angle changes.
    void setAngle(double degrees);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double angle_ = 0;
};

}  // namespace kelvo
