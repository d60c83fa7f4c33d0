/*
 * Paints a fixed-size checkable button as a rounded track with an ON or OFF caption and a round
 * knob at the matching end. A click flips the state through QAbstractButton and alone calls the
 * value handler, while a toggle from any source repaints.
 */
#include "ui/kit/views/Switch.h"

#include <QPainter>

namespace kelvo {

namespace {
const QColor kOnColour(0x2F, 0x7B, 0xE5);
const QColor kOffColour(0xE6, 0xE6, 0xE6);
const QColor kBorder(0xB8, 0xBE, 0xC7);
}  // namespace

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(kWidth, kHeight);
    connect(this, &QAbstractButton::clicked, this, [this](bool on) {
        update();
        // The handler is copied first, so it may replace itself while it runs.
        if (auto changed = changed_) {
            changed(on);
        }
    });
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

bool Switch::hitButton(const QPoint& position) const {
    // Only the fixed top-left area counts as a hit, even when the widget is laid out larger.
    return QRect(0, 0, kWidth, kHeight).contains(position);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel border falls on whole pixels; a radius of half the
    // height rounds the ends fully.
    QRectF track(0.5, 0.5, kWidth - 1, kHeight - 1);
    double radius = track.height() / 2;
    painter.setPen(QPen(isChecked() ? kOnColour.darker(110) : kBorder, 1));
    painter.setBrush(isEnabled() ? (isChecked() ? kOnColour : kOffColour) : kOffColour.darker(105));
    painter.drawRoundedRect(track, radius, radius);

    painter.setPen(isChecked() ? Qt::white : QColor(0x80, 0x80, 0x80));
    QFont font = this->font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    double knob = track.height();
    if (isChecked()) {
        painter.drawText(QRectF(0, 0, kWidth - knob, kHeight), Qt::AlignCenter, "ON");
    } else {
        painter.drawText(QRectF(knob, 0, kWidth - knob, kHeight), Qt::AlignCenter, "OFF");
    }
    // The knob is a circle of the track's height, 26, touching the left edge when off and the
    // right edge when on.
    QRectF knobRect(isChecked() ? track.right() - knob : track.left(), track.top(), knob, knob);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(isDown() ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::white));
    painter.drawEllipse(knobRect);
}

}  // namespace kelvo
