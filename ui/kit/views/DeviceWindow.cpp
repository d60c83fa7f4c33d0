/*
 * Hosts the simulated device's screen: a fixed-size widget sized by one of four orientations, with
 * a status bar on top and a root view controller's view inside. Turns come from the status bar,
 * Ctrl+1 to Ctrl+4 and Ctrl+arrows, all through setOrientation, which asks the root, resizes
 * through layoutDevice, then tells the root. The newest window is kept in a file-level pointer so
 * current and host can find it. Focus leaving a text field, minimising and closing become the
 * keyboard, background and terminate signals.
 */
#include "ui/kit/views/DeviceWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QWindowStateChangeEvent>

#include "app/Log.h"
#include "ui/kit/views/StatusBar.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {
// The most recently constructed window; a later one replaces it, and only the window it points to
// clears it.
DeviceWindow* g_window = nullptr;

bool isTextField(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget) != nullptr;
}
}  // namespace

DeviceWindow::DeviceWindow(int orientation)
    : orientation_(orientation >= 1 && orientation <= 4 ? orientation : 3),
      statusBar_(new StatusBar(this)) {
    g_window = this;
    // The source looks up current on every call rather than capturing this, so it answers 3 once
    // no window exists.
    ViewController::setOrientationSource([] {
        DeviceWindow* window = current();
        return window ? window->orientation() : 3;
    });
    setWindowTitle("Kelvo");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("kelvo--DeviceWindow { background: black; }");
    connect(statusBar_, &StatusBar::orientationChosen, this, &DeviceWindow::setOrientation);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moving focus from one text field to another emits nothing; only leaving fields for a
        // non-field or for no widget does.
        if (old && isTextField(old) && !(now && isTextField(now))) {
            emit keyboardWillHide();
        }
    });
    installShortcuts();
    layoutDevice();
}

DeviceWindow::~DeviceWindow() {
    if (g_window == this) {
        g_window = nullptr;
    }
}

DeviceWindow* DeviceWindow::current() {
    return g_window;
}

QWidget* DeviceWindow::host() {
    if (g_window) {
        return g_window;
    }
    // Without a device window this falls back to the active window, which may be null.
    return QApplication::activeWindow();
}

QSize DeviceWindow::deviceSize(int orientation) {
    return ViewController::isLandscape(orientation) ? QSize(1024, 768) : QSize(768, 1024);
}

QRect DeviceWindow::rootFrame(int orientation) {
    return ViewController::rootFrame(orientation);
}

void DeviceWindow::installShortcuts() {
    for (int code = 1; code <= 4; ++code) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + code)), this);
        connect(shortcut, &QShortcut::activated, this, [this, code] { setOrientation(code); });
    }
    auto* right = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), this);
    connect(right, &QShortcut::activated, this, &DeviceWindow::rotateClockwise);
    auto* left = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    connect(left, &QShortcut::activated, this, &DeviceWindow::rotateCounterClockwise);
}

void DeviceWindow::layoutDevice() {
    QSize size = deviceSize(orientation_);
    setFixedSize(size);
    // Orientation 2 puts the status bar along the bottom edge; every other orientation keeps it at
    // the top.
    int barY = orientation_ == 2 ? size.height() - kStatusBarHeight : 0;
    statusBar_->setGeometry(0, barY, size.width(), kStatusBarHeight);
    statusBar_->setOrientation(orientation_);
    statusBar_->raise();
    if (root_ && root_->isViewLoaded()) {
        // a move the screen may still be making ends first: the turn places it afresh
        View::setFrame(root_->view(), rootFrame(orientation_));
    }
}

void DeviceWindow::setOrientation(int orientation) {
    // Out-of-range or unchanged values do nothing, so the root is never told of a turn that did
    // not happen.
    if (orientation < 1 || orientation > 4 || orientation == orientation_) {
        return;
    }
    // When the root refuses, size, status bar and root all stay as they were.
    if (root_ && !root_->shouldAutorotateToInterfaceOrientation(orientation)) {
        return;
    }
    orientation_ = orientation;
    layoutDevice();
    if (root_) {
        root_->willAnimateRotationToInterfaceOrientation(orientation, kRotationSeconds);
    }
    statusBar_->raise();
}

void DeviceWindow::rotateClockwise() {
    // the device turned a quarter to the right: portrait, landscape 4, upside down, landscape 3
    static constexpr int kNext[5] = {0, 4, 3, 1, 2};
    setOrientation(kNext[orientation_]);
}

void DeviceWindow::rotateCounterClockwise() {
    // The reverse cycle: 1 to 3, 3 to 2, 2 to 4 and 4 to 1, so one step each way returns to the
    // start.
    static constexpr int kPrevious[5] = {0, 3, 4, 2, 1};
    setOrientation(kPrevious[orientation_]);
}

void DeviceWindow::setRootViewController(std::shared_ptr<ViewController> root) {
    root_ = std::move(root);
    QWidget* view = root_->view();
    // Reparenting makes the root's view a sibling of the status bar; raising the bar after showing
    // the view keeps the bar drawn above it.
    view->setParent(this);
    view->setGeometry(rootFrame(orientation_));
    view->show();
    statusBar_->raise();
    // the screen learns the orientation the device starts in as it learns every later one
    root_->willAnimateRotationToInterfaceOrientation(orientation_, 0);
}

void DeviceWindow::setStatusBarHidden(bool hidden) {
    statusBar_->setVisible(!hidden);
}

void DeviceWindow::setNetworkActivityIndicatorVisible(bool visible) {
    statusBar_->setNetworkActivityIndicatorVisible(visible);
}

void DeviceWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        emit didEnterBackground();
    }
    QWidget::changeEvent(event);
}

void DeviceWindow::closeEvent(QCloseEvent* event) {
    // The signal is emitted before the close is accepted, and closing is never refused here.
    emit willTerminate();
    event->accept();
}

}  // namespace kelvo
