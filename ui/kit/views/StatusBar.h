#pragma once

#include <QWidget>

class QLabel;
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
};

}  // namespace kelvo
