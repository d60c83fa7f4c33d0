#include "ui/kit/views/Wobble.h"

#include <algorithm>

#include <QVariantAnimation>
#include <QWidget>

#include "ui/kit/views/RotatedButton.h"

namespace kelvo {

namespace {

// Shown, and some of it inside every parent up to the window (a scrolling view's content
// is clipped by the view); what covers it is not asked.
bool inSight(const QWidget* widget) {
    if (!widget->isVisible()) {
        return false;
    }
    QRect area = widget->rect();
    for (const QWidget* w = widget; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        area = area.translated(w->pos()).intersected(w->parentWidget()->rect());
        if (area.isEmpty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

Wobble::Wobble(QObject* parent) : QObject(parent), swing_(new QVariantAnimation(this)) {
    // there and back is two swings; the key in the middle makes the reverse half
    swing_->setDuration(static_cast<int>(2 * kSwingSeconds * 1000));
    swing_->setStartValue(-kDegrees);
    swing_->setKeyValueAt(0.5, kDegrees);
    swing_->setEndValue(-kDegrees);
    swing_->setLoopCount(-1);
    connect(swing_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { turn(value.toDouble()); });
}

Wobble::~Wobble() = default;

void Wobble::add(RotatedButton* button) {
    buttons_.emplace_back(button);
    button->setAngle(angle_);
}

void Wobble::start() {
    if (!isRunning()) {
        swing_->start();
    }
}

void Wobble::stop() {
    swing_->stop();
    turn(-kDegrees);
}

bool Wobble::isRunning() const {
    return swing_->state() == QAbstractAnimation::Running;
}

std::size_t Wobble::buttonCount() const {
    return static_cast<std::size_t>(
        std::count_if(buttons_.begin(), buttons_.end(), [](const auto& b) { return !b.isNull(); }));
}

void Wobble::turn(double degrees) {
    const bool running = isRunning();
    angle_ = degrees;
    std::erase_if(buttons_, [](const auto& button) { return button.isNull(); });
    for (const auto& button : buttons_) {
        // a button scrolled out of sight or covered takes the angle when it shows again:
        // a grid of many costs only the few on the screen
        if (!running || inSight(button)) {
            button->setAngle(degrees);
        }
    }
}

}  // namespace kelvo
