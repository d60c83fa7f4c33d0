/*
 * Shows a content widget inside a painted dark frame with an arrow, on an overlay child that
 * covers the host window, and closes it when a press lands outside the frame. presentFromRect
 * picks the host and converts the anchor into host coordinates. It then lets place compute the
 * frame and arrow tip, moves the content onto the overlay and installs an application-wide event
 * filter. eventFilter paints the overlay, re-places it when the host resizes and turns outside
 * presses into a dismissal. A generation counter lets a fade-out finish only if no later present
 * or dismiss happened.
 */
#include "ui/kit/views/Popover.h"

#include <algorithm>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {
const QColor kFrameColour(0x25, 0x2A, 0x33);
}  // namespace

Popover::Popover(QWidget* content) : content_(content) {
    if (content_) {
        contentSize_ = content_->size();
    }
}

Popover::~Popover() {
    // The application filter is removed only while an application object still exists.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    if (host_) {
        host_->removeEventFilter(this);
    }
    // The content is detached first, so deleting the overlay and its children leaves the owner's
    // content alive.
    giveContentBack();
    delete overlay_.data();
}

void Popover::setContentSize(const QSize& size) {
    contentSize_ = size;
    // Only a shown popover is re-placed; otherwise the new size applies at the next present.
    if (visible_) {
        place(requested_);
        content_->setGeometry(contentFrame());
        overlay_->update();
    }
}

QRect Popover::contentFrame() const {
    return box_.adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

void Popover::presentFromRect(const QRect& anchor, QWidget* view, ArrowDirection arrows,
                              bool animated) {
    // The host is the device window, else the anchor view's window, else the active window.
    QWidget* host = DeviceWindow::current();
    if (!host && view) {
        host = view->window();
    }
    if (!host) {
        host = QApplication::activeWindow();
    }
    if (!content_ || !host) {
        return;
    }
    // A new host moves the resize filter and drops the old host's overlay, after taking the
    // content back from it; a fresh overlay is built below.
    if (host_ != host) {
        if (host_) {
            host_->removeEventFilter(this);
        }
        giveContentBack();
        delete overlay_.data();
        host_ = host;
        host_->installEventFilter(this);
    }
    // The overlay draws nothing by itself: its Paint events come to this filter, which draws the
    // frame.
    if (!overlay_) {
        overlay_ = new QWidget(host_);
        overlay_->setObjectName("popover");
        overlay_->installEventFilter(this);
    }
    overlay_->setGeometry(host_->rect());
    anchor_ = anchor;
    // A view inside the host maps straight into it, and a view in another window goes through
    // global coordinates; e.g. an anchor at (10, 5) in a view placed at (100, 200) in the host
    // becomes (110, 205).
    if (view && view != host_) {
        QPoint origin = host_->isAncestorOf(view)
                            ? view->mapTo(host_, anchor.topLeft())
                            : host_->mapFromGlobal(view->mapToGlobal(anchor.topLeft()));
        anchor_.moveTopLeft(origin);
    }
    requested_ = arrows;
    place(arrows);
    if (content_->parentWidget() != overlay_) {
        content_->setParent(overlay_);
    }
    // setParent leaves the content hidden, so it is shown explicitly once it has its frame.
    content_->setGeometry(contentFrame());
    content_->show();
    overlay_->show();
    overlay_->raise();
    overlay_->update();
    // The new generation keeps an unfinished fade-out from an earlier dismiss from hiding this
    // presentation.
    ++generation_;
    visible_ = true;
    // presses must reach this filter before anyone else's
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    if (animated) {
        View::setAlpha(overlay_, 0);
        View::animate(overlay_, kFadeSeconds, [this] { View::setAlpha(overlay_, 1.0); });
    } else {
        View::setAlpha(overlay_, 1.0);
    }
}

void Popover::dismiss(bool animated) {
    if (!visible_) {
        return;
    }
    // visible_ drops at once, so presses stop being filtered and a second dismiss returns early,
    // while the overlay stays on screen until the fade ends.
    visible_ = false;
    qApp->removeEventFilter(this);
    int generation = ++generation_;
    // The completion may run after the popover is destroyed or presented again; the guarded
    // pointer and the generation check make it do nothing in both cases.
    QPointer<Popover> self(this);
    auto gone = [self, generation] {
        if (self && self->generation_ == generation && self->overlay_) {
            self->overlay_->hide();
            self->giveContentBack();
        }
    };
    if (animated && overlay_) {
        View::animate(
            overlay_, kFadeSeconds, [this] { View::setAlpha(overlay_, 0); }, gone);
    } else {
        gone();
    }
}

void Popover::giveContentBack() {
    if (content_ && overlay_ && content_->parentWidget() == overlay_) {
        content_->hide();
        content_->setParent(nullptr);
    }
}

Popover::ArrowDirection Popover::roomiest(const QSize& box) const {
    QRect area = host_->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Free space on each side of the anchor inside the margins, less the arrow's length; right() +
    // 1 and bottom() + 1 turn QRect's inclusive edges into exclusive ones.
    int below = area.bottom() + 1 - (anchor_.y() + anchor_.height()) - kArrowLength;
    int above = anchor_.y() - kArrowLength - area.top();
    int right = area.right() + 1 - (anchor_.x() + anchor_.width()) - kArrowLength;
    int left = anchor_.x() - kArrowLength - area.left();
    struct Room {
        ArrowDirection direction;
        double share;
    };
    // the share of the frame's size that fits on each side, in order of preference
    Room rooms[] = {{ArrowDirection::Up, static_cast<double>(below) / box.height()},
                    {ArrowDirection::Down, static_cast<double>(above) / box.height()},
                    {ArrowDirection::Left, static_cast<double>(right) / box.width()},
                    {ArrowDirection::Right, static_cast<double>(left) / box.width()}};
    // The first side whose share reaches 1 fits fully and wins, tried in the order Up, Down, Left,
    // Right; e.g. shares 0.8, 1.2, 2.0 and 0.5 choose Down.
    for (const Room& room : rooms) {
        if (room.share >= 1.0) {
            return room.direction;
        }
    }
    // When no side fits, the largest share wins; on a tie max_element keeps the earlier side.
    return std::max_element(std::begin(rooms), std::end(rooms),
                            [](const Room& a, const Room& b) { return a.share < b.share; })
        ->direction;
}

void Popover::place(ArrowDirection arrows) {
    // The frame is the content plus the border on every side, with a negative content size counted
    // as 0; e.g. content 200 x 100 gives a 212 x 112 frame.
    QSize size = contentSize_.expandedTo(QSize(0, 0)) + QSize(2 * kBorder, 2 * kBorder);
    // Any is resolved here, so direction_ always holds one of the four sides.
    direction_ = arrows == ArrowDirection::Any ? roomiest(size) : arrows;
    QRect area = host_->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    int centreX = anchor_.x() + anchor_.width() / 2;
    int centreY = anchor_.y() + anchor_.height() / 2;
    int x = 0;
    int y = 0;
    switch (direction_) {
        case ArrowDirection::Up:
            x = centreX - size.width() / 2;
            y = anchor_.y() + anchor_.height() + kArrowLength;
            break;
        case ArrowDirection::Down:
            x = centreX - size.width() / 2;
            y = anchor_.y() - kArrowLength - size.height();
            break;
        case ArrowDirection::Left:
            x = anchor_.x() + anchor_.width() + kArrowLength;
            y = centreY - size.height() / 2;
            break;
        // Right, the one remaining case, puts the frame to the left of the anchor.
        default:
            x = anchor_.x() - kArrowLength - size.width();
            y = centreY - size.height() / 2;
            break;
    }
    // The frame is clamped into the area inside the margins; a frame wider than that area gets an
    // upper bound equal to the lower one and sits at the left margin.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    box_ = QRect(QPoint(x, y), size);
    // the arrow sits on the frame's edge facing the anchor, clear of the rounded corners
    int inset = kCornerRadius + kArrowWidth / 2;
    if (direction_ == ArrowDirection::Up || direction_ == ArrowDirection::Down) {
        // The tip follows the anchor's centre but stays inset from the corners; e.g. a frame from
        // x = 100 to 312 with inset 8 + 13 = 21 keeps the tip between 121 and 291.
        int tipX = std::clamp(centreX, box_.left() + inset,
                              std::max(box_.left() + inset, box_.right() + 1 - inset));
        tip_ = direction_ == ArrowDirection::Up ? QPoint(tipX, box_.top() - kArrowLength)
                                                : QPoint(tipX, box_.bottom() + 1 + kArrowLength);
    } else {
        int tipY = std::clamp(centreY, box_.top() + inset,
                              std::max(box_.top() + inset, box_.bottom() + 1 - inset));
        tip_ = direction_ == ArrowDirection::Left ? QPoint(box_.left() - kArrowLength, tipY)
                                                  : QPoint(box_.right() + 1 + kArrowLength, tipY);
    }
}

void Popover::paint() {
    // Called only from the overlay's Paint event, so this painter works inside a paint pass.
    QPainter painter(overlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(box_), kCornerRadius, kCornerRadius);
    QPointF tip(tip_);
    QPolygonF arrow;
    double half = kArrowWidth / 2.0;
    switch (direction_) {
        case ArrowDirection::Up:
            // The arrow's base lies just inside the frame's edge, so the two shapes overlap and
            // unite into one outline.
            arrow << QPointF(tip.x() - half, box_.top() + 1) << tip
                  << QPointF(tip.x() + half, box_.top() + 1);
            break;
        case ArrowDirection::Down:
            arrow << QPointF(tip.x() - half, box_.bottom()) << tip
                  << QPointF(tip.x() + half, box_.bottom());
            break;
        case ArrowDirection::Left:
            arrow << QPointF(box_.left() + 1, tip.y() - half) << tip
                  << QPointF(box_.left() + 1, tip.y() + half);
            break;
        default:
            arrow << QPointF(box_.right(), tip.y() - half) << tip
                  << QPointF(box_.right(), tip.y() + half);
            break;
    }
    QPainterPath pointer;
    pointer.addPolygon(arrow);
    pointer.closeSubpath();
    // Frame and arrow are filled as one path, with no outline.
    painter.fillPath(frame.united(pointer), kFrameColour);
}

bool Popover::isOutside(QWidget* receiver, QPoint global) const {
    if (!host_ || !overlay_) {
        return false;
    }
    // The arrow is not part of box_, so a press on it also counts as outside.
    if (receiver == overlay_ || overlay_->isAncestorOf(receiver)) {
        return !box_.contains(overlay_->mapFromGlobal(global));
    }
    // A press on the host itself lands under the overlay.
    if (receiver == host_) {
        return true;
    }
    QWidget* top = receiver;
    // Climbs to the host's direct child that holds the receiver; a receiver in another window ends
    // at null.
    while (top && top->parentWidget() != host_) {
        top = top->parentWidget();
    }
    if (!top) {
        // another window
        return false;
    }
    // what lies under the popover is outside it; what was raised over it is not
    const QObjectList& stack = host_->children();
    // The host's children are stacked in list order, later ones on top, and raise moves the
    // overlay to the end; a child listed before it lies under it.
    return stack.indexOf(top) < stack.indexOf(overlay_.data());
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    // Returning true replaces the overlay's own painting with the frame.
    if (watched == overlay_ && event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    // The overlay keeps the host's size, and a shown popover is re-placed with the requested
    // direction, so Any may choose another side; false lets the host handle its resize too.
    if (watched == host_ && event->type() == QEvent::Resize && overlay_) {
        overlay_->setGeometry(host_->rect());
        if (visible_) {
            place(requested_);
            content_->setGeometry(contentFrame());
        }
        return false;
    }
    // Only presses and double-clicks can dismiss; every other event passes untouched.
    if (!visible_ || (event->type() != QEvent::MouseButtonPress &&
                      event->type() != QEvent::MouseButtonDblClick)) {
        return false;
    }
    auto* receiver = qobject_cast<QWidget*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!receiver) {
        return false;
    }
    // a press nobody took is handed up the parents: only where it landed counts
    bool handedUp = lastPressReceiver_ && mouse->timestamp() == lastPressTime_ &&
                    mouse->globalPosition() == lastPressGlobal_ &&
                    receiver->isAncestorOf(lastPressReceiver_);
    // The press is remembered even when it is let through, so the same press arriving next at a
    // parent is recognised.
    lastPressReceiver_ = receiver;
    lastPressTime_ = mouse->timestamp();
    lastPressGlobal_ = mouse->globalPosition();
    if (handedUp || !isOutside(receiver, mouse->globalPosition().toPoint())) {
        return false;
    }
    // a copy: the handler may drop this popover
    auto dismissed = dismissed_;
    // dismiss runs before the callback, and returning true keeps the press from reaching the
    // widget under the popover.
    dismiss(true);
    if (dismissed) {
        dismissed();
    }
    return true;
}

}  // namespace kelvo
