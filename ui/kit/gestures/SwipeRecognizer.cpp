/*
 * Recognises a swipe by testing, on each move while the gesture is Possible, whether the
 * displacement from the press qualifies in an allowed direction. strokeOf turns that displacement
 * into distance along a direction and drift across it, so one test serves all four directions. The
 * first direction that qualifies, tried in the order Right, Left, Up, Down, wins: the touch is
 * left, the state becomes Ended, and the action runs once. A release runs the move test once more,
 * and anything still Possible after that fails.
 */
#include "ui/kit/gestures/SwipeRecognizer.h"

#include <cstdlib>

namespace kelvo {

namespace {
struct Stroke {
    SwipeRecognizer::Direction direction;
    int along;
    int across;
};

// Screen y grows downward, so a move of (10, -60) gives Up an along of 60 and an across of 10; the
// default branch is Down.
Stroke strokeOf(SwipeRecognizer::Direction direction, QPoint moved) {
    switch (direction) {
        case SwipeRecognizer::Right:
            return {direction, moved.x(), std::abs(moved.y())};
        case SwipeRecognizer::Left:
            return {direction, -moved.x(), std::abs(moved.y())};
        case SwipeRecognizer::Up:
            return {direction, -moved.y(), std::abs(moved.x())};
        default:
            return {direction, moved.y(), std::abs(moved.x())};
    }
}
}  // namespace

SwipeRecognizer::SwipeRecognizer(QWidget* view, int directions,
                                 std::function<void(SwipeRecognizer&)> action)
    : GestureRecognizer(view), action_(std::move(action)), directions_(directions) {}

void SwipeRecognizer::touchBegan(QPoint) {
    setState(State::Possible);
}

void SwipeRecognizer::touchMoved(QPoint position) {
    if (state() != State::Possible) {
        return;
    }
    // The time limit is checked before the distance, so a stroke slower than kMaximumSeconds fails
    // even if it would later be long enough.
    if (secondsSincePress() > kMaximumSeconds) {
        // too slow for a swipe: a drag
        setState(State::Failed);
        leaveTouch();
        return;
    }
    QPoint moved = position - pressPosition();
    for (Direction direction : {Right, Left, Up, Down}) {
        if ((directions_ & direction) == 0) {
            continue;
        }
        Stroke stroke = strokeOf(direction, moved);
        // For a move of (60, 25), Right has along 60 ≥ 50 and across 25, doubled to 50 ≤ 60, so it
        // qualifies; (60, 31) does not, since 62 > 60.
        if (stroke.along >= kMinimumDistance && stroke.across * 2 <= stroke.along) {
            recognized_ = direction;
            // The touch is left even when mayBegin refuses; the state then stays Possible, so the
            // release tests again and fails it.
            leaveTouch();
            if (!mayBegin()) {
                return;
            }
            setState(State::Ended);
            if (action_) {
                action_(*this);
            }
            return;
        }
    }
}

void SwipeRecognizer::touchEnded(QPoint position) {
    // a stroke that reached its length only with the release still counts
    if (state() == State::Possible) {
        touchMoved(position);
    }
    // Still Possible here means the stroke never qualified, or it was refused.
    if (state() == State::Possible) {
        setState(State::Failed);
    }
}

void SwipeRecognizer::touchCancelled() {
    setState(State::Cancelled);
}

}  // namespace kelvo
