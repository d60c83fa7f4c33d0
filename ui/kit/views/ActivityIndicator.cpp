/*
 * Draws twelve spokes around the widget's centre, the one at step_ fully opaque and the others
 * fading behind it. A timer advances step_ every 80 ms and repaints, so starting and stopping the
 * timer starts and stops the turning. Mouse events pass through the widget to whatever lies
 * beneath.
 */
#include "ui/kit/views/ActivityIndicator.h"

#include <QPainter>
#include <QTimer>

namespace kelvo {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 80;
}  // namespace

ActivityIndicator::ActivityIndicator(Style style, QWidget* parent)
    : QWidget(parent), style_(style), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(timer_, &QTimer::timeout, this, [this] {
        // step_ wraps through 0 to 11, one value for each spoke.
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    resize(sizeHint());
}

void ActivityIndicator::startAnimating() {
    timer_->start(kStepMilliseconds);
}

void ActivityIndicator::stopAnimating() {
    timer_->stop();
}

bool ActivityIndicator::isAnimating() const {
    return timer_->isActive();
}

QSize ActivityIndicator::sizeHint() const {
    return style_ == Style::LargeWhite ? QSize(37, 37) : QSize(20, 20);
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = style_ == Style::Gray ? QColor(0x70, 0x70, 0x70) : QColor(Qt::white);
    double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    // The stroke is a tenth of the shorter side, at least 1.5: 2 for the 20-point styles, 3.7 for
    // the 37-point one.
    QPen pen(colour, std::max(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // age counts spokes back from the lit one: with step_ 3, spoke 3 has age 0 and full alpha,
        // while spoke 4 has age 11 and alpha 1 − 0.75 × 11 / 12 = 0.3125.
        int age = (step_ - i + kSpokes) % kSpokes;
        colour.setAlphaF(1.0 - 0.75 * age / kSpokes);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        // Each spoke runs from a quarter to 0.45 of the side out from the centre, pointing up
        // before the rotation.
        painter.drawLine(QPointF(0, -side * 0.25), QPointF(0, -side * 0.45));
        painter.restore();
    }
}

}  // namespace kelvo
