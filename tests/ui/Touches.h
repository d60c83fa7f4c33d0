#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvo::test {

// A tap in the middle of `widget`, as a finger gives it.
inline void click(QWidget* widget) {
    if (widget == nullptr) {
        ADD_FAILURE() << "nothing there to tap";
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Presses `widget` at `from` and drags to `to` (both in its coordinates at the press), in
// four steps; the rest of the touch goes to `window`, which does not move with the content.
inline void drag(QWidget* window, QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QPoint start = widget->mapTo(window, from);
    QPoint end = widget->mapTo(window, to);
    QPoint step = (end - start) / 4;
    for (int i = 1; i < 4; ++i) {
        QTest::mouseMove(window, start + step * i);
    }
    QTest::mouseMove(window, end);
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
}

}  // namespace kelvo::test
