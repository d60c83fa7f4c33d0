#pragma once

#include <vector>

#include <QObject>
#include <QPointer>

class QVariantAnimation;

namespace kelvo {

class RotatedButton;

// Swings buttons' pictures between -kDegrees and +kDegrees and back, kSwingSeconds a
// swing, for as long as it runs. One animation drives all its buttons, so a grid of them
// costs one timer, and they swing together. It runs only between start() and stop(): its
// owner stops it whenever the buttons cannot be seen. Each step turns only the buttons in
// sight (shown and not clipped away by a scrolling view); the others take the angle when
// they come into sight. Buttons that are deleted drop out.
class Wobble : public QObject {
    Q_OBJECT

  public:
    static constexpr double kDegrees = 10;
    static constexpr double kSwingSeconds = 0.15;

    explicit Wobble(QObject* parent = nullptr);
    ~Wobble() override;

    // The button takes the wobble's present angle (-kDegrees while it stands still).
    void add(RotatedButton* button);
    void start();
    // Leaves the buttons turned by -kDegrees.
    void stop();
    bool isRunning() const;
    double angle() const { return angle_; }
    std::size_t buttonCount() const;

  private:
    void turn(double degrees);

    QVariantAnimation* swing_;
    std::vector<QPointer<RotatedButton>> buttons_;
    double angle_ = -kDegrees;
};

}  // namespace kelvo
