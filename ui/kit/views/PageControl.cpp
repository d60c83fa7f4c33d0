/*
 * Draws a centred row of page dots and turns a tap into a one-page step toward the tapped side.
 * The current page is clamped again whenever the page count or the page changes, and the callback
 * runs only when a tap really moves it.
 */
#include "ui/kit/views/PageControl.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace kelvo {

PageControl::PageControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    setCurrentPage(current_);
    update();
}

void PageControl::setCurrentPage(int page) {
    // With 0 or 1 pages the range is 0 to 0; with 3 pages, page 7 becomes 2.
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    update();
}

QRect PageControl::dotRect(int page) const {
    // Row width: 3 pages take 3*7 + 2*9 = 39 points, so in a 100-wide control the first dot starts
    // at (100 - 39) / 2 = 30.
    int row = pages_ * kDotSize + std::max(0, pages_ - 1) * kDotSpacing;
    int left = (width() - row) / 2;
    return {left + page * (kDotSize + kDotSpacing), (height() - kDotSize) / 2, kDotSize, kDotSize};
}

void PageControl::paintEvent(QPaintEvent*) {
    if (pages_ < 1) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int page = 0; page < pages_; ++page) {
        painter.setBrush(page == current_ ? QColor(255, 255, 255) : QColor(255, 255, 255, 80));
        painter.drawEllipse(dotRect(page));
    }
}

void PageControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pages_ < 2 || !rect().contains(event->pos())) {
        return;
    }
    int before = current_;
    int centre = dotRect(current_).center().x();
    setCurrentPage(event->position().x() > centre ? current_ + 1 : current_ - 1);
    if (current_ != before && changed_) {
        changed_();
    }
}

}  // namespace kelvo
