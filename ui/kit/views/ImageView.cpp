/*
 * Paints one picture across the whole widget, either scaled to the frame or tiled as a pattern,
 * optionally inside a rounded clip. Each setter stores its state and asks for a later repaint, and
 * paintEvent draws from that state in one pass.
 */
#include "ui/kit/views/ImageView.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/pictures/Images.h"

namespace kelvo {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const QPixmap& picture) {
    picture_ = picture;
    name_.clear();
    pattern_ = false;
    update();
}

void ImageView::setImage(const QString& name) {
    picture_ = Images::loadImage(name);
    name_ = name;
    pattern_ = false;
    update();
}

void ImageView::setPattern(const QString& name) {
    // setImage resets pattern_ to false, so the flag is raised after it; the repaint setImage
    // asked for runs later and sees the flag.
    setImage(name);
    pattern_ = true;
}

void ImageView::setCornerRadius(int radius) {
    // A negative radius becomes 0, which skips the clipping in paintEvent.
    cornerRadius_ = std::max(0, radius);
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    if (cornerRadius_ > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(corners);
    }
    if (pattern_) {
        painter.drawTiledPixmap(rect(), picture_);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture_);
    }
}

}  // namespace kelvo
