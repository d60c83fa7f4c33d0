#pragma once

#include <functional>

#include <QPointF>
#include <QRect>
#include <QWidget>

namespace kelvo {

// The small vocabulary the screens use on any element: numbers (tags) and lookup by
// number, frames in points (the device draws at scale 1, so a point is a pixel), alpha,
// the centre, and animated changes.
class View {
  public:
    static void setTag(QWidget* view, int tag);
    static int tag(const QWidget* view);
    // The view itself when it carries the tag, else the first descendant that does,
    // breadth first; null when none does.
    static QWidget* viewWithTag(QWidget* root, int tag);

    static void setFrame(QWidget* view, const QRect& frame);
    static QRect frame(const QWidget* view) { return view->geometry(); }
    // Moves the view, keeping its size.
    static void setOrigin(QWidget* view, int x, int y);
    static QPoint center(const QWidget* view) { return view->geometry().center(); }
    static void moveCenterBy(QWidget* view, int dx, int dy);

    // Below this alpha a view takes no touches: they reach what lies under it.
    static constexpr double kTouchableAlpha = 0.01;
    // 0 (invisible, still there, letting touches through) to 1.
    static void setAlpha(QWidget* view, double alpha);
    static double alpha(const QWidget* view);

    // Adds the view on top of the parent's other children and shows it.
    static void addSubview(QWidget* parent, QWidget* view);
    // Detaches the view from its parent and hides it; the owner keeps it.
    static void removeFromSuperview(QWidget* view);

    // Runs `changes` (frame and alpha changes of `view`) as an animation over `seconds`
    // with a linear curve; `finished` runs when it ends. A duration of 0 applies at once.
    // A view runs one animation at a time: the one still running when the next starts, or
    // when the frame or alpha is set directly, ends at once in its end state (its `finished`
    // runs then), so that every change counts from where the last one was going.
    static void animate(QWidget* view, double seconds, const std::function<void()>& changes,
                        const std::function<void()>& finished = nullptr);
    // Ends the view's running animation in its end state; nothing when none runs.
    static void endAnimation(QWidget* view);
};

}  // namespace kelvo
