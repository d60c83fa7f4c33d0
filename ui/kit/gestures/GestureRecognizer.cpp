/*
 * Turns the application's left-button mouse events into touch calls on GestureRecognizer objects
 * through one application-wide event filter. A press collects the enabled recognizers that are
 * children of the pressed widget and of each of its ancestors. The moves that follow feed them,
 * and the release ends the touch, as does a new press. When a recognizer claims the touch, the
 * others are cancelled. If the claimer cancels touches in its view, the pressed widget gets a
 * release far outside itself and the rest of the touch is filtered away from widgets. Recognizers
 * reach the dispatch through instance and unregister on destruction.
 */
#include "ui/kit/gestures/GestureRecognizer.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QWidget>

namespace kelvo {

// Hears the mouse events of the whole application once each (Qt hands an event that a
// widget does not take up its parents, through the application's filters every time) and
// feeds the recognizers of the touch under way.
class TouchDispatch : public QObject {
  public:
    // Made with the application it listens to, and again should a new one be made.
    static TouchDispatch& instance() {
        // The dispatch is a child of the application, so it dies with it. The QPointer then reads
        // null and the next call makes a new one. Filtering on the application routes every
        // object's events through eventFilter.
        if (!existing()) {
            existing() = new TouchDispatch(qApp);
            qApp->installEventFilter(existing());
        }
        return *existing();
    }
    // existing() lets callers test for a dispatch without creating one.
    static QPointer<TouchDispatch>& existing() {
        static QPointer<TouchDispatch> dispatch;
        return dispatch;
    }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void claim(GestureRecognizer* claimer);
    void leave(GestureRecognizer* recognizer) { drop(recognizer); }
    void forget(GestureRecognizer* recognizer) { drop(recognizer); }

  private:
    explicit TouchDispatch(QObject* parent) : QObject(parent) {}

    bool seenAlready(QWidget* receiver, const QMouseEvent* event);
    void press(QWidget* receiver, QPoint global);
    void move(QPoint global);
    void release(QPoint global);
    void cancelAll();
    void drop(GestureRecognizer* recognizer);
    static bool isFrameViewport(const QWidget* receiver);
    static QPoint inView(const GestureRecognizer* recognizer, QPoint global);
    // The recognizers still fed, in order; the list may change while they run.
    std::vector<GestureRecognizer*> fedNow();

    // Guarded pointers, so a recognizer destroyed mid-touch turns null and fedNow skips it.
    std::vector<QPointer<GestureRecognizer>> active_;
    // The widget that got the press; the synthetic release of a claim is sent to it.
    QPointer<QWidget> receiver_;
    // tracking_ is true from a press until its release or cancel. taken_ is true once a claimer
    // cancels touches in its view; from then on, moves and releases return true from the filter
    // and so are kept from their widgets.
    bool tracking_ = false;
    bool taken_ = false;
    // Set only while the synthetic release is being sent, so the filter lets it through untouched.
    bool sendingCancel_ = false;
    // The last event seen, so that the same event handed on to a parent widget is recognised and
    // fed only once.
    QEvent::Type lastType_ = QEvent::None;
    quint64 lastTimestamp_ = 0;
    QPointF lastGlobal_;
    QPointer<QWidget> lastReceiver_;
};

bool TouchDispatch::isFrameViewport(const QWidget* receiver) {
    // the desktop frame's surface hands its presses on, scaled, to the device inside: they are
    // read there, where the views are
    const auto* view = qobject_cast<const QGraphicsView*>(receiver->parentWidget());
    // A QGraphicsView's own viewport is passed over, so the press is read inside, by the widgets
    // the scene holds.
    return view && view->viewport() == receiver;
}

// The event counts as the same one when its type, timestamp and global position match and this
// receiver is an ancestor of the last one, which is how Qt passes an unaccepted event upward.
// lastReceiver_ moves up at each step, so each parent is compared with the child below it.
bool TouchDispatch::seenAlready(QWidget* receiver, const QMouseEvent* event) {
    bool same = lastReceiver_ && event->type() == lastType_ &&
                event->timestamp() == lastTimestamp_ && event->globalPosition() == lastGlobal_ &&
                receiver->isAncestorOf(lastReceiver_);
    if (!same) {
        lastType_ = event->type();
        lastTimestamp_ = event->timestamp();
        lastGlobal_ = event->globalPosition();
    }
    lastReceiver_ = receiver;
    return same;
}

bool TouchDispatch::eventFilter(QObject* watched, QEvent* event) {
    QEvent::Type type = event->type();
    // Mouse button and move events only, and none while the synthetic release is out.
    if (sendingCancel_ ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
         type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)) {
        return false;
    }
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || isFrameViewport(receiver)) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A move reports held buttons in buttons(), while a press or release reports the changing
    // button in button().
    bool left = type == QEvent::MouseMove ? (mouse->buttons() & Qt::LeftButton) != 0
                                          : mouse->button() == Qt::LeftButton;
    if (!left || seenAlready(receiver, mouse)) {
        // a move or release that Qt hands up the parents stays taken all the way up
        return taken_ && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick;
    }
    QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Presses are never filtered, so the widget under the finger always gets them.
            press(receiver, global);
            return false;
        case QEvent::MouseMove: {
            // taken_ is read before feeding. For a release this matters, because release() clears
            // taken_ while the release must still be filtered.
            bool taken = taken_;
            move(global);
            return taken;
        }
        default: {
            bool taken = taken_;
            release(global);
            return taken;
        }
    }
}

// A snapshot of the live recognizers, so callbacks may claim, leave or drop while the caller loops
// over it.
std::vector<GestureRecognizer*> TouchDispatch::fedNow() {
    std::vector<GestureRecognizer*> now;
    for (auto& recognizer : active_) {
        if (recognizer) {
            now.push_back(recognizer);
        }
    }
    return now;
}

QPoint TouchDispatch::inView(const GestureRecognizer* recognizer, QPoint global) {
    return recognizer->view() ? recognizer->view()->mapFromGlobal(global) : QPoint();
}

void TouchDispatch::press(QWidget* receiver, QPoint global) {
    if (tracking_) {
        // a press without the release of the one before: that touch is over
        cancelAll();
    }
    tracking_ = true;
    taken_ = false;
    receiver_ = receiver;
    active_.clear();
    // The walk goes from the receiver up through each ancestor, nearest first, taking every
    // enabled child recognizer that wants the touch.
    for (QWidget* widget = receiver; widget; widget = widget->parentWidget()) {
        for (QObject* child : widget->children()) {
            auto* recognizer = qobject_cast<GestureRecognizer*>(child);
            if (recognizer && recognizer->isEnabled() && recognizer->wantsTouch()) {
                active_.emplace_back(recognizer);
            }
        }
    }
    // Every recognizer's press data and Possible state are set before any touchBegan, so one that
    // claims in touchBegan finds the others ready. The second loop checks membership again because
    // an earlier touchBegan may have removed a recognizer.
    for (GestureRecognizer* recognizer : fedNow()) {
        recognizer->globalPosition_ = global;
        recognizer->pressPosition_ = inView(recognizer, global);
        recognizer->pressClock_.start();
        recognizer->state_ = GestureRecognizer::State::Possible;
    }
    for (GestureRecognizer* recognizer : fedNow()) {
        if (std::find(active_.begin(), active_.end(), recognizer) != active_.end()) {
            recognizer->touchBegan(recognizer->pressPosition_);
        }
    }
}

void TouchDispatch::move(QPoint global) {
    for (GestureRecognizer* recognizer : fedNow()) {
        if (std::find(active_.begin(), active_.end(), recognizer) == active_.end()) {
            continue;
        }
        // A recognizer disabled, or whose view went, mid-touch is dropped and cancelled instead of
        // fed.
        if (!recognizer->isEnabled() || !recognizer->view()) {
            drop(recognizer);
            recognizer->touchCancelled();
            continue;
        }
        recognizer->globalPosition_ = global;
        recognizer->touchMoved(inView(recognizer, global));
    }
}

void TouchDispatch::release(QPoint global) {
    // The touch state is reset before any callback runs, so a claim made inside touchEnded finds
    // no touch tracked and sends no release.
    std::vector<GestureRecognizer*> ending = fedNow();
    active_.clear();
    tracking_ = false;
    taken_ = false;
    receiver_ = nullptr;
    for (GestureRecognizer* recognizer : ending) {
        recognizer->globalPosition_ = global;
        if (recognizer->isEnabled() && recognizer->view()) {
            recognizer->touchEnded(inView(recognizer, global));
        } else {
            recognizer->touchCancelled();
        }
    }
}

void TouchDispatch::cancelAll() {
    // Unlike release, this leaves receiver_ as it is; only press calls it, and press sets
    // receiver_ right after.
    std::vector<GestureRecognizer*> cancelled = fedNow();
    active_.clear();
    tracking_ = false;
    taken_ = false;
    for (GestureRecognizer* recognizer : cancelled) {
        recognizer->touchCancelled();
    }
}

void TouchDispatch::claim(GestureRecognizer* claimer) {
    // The losers are collected before active_ is cut to the claimer alone, and cancelled only
    // after, so a loser that leaves or claims in touchCancelled sees the final list.
    std::vector<GestureRecognizer*> others;
    for (GestureRecognizer* recognizer : fedNow()) {
        if (recognizer != claimer) {
            others.push_back(recognizer);
        }
    }
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [claimer](const QPointer<GestureRecognizer>& recognizer) {
                                     return recognizer != claimer;
                                 }),
                  active_.end());
    for (GestureRecognizer* recognizer : others) {
        recognizer->touchCancelled();
    }
    // Only the first claim of a touch that cancels touches sends the release, and only while the
    // touch is tracked; later claims find taken_ set.
    if (claimer->cancelsTouchesInView() && !taken_ && tracking_) {
        taken_ = true;
        if (QPointer<QWidget> receiver = receiver_) {
            // far outside: the widget that had the press lets go of it without acting
            QPointF away(-100000, -100000);
            // The position is local to the receiver and mapped to global. The button is left and
            // no button is held, so it reads as the left button letting go.
            QMouseEvent cancel(QEvent::MouseButtonRelease, away, receiver->mapToGlobal(away),
                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            sendingCancel_ = true;
            QApplication::sendEvent(receiver, &cancel);
            sendingCancel_ = false;
        }
    }
}

void TouchDispatch::drop(GestureRecognizer* recognizer) {
    active_.erase(std::remove(active_.begin(), active_.end(), recognizer), active_.end());
}

// Making the dispatch here guarantees the filter runs before this recognizer's first touch.
GestureRecognizer::GestureRecognizer(QWidget* view) : QObject(view), view_(view) {
    TouchDispatch::instance();
}

GestureRecognizer::~GestureRecognizer() {
    // existing() rather than instance(), so a recognizer destroyed after the application does not
    // create a new dispatch.
    if (TouchDispatch* dispatch = TouchDispatch::existing()) {
        dispatch->forget(this);
    }
}

QWidget* GestureRecognizer::view() const {
    return view_;
}

QPoint GestureRecognizer::location() const {
    // The last global position is mapped with the view's current geometry, so a view that moved
    // since then gets its own new coordinates.
    return view_ ? view_->mapFromGlobal(globalPosition_) : QPoint();
}

QPoint GestureRecognizer::locationIn(const QWidget* other) const {
    // A null widget gives the global position itself.
    return other ? other->mapFromGlobal(globalPosition_) : globalPosition_;
}

bool GestureRecognizer::mayBegin() {
    // With no shouldBegin set, the gesture may always begin. A no marks it Failed and takes it out
    // of the touch, so it hears nothing more until the next press.
    if (shouldBegin_ && !shouldBegin_(*this)) {
        state_ = State::Failed;
        leaveTouch();
        return false;
    }
    return true;
}

void GestureRecognizer::claimTouch() {
    TouchDispatch::instance().claim(this);
}

void GestureRecognizer::leaveTouch() {
    TouchDispatch::instance().leave(this);
}

double GestureRecognizer::secondsSincePress() const {
    // Before any press the clock is invalid and this gives 0.
    return pressClock_.isValid() ? pressClock_.nsecsElapsed() / 1e9 : 0;
}

}  // namespace kelvo
