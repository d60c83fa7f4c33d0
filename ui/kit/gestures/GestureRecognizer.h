#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace kelvo {

// A touch recognizer attached to a view: it hears every press that starts in the view or any
// of its descendants (also one that a button inside takes), and the moves and the release
// of that press wherever they are delivered, without taking them from anyone. Mouse events
// with the left button stand for the touch, so the synthesised events of tests work too.
//
// A recognizer that claims the touch (a long press once recognised, a scroll view once
// dragging) makes every other recognizer of that touch fail and, when it cancels touches
// in its view, takes the touch from the widget that got the press: that widget hears a
// release far outside itself (a button does not click) and nothing more of the touch.
//
// The recognizer is a child of its view and goes with it.
class GestureRecognizer : public QObject {
    Q_OBJECT
  public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    explicit GestureRecognizer(QWidget* view);
    ~GestureRecognizer() override;

    QWidget* view() const;
    State state() const { return state_; }
    // Where the touch is (last seen), in the view's coordinates or another view's.
    QPoint location() const;
    QPoint locationIn(const QWidget* other) const;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // gestureRecognizerShouldBegin: asked when the gesture is about to be recognised; a no
    // makes it fail for this touch.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> shouldBegin) {
        shouldBegin_ = std::move(shouldBegin);
    }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }

    // The distance a finger may wander before a press stops being a tap or a long press.
    static constexpr int kTouchSlop = 10;

  protected:
    // Touch events, positions in the view's coordinates. The press starts tracking; a
    // recognizer is fed until the release, a cancel, or until it leaves tracking itself.
    virtual void touchBegan(QPoint position) = 0;
    virtual void touchMoved(QPoint position) = 0;
    virtual void touchEnded(QPoint position) = 0;
    // The touch was taken by another recognizer, or the recognizer was disabled.
    virtual void touchCancelled() {}
    // A touch whose press came in while no touch of this recognizer was tracked.
    virtual bool wantsTouch() const { return true; }

    // Asks shouldBegin; false leaves the recognizer failed (and out of this touch).
    bool mayBegin();
    void setState(State state) { state_ = state; }
    // Takes the touch for this recognizer: the others fail (see above).
    void claimTouch();
    // Stops hearing this touch.
    void leaveTouch();
    // Seconds since the press, on the real clock.
    double secondsSincePress() const;
    QPoint pressPosition() const { return pressPosition_; }

  private:
    friend class TouchDispatch;

    QPointer<QWidget> view_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = false;
    std::function<bool(GestureRecognizer&)> shouldBegin_;
    QPoint globalPosition_;
    QPoint pressPosition_;
    QElapsedTimer pressClock_;
};

}  // namespace kelvo
