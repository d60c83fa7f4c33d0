#pragma once

#include <QGraphicsView>
#include <QString>

class QGraphicsProxyWidget;

namespace kelvo {

class DeviceWindow;

// The desktop window around the device. It takes any size the user gives it (down to a
// minimum that fits a small laptop screen with its title bar) and shows the device's 1024 x
// 768 (768 x 1024 upright) points scaled to fit, their aspect kept and black bars beside.
// The screens are painted through the scale, so text and lines are drawn at the screen's
// own resolution rather than stretched as a picture; clicks, drags and drops reach them
// through the same scale. F11 shows the device on the whole screen. The window's size and
// place are remembered for each shape of the device (upright and lying) in a settings file,
// and a turn of the device takes the one remembered for the new shape.
class DeviceFrame : public QGraphicsView {
    Q_OBJECT
  public:
    // The smallest side the window can be given, in the screen's pixels.
    static constexpr int kMinimumSide = 384;
    // Room left on the screen for a title bar when the frame chooses its own size.
    static constexpr int kTitleBarAllowance = 48;

    // The frame hosts device (not yet shown) for the rest of its life; the sizes and places
    // are read from and written to settingsPath.
    DeviceFrame(DeviceWindow* device, QString settingsPath);
    ~DeviceFrame() override;

    DeviceWindow* device() const { return device_; }
    // The device's area in the frame and its scale (frame pixels per device point).
    QRectF deviceArea() const;
    double scale() const;

    // Shows the window where it was last left for the device's shape, or at a size that
    // fits the screen the first time.
    void showRestored();
    void toggleFullScreen();

    // The size the frame takes for a device of size device on a screen whose free area is
    // available: the device's own size, or smaller with the aspect kept to leave room for a
    // title bar; never under the minimum.
    static QSize fittedSize(QSize device, QSize available);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fit();
    static QString shapeKey(QSize device);
    void rememberPlace(const QString& shape);
    void takePlace(const QString& shape);

    DeviceWindow* device_;
    QGraphicsProxyWidget* proxy_;
    QString settingsPath_;
    QString shape_;
};

}  // namespace kelvo
