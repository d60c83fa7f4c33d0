/*
 * Recognises a drag and reports it. Timestamped samples of the touch are kept for velocity. The
 * gesture begins and claims the touch once it moves past kTouchSlop from the press, then reports
 * every move, the end, and a cancel of a pan already under way. velocity divides the movement
 * between the oldest and newest sample by their time apart.
 */
#include "ui/kit/gestures/PanRecognizer.h"

#include <algorithm>

namespace kelvo {

namespace {
constexpr double kVelocityWindowSeconds = 0.1;
constexpr double kShortestSpan = 1e-4;

// Keeps each velocity component within ±kMaximumSpeed.
double capped(double speed) {
    return std::clamp(speed, -PanRecognizer::kMaximumSpeed, PanRecognizer::kMaximumSpeed);
}
}  // namespace

PanRecognizer::PanRecognizer(QWidget* view, std::function<void(PanRecognizer&)> action)
    : GestureRecognizer(view), action_(std::move(action)) {
    setCancelsTouchesInView(true);
}

void PanRecognizer::sample(QPoint position) {
    double now = secondsSincePress();
    samples_.push_back({now, position});
    // Samples older than 0.1 s go, but two always stay. After a pause, velocity is then measured
    // across the pause: two samples 30 points apart and one second apart give 30.
    while (samples_.size() > 2 && now - samples_.front().seconds > kVelocityWindowSeconds) {
        samples_.pop_front();
    }
}

QPointF PanRecognizer::velocity() const {
    if (samples_.size() < 2) {
        return {};
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    QPoint moved = last.position - first.position;
    // The span has a floor of 1e-4 s, so two samples with the same time do not divide by zero. For
    // example, 30 points over 0.05 s gives 600 per second.
    double span = std::max(kShortestSpan, last.seconds - first.seconds);
    return {capped(moved.x() / span), capped(moved.y() / span)};
}

void PanRecognizer::report() {
    if (action_) {
        action_(*this);
    }
}

void PanRecognizer::touchBegan(QPoint position) {
    // Samples start afresh with each touch.
    samples_.clear();
    sample(position);
    setState(State::Possible);
}

void PanRecognizer::touchMoved(QPoint position) {
    sample(position);
    if (state() == State::Possible) {
        // Up to 10 Manhattan points from the press, the pan waits. Past that, a no from mayBegin
        // fails it and takes it out of the touch.
        if ((position - pressPosition()).manhattanLength() <= kTouchSlop || !mayBegin()) {
            return;
        }
        setState(State::Began);
        // The claim comes before the first report, so other recognizers have failed when the
        // action first runs.
        claimTouch();
        report();
        return;
    }
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        report();
    }
}

void PanRecognizer::touchEnded(QPoint position) {
    // The release is sampled too, so the velocity at Ended includes the last movement.
    sample(position);
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
        report();
    } else {
        // A release before the pan began is a failure and is not reported.
        setState(State::Failed);
    }
}

void PanRecognizer::touchCancelled() {
    // Only a pan that had begun is reported, with state Cancelled so the action can tell it apart
    // from an end.
    bool wasPanning = state() == State::Began || state() == State::Changed;
    setState(State::Cancelled);
    if (wasPanning) {
        report();
    }
}

}  // namespace kelvo
