#pragma once

#include <memory>

#include <QWidget>

#include "ui/kit/views/ViewController.h"

namespace kelvo {

class StatusBar;

// The device: a window of 1024 x 768 (landscape) or 768 x 1024 (portrait) points with the
// 20-point status bar, turned through the four orientation codes by keyboard shortcuts
// (Ctrl+1 to Ctrl+4, Ctrl+Left and Ctrl+Right) and by the status bar's menu. The root
// screen's view is placed as the device places it and hears of every rotation.
//
// The status bar sits at the top, but in the upside-down portrait it is drawn at the
// bottom: the window keeps the device's own axes, as the screens' layouts expect.
class DeviceWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kStatusBarHeight = ViewController::kStatusBarHeight;
    static constexpr double kRotationSeconds = 0.3;

    explicit DeviceWindow(int orientation = 3);
    ~DeviceWindow() override;

    // The one window of the process, or null.
    static DeviceWindow* current();
    // Where alerts, popovers and players are laid over everything: the device window, else
    // the active window (a screen tested on its own), else null.
    static QWidget* host();
    // Where the device puts the root screen's view in an orientation.
    static QRect rootFrame(int orientation);
    static QSize deviceSize(int orientation);

    int orientation() const { return orientation_; }
    // Turns the device; the root screen may refuse the orientation.
    void setOrientation(int orientation);
    void rotateClockwise();
    void rotateCounterClockwise();

    void setRootViewController(std::shared_ptr<ViewController> root);
    std::shared_ptr<ViewController> rootViewController() const { return root_; }

    StatusBar* statusBar() const { return statusBar_; }
    void setStatusBarHidden(bool hidden);
    void setNetworkActivityIndicatorVisible(bool visible);

  signals:
    // The on-screen keyboard goes away: focus left the text fields for something else.
    void keyboardWillHide();
    // Minimised: the device went to the background.
    void didEnterBackground();
    // The window is being closed: the process ends after the background work.
    void willTerminate();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void layoutDevice();
    void installShortcuts();

    int orientation_;
    std::shared_ptr<ViewController> root_;
    StatusBar* statusBar_;
};

}  // namespace kelvo
