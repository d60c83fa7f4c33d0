/*
 * Draws a Button's current picture turned by the angle about the widget's centre, and uses
 * Button's own painting at angle zero. Only the painting changes; the geometry stays as laid out.
 */
#include "ui/kit/views/RotatedButton.h"

#include <QPainter>

namespace kelvo {

RotatedButton::RotatedButton(QWidget* parent) : Button(parent) {}

void RotatedButton::setAngle(double degrees) {
    if (degrees == angle_) {
        return;
    }
    angle_ = degrees;
    update();
}

void RotatedButton::paintEvent(QPaintEvent* event) {
    if (angle_ == 0) {
        Button::paintEvent(event);
        return;
    }
    QPixmap picture = currentImage();
    if (picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(angle_);
    painter.translate(-centre);
    painter.drawPixmap(rect(), picture);
    // A pressed button is darkened by a translucent black wash over its whole frame.
    if (isDown()) {
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    }
}

}  // namespace kelvo
