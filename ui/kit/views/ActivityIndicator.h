#pragma once

#include <QWidget>

class QTimer;

namespace kelvo {

// The spinning activity indicator: twelve spokes turning while animating.
class ActivityIndicator : public QWidget {
    Q_OBJECT
  public:
    enum class Style { SmallWhite, LargeWhite, Gray };

    explicit ActivityIndicator(Style style, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Style style_;
    QTimer* timer_;
    int step_ = 0;
};

}  // namespace kelvo
