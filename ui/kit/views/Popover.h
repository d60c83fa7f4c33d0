#pragma once

#include <functional>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kelvo {

// A popover: a content view of a given size in a dark frame with an arrow that points at an
// anchor rectangle, over the device window. A tap anywhere outside it (also on a widget
// under it) closes it and goes no further; views raised over it (an alert) keep their taps.
//
// The content stays its owner's: when the popover goes it is handed back hidden and
// without a parent, so a menu can be shown again in a new popover.
class Popover : public QObject {
    Q_OBJECT
  public:
    // Where the arrow points: Up puts the popover under the anchor, Down over it, Left to
    // its right, Right to its left; Any takes the first of those that has room.
    enum class ArrowDirection { Up, Down, Left, Right, Any };

    static constexpr int kArrowLength = 13;
    static constexpr int kArrowWidth = 26;
    static constexpr int kBorder = 6;
    static constexpr int kCornerRadius = 8;
    // Kept between the frame and the window's edges.
    static constexpr int kMargin = 8;
    static constexpr double kFadeSeconds = 0.2;

    explicit Popover(QWidget* content);
    ~Popover() override;

    QWidget* contentView() const { return content_; }
    void setContentSize(const QSize& size);
    QSize contentSize() const { return contentSize_; }

    // `anchor` in `view`'s coordinates; in the device window's when `view` is null.
    void presentFromRect(const QRect& anchor, QWidget* view, ArrowDirection arrows, bool animated);
    // By code: the dismissed callback does not run.
    void dismiss(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // Closed by a tap outside.
    void onDismissed(std::function<void()> dismissed) { dismissed_ = std::move(dismissed); }

    // Of the presentation under way or last made, in the window's coordinates.
    ArrowDirection arrowDirection() const { return direction_; }
    QRect contentFrame() const;
    QRect frame() const { return box_; }
    QPoint arrowTip() const { return tip_; }
    // The widget the popover is drawn in (over the whole window), null when not presented.
    QWidget* overlay() const { return overlay_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place(ArrowDirection arrows);
    ArrowDirection roomiest(const QSize& box) const;
    bool isOutside(QWidget* receiver, QPoint global) const;
    void paint();
    void giveContentBack();

    QPointer<QWidget> content_;
    QPointer<QWidget> overlay_;
    QPointer<QWidget> host_;
    QSize contentSize_;
    QRect anchor_;
    QRect box_;
    QPoint tip_;
    ArrowDirection requested_ = ArrowDirection::Any;
    ArrowDirection direction_ = ArrowDirection::Up;
    bool visible_ = false;
    int generation_ = 0;
    QPointer<QWidget> lastPressReceiver_;
    quint64 lastPressTime_ = 0;
    QPointF lastPressGlobal_;
    std::function<void()> dismissed_;
};

}  // namespace kelvo
