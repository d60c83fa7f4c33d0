#pragma once

#include <QPixmap>
#include <QWidget>

namespace kelvo {

// A picture view: draws its picture stretched to its frame, or repeats it as a pattern,
// optionally clipped to rounded corners.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QPixmap& picture);
    // The picture of that name (Images::loadImage).
    void setImage(const QString& name);
    QPixmap image() const { return picture_; }
    QString imageName() const { return name_; }
    // Repeats the picture over the whole view instead of stretching it.
    void setPattern(const QString& name);
    bool isPattern() const { return pattern_; }
    // Clips the picture to corners of this radius; 0 for square corners.
    void setCornerRadius(int radius);
    int cornerRadius() const { return cornerRadius_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
    QString name_;
    bool pattern_ = false;
    int cornerRadius_ = 0;
};

}  // namespace kelvo
