/*
 * Recognises a press held within allowableMovement_ for the minimum duration. touchBegan starts a
 * single-shot timer; moving too far first fails and leaves the touch. When the timer fires, held
 * asks mayBegin, claims the touch and runs the action once. Moves after that only mark it Changed,
 * and the release ends it.
 */
#include "ui/kit/gestures/LongPressRecognizer.h"

#include <algorithm>

#include <QTimer>

namespace kelvo {

LongPressRecognizer::LongPressRecognizer(QWidget* view,
                                         std::function<void(LongPressRecognizer&)> action)
    : GestureRecognizer(view), action_(std::move(action)), timer_(new QTimer(this)) {
    // A recognised long press takes the touch, so the pressed widget gets the far-off release.
    setCancelsTouchesInView(true);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &LongPressRecognizer::held);
}

void LongPressRecognizer::setMinimumPressDuration(double seconds) {
    // Negative durations become 0, which fires the timer on the next loop pass.
    minimumSeconds_ = std::max(0.0, seconds);
}

void LongPressRecognizer::touchBegan(QPoint) {
    setState(State::Possible);
    // Seconds become whole milliseconds: 0.5 gives 500 and 0.0004 gives 0.
    timer_->start(static_cast<int>(minimumSeconds_ * 1000));
}

void LongPressRecognizer::held() {
    // A timeout arriving after a fail, cancel or release finds the state no longer Possible and
    // does nothing.
    if (state() != State::Possible || !mayBegin()) {
        return;
    }
    setState(State::Began);
    // The claim comes before the action, so the other recognizers have failed and the widget has
    // let go when the action runs.
    claimTouch();
    if (action_) {
        action_(*this);
    }
}

void LongPressRecognizer::touchMoved(QPoint position) {
    if (state() == State::Possible) {
        // Distance is Manhattan: a move of (6, 5) is 11, over the default 10, and fails the press.
        if ((position - pressPosition()).manhattanLength() > allowableMovement_) {
            fail();
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressRecognizer::touchEnded(QPoint) {
    timer_->stop();
    // A release before the timer fires is a failed long press; after it, the press has ended.
    setState(state() == State::Possible ? State::Failed : State::Ended);
}

void LongPressRecognizer::touchCancelled() {
    timer_->stop();
    setState(State::Cancelled);
}

void LongPressRecognizer::fail() {
    timer_->stop();
    setState(State::Failed);
    leaveTouch();
}

}  // namespace kelvo
