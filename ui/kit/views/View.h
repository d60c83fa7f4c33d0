#pragma once

#include <functional>

#include <QPointF>
#include <QRect>
#include <QWidget>

#include "app/Value.h"

namespace kelvo {

// The small vocabulary the screens use on any element: numbers (tags) and lookup by
// number, the record an element stands for, frames in points (the device draws at scale 1,
// so a point is a pixel), alpha, the centre, stacking, and animated changes.
class View {
  public:
    static void setTag(QWidget* view, int tag);
    static int tag(const QWidget* view);
    // The view itself when it carries the tag, else the first descendant that does,
    // breadth first; null when none does.
    static QWidget* viewWithTag(QWidget* root, int tag);
    // As viewWithTag, within root's own screen: the view of another screen laid into it
    // (marked by markScreenRoot) is neither matched nor searched, so that a tag the other
    // screen uses for itself is never taken for one of this screen's elements. A root that
    // is itself a screen's view is searched.
    static QWidget* viewWithTagInScreen(QWidget* root, int tag);
    // Marks the view as the whole view of a screen (ViewController does, when it makes one).
    static void markScreenRoot(QWidget* view);
    static bool isScreenRoot(const QWidget* view);

    // The record (a file, a menu item) the element stands for, kept with it so that a tap
    // can tell which one it was. The view keeps its own copy: changing the caller's record
    // afterwards changes nothing, and reading it back gives exactly what was set.
    static void setRecord(QWidget* view, const Json& record);
    // A copy of the record set last; null when none was.
    static Json record(const QWidget* view);
    static bool hasRecord(const QWidget* view);

    static void setFrame(QWidget* view, const QRect& frame);
    // A tooltip that shows `text` as written: Qt reads a tooltip that looks like markup as
    // markup, so the text is escaped inside a paragraph of its own.
    static void setPlainToolTip(QWidget* view, const QString& text);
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
    // Puts the view under all of its siblings: they are drawn over it and take the touches
    // where they overlap it (a background behind the elements of a page).
    static void sendSubviewToBack(QWidget* view);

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
