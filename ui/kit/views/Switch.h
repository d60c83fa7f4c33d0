#pragma once

#include <functional>

#include <QAbstractButton>

namespace kelvo {

// An on/off switch of the device's fixed size, drawn at the top left of its frame. A tap
// flips it and reports the new value; setting it by code reports nothing.
class Switch : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kWidth = 79;
    static constexpr int kHeight = 27;

    explicit Switch(QWidget* parent = nullptr);

    void setOn(bool on) { setChecked(on); }
    bool isOn() const { return isChecked(); }
    // The user flipped the switch.
    void onValueChanged(std::function<void(bool on)> changed) { changed_ = std::move(changed); }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    std::function<void(bool)> changed_;
};

}  // namespace kelvo
