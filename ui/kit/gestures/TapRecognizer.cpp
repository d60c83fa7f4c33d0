/*
 * Counts taps across separate touches. taps_, firstTap_ and sinceLastTap_ persist between presses,
 * and a press continues the series only if it comes within kTapIntervalSeconds of the last release
 * and near the first tap. A move or release beyond kTouchSlop resets the count and fails the
 * gesture; reaching tapsRequired_ resets it and runs the action.
 */
#include "ui/kit/gestures/TapRecognizer.h"

namespace kelvo {

namespace {
// Manhattan distance: with a distance of 10, an offset of (3, 4) is near (7) and an offset of (6,
// 5) is not (11).
bool near(QPoint a, QPoint b, int distance) {
    return (a - b).manhattanLength() <= distance;
}
}  // namespace

TapRecognizer::TapRecognizer(QWidget* view, std::function<void(TapRecognizer&)> action)
    : GestureRecognizer(view), action_(std::move(action)) {}

void TapRecognizer::reset() {
    taps_ = 0;
    sinceLastTap_.invalidate();
}

void TapRecognizer::touchBegan(QPoint position) {
    // Nearness is measured to the series' first tap, with four slops of room, so taps cannot drift
    // away one step at a time.
    bool continues = taps_ > 0 && sinceLastTap_.isValid() &&
                     sinceLastTap_.nsecsElapsed() / 1e9 <= kTapIntervalSeconds &&
                     near(position, firstTap_, 4 * kTouchSlop);
    if (!continues) {
        reset();
        firstTap_ = position;
    }
    setState(State::Possible);
}

void TapRecognizer::touchMoved(QPoint position) {
    if (!near(position, pressPosition(), kTouchSlop)) {
        // a drag is no tap
        reset();
        setState(State::Failed);
        leaveTouch();
    }
}

void TapRecognizer::touchEnded(QPoint position) {
    if (!near(position, pressPosition(), kTouchSlop)) {
        reset();
        setState(State::Failed);
        return;
    }
    ++taps_;
    sinceLastTap_.start();
    if (taps_ < tapsRequired_) {
        return;
    }
    // The count is reset before mayBegin, so a refused multiple tap still starts a fresh series on
    // the next press.
    reset();
    if (!mayBegin()) {
        return;
    }
    setState(State::Ended);
    if (action_) {
        action_(*this);
    }
}

void TapRecognizer::touchCancelled() {
    reset();
    setState(State::Cancelled);
}

}  // namespace kelvo
