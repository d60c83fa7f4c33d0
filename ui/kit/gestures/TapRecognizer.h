#pragma once

#include <algorithm>
#include <functional>

#include <QElapsedTimer>

#include "ui/kit/gestures/GestureRecognizer.h"

namespace kelvo {

// A tap, or a double (triple, ...) tap: presses and releases that stay within a few points,
// each following the last within kTapIntervalSeconds. The action runs on the last release;
// location() tells where.
class TapRecognizer : public GestureRecognizer {
    Q_OBJECT
  public:
    static constexpr double kTapIntervalSeconds = 0.35;

    TapRecognizer(QWidget* view, std::function<void(TapRecognizer&)> action);

    void setNumberOfTapsRequired(int taps) { tapsRequired_ = std::max(1, taps); }
    int numberOfTapsRequired() const { return tapsRequired_; }

  protected:
    void touchBegan(QPoint position) override;
    void touchMoved(QPoint position) override;
    void touchEnded(QPoint position) override;
    void touchCancelled() override;

  private:
    void reset();

    std::function<void(TapRecognizer&)> action_;
    int tapsRequired_ = 1;
    int taps_ = 0;
    QPoint firstTap_;
    QElapsedTimer sinceLastTap_;
};

}  // namespace kelvo
