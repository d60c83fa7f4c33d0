/*
 * Builds the status bar from labels, an activity indicator and a tool button whose menu emits
 * orientationChosen with the code of the chosen entry. A timer owned by the bar refreshes the
 * clock every 15 seconds, and resizeEvent places each child at fixed positions against the current
 * width.
 */
#include "ui/kit/views/StatusBar.h"

#include <QLabel>
#include <QMenu>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include "ui/kit/views/ActivityIndicator.h"
#include "ui/kit/views/Label.h"

namespace kelvo {

namespace {
constexpr int kClockSeconds = 15;
}

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent),
      carrier_(new Label("Kelvo", this)),
      clock_(new Label(this)),
      activity_(new ActivityIndicator(ActivityIndicator::Style::SmallWhite, this)),
      rotate_(new QToolButton(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "kelvo--StatusBar { background: #101418; }"
        "QLabel { color: white; font-size: 12px; font-weight: bold; }"
        "QToolButton { color: white; border: none; font-size: 13px; }"
        "QToolButton::menu-indicator { image: none; }");
    clock_->setAlignment(Qt::AlignCenter);
    activity_->hide();

    rotate_->setText("⟳");
    rotate_->setToolTip("旋转设备");
    rotate_->setPopupMode(QToolButton::InstantPopup);
    // Kept in menu_ so screens can add their own actions; each fixed entry's lambda captures its
    // own code.
    auto* menu = menu_ = new QMenu(rotate_);
    const std::pair<int, const char*> choices[] = {
        {1, "竖屏 (Ctrl+1)"}, {2, "竖屏倒置 (Ctrl+2)"}, {3, "横屏 (Ctrl+3)"}, {4, "横屏 (Ctrl+4)"}};
    for (const auto& [code, caption] : choices) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this,
                [this, code = code] { emit orientationChosen(code); });
    }
    rotate_->setMenu(menu);

    auto* clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &StatusBar::showTime);
    clockTimer->start(kClockSeconds * 1000);
    // Called once now so the clock shows the time before the first tick.
    showTime();
}

void StatusBar::showTime() {
    clock_->setText(QTime::currentTime().toString("HH:mm"));
}

void StatusBar::setOrientation(int) {
    // The orientation is not stored. The bar only lays its children out again, and resizeEvent
    // reads the width itself, so passing no event works.
    resizeEvent(nullptr);
}

void StatusBar::setNetworkActivityIndicatorVisible(bool visible) {
    activity_->setVisible(visible);
    if (visible) {
        activity_->startAnimating();
    } else {
        activity_->stopAnimating();
    }
}

bool StatusBar::isNetworkActivityIndicatorVisible() const {
    // This is the widget's visibility, so it is false whenever the bar itself is hidden, whatever
    // was set.
    return activity_->isVisible();
}

void StatusBar::resizeEvent(QResizeEvent*) {
    int w = width();
    carrier_->setGeometry(8, 0, 80, height());
    activity_->setGeometry(70, 2, 16, 16);
    // Example: a bar 320 wide puts the clock from 120 to 200 and the button at 292.
    clock_->setGeometry(w / 2 - 40, 0, 80, height());
    rotate_->setGeometry(w - 28, 0, 24, height());
}

}  // namespace kelvo
