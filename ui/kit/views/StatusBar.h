#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace kelvo {

class ActivityIndicator;

// The device's 20-point status bar: the device name, the time, the network activity
// indicator and the menu that turns the device.
class StatusBar : public QWidget {
    Q_OBJECT
  public:
    explicit StatusBar(QWidget* parent);

    void setOrientation(int orientation);
    void setNetworkActivityIndicatorVisible(bool visible);
    // The menu of the bar's button: the turns, and what a screen adds (an action it owns
    // leaves the menu with it).
    QMenu* menu() const { return menu_; }
    bool isNetworkActivityIndicatorVisible() const;

  signals:
    void orientationChosen(int orientation);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showTime();

    QLabel* carrier_;
    QLabel* clock_;
    ActivityIndicator* activity_;
    QToolButton* rotate_;
    QMenu* menu_;
};

}  // namespace kelvo
