#include "ui/kit/views/DeviceFrame.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

#include "ui/kit/views/DeviceWindow.h"

namespace kelvo {

DeviceFrame::DeviceFrame(DeviceWindow* device, QString settingsPath)
    : device_(device), settingsPath_(std::move(settingsPath)) {
    setWindowTitle(device->windowTitle());
    setScene(new QGraphicsScene(this));
    setBackgroundBrush(Qt::black);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(kMinimumSide, kMinimumSide);
    if (QGuiApplication::platformName() == QLatin1String("xcb") ||
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A page of the viewer that composes on the graphics card (the document's web view)
        // needs a window that does so; the device's window would be made anew for it, and
        // shown beside the frame as a window of its own. A child of that kind from the start
        // makes the window right the first time, and it is never shown. (The test platform
        // draws no such parts.)
        auto* composes = new QOpenGLWidget(device);
        composes->setObjectName("kelvoComposes");
        composes->setGeometry(0, 0, 1, 1);
        composes->hide();
    }
    proxy_ = scene()->addWidget(device);
    proxy_->setFocus();
    shape_ = shapeKey(device->size());
    device->installEventFilter(this);

    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreen->setContext(Qt::ApplicationShortcut);
    connect(fullScreen, &QShortcut::activated, this, &DeviceFrame::toggleFullScreen);
    fit();
}

DeviceFrame::~DeviceFrame() {
    device_->removeEventFilter(this);
    // the device is the caller's: it leaves the scene before the scene goes
    proxy_->setWidget(nullptr);
}

QRectF DeviceFrame::deviceArea() const {
    return mapFromScene(proxy_->sceneBoundingRect()).boundingRect();
}

double DeviceFrame::scale() const {
    return transform().m11();
}

QSize DeviceFrame::fittedSize(QSize device, QSize available) {
    const double room = std::min(double(available.width()) / device.width(),
                                 double(available.height() - kTitleBarAllowance) / device.height());
    const double floor = double(kMinimumSide) / std::min(device.width(), device.height());
    const double factor = std::clamp(room, floor, 1.0);
    return QSize(int(std::lround(device.width() * factor)),
                 int(std::lround(device.height() * factor)));
}

void DeviceFrame::showRestored() {
    takePlace(shape_);
    if (isHidden()) {
        show();
    }
    activateWindow();
}

void DeviceFrame::toggleFullScreen() {
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
}

void DeviceFrame::fit() {
    // the device's own size: its proxy in the scene hears of a turn only after this frame
    const QRectF area(QPointF(0, 0), QSizeF(device_->size()));
    scene()->setSceneRect(area);
    if (area.isEmpty() || viewport()->width() <= 0 || viewport()->height() <= 0) {
        return;
    }
    const double factor =
        std::min(viewport()->width() / area.width(), viewport()->height() / area.height());
    setTransform(QTransform::fromScale(factor, factor));
    centerOn(area.center());
}

void DeviceFrame::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fit();
}

void DeviceFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        emit device_->didEnterBackground();
    }
    QGraphicsView::changeEvent(event);
}

void DeviceFrame::closeEvent(QCloseEvent* event) {
    rememberPlace(shape_);
    // the device saves what closing its window saves
    device_->close();
    event->accept();
}

bool DeviceFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == device_ && event->type() == QEvent::Resize) {
        // A turn changes the device's fixed size in steps (its least size, then its largest);
        // the proxy, bound by the limits it read before, would keep the old height. It takes
        // the device's limits and size afresh.
        const QSizeF size(device_->size());
        proxy_->setMinimumSize(size);
        proxy_->setMaximumSize(size);
        proxy_->resize(size);
        const QString shape = shapeKey(device_->size());
        if (shape != shape_) {
            // a turn: the window leaves its place for this shape and takes the other's
            rememberPlace(shape_);
            shape_ = shape;
            fit();
            if (isVisible()) {
                takePlace(shape_);
            }
        } else {
            fit();
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

QString DeviceFrame::shapeKey(QSize device) {
    return device.width() >= device.height() ? QStringLiteral("landscape")
                                             : QStringLiteral("portrait");
}

void DeviceFrame::rememberPlace(const QString& shape) {
    if (!isVisible() || QFileInfo(settingsPath_).isSymLink()) {
        // the settings are written in place of the file; never through a link into elsewhere
        return;
    }
    QSettings settings(settingsPath_, QSettings::IniFormat);
    settings.setValue(shape + QStringLiteral("/geometry"), saveGeometry());
}

void DeviceFrame::takePlace(const QString& shape) {
    if (isFullScreen() || isMaximized()) {
        // the screen is the device's: it stays so through a turn
        return;
    }
    QSettings settings(settingsPath_, QSettings::IniFormat);
    const QByteArray geometry = settings.value(shape + QStringLiteral("/geometry")).toByteArray();
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        return;
    }
    const QScreen* screen = this->screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1366, 768);
    resize(fittedSize(device_->size(), available));
}

}  // namespace kelvo
