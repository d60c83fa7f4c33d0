#pragma once

#include <QLabel>

namespace kelvo {

// A label with a clear background and the few settings the screens give one: the system
// font at a size (bold or not), a text colour, an alignment and a shadow. Its text is plain
// text: a name such as "<b>x</b>" is shown as it is written, never as markup.
class Label : public QLabel {
    Q_OBJECT
  public:
    explicit Label(const QString& text = QString(), QWidget* parent = nullptr);
    explicit Label(QWidget* parent) : Label(QString(), parent) {}

    // The system font at this size in points (a point is a pixel on the device).
    void setFontSize(int points, bool bold = false);
    void setBold(bool bold);
    void setTextColor(const QColor& colour);
    QColor textColor() const;
    void setTextAlignment(Qt::Alignment alignment) { setAlignment(alignment); }
    // The text drawn once more under itself, in `colour` and moved by `offset`; an invalid
    // colour takes the shadow away. Plain texts only: a picture or a rich text has none.
    void setShadow(const QColor& colour, const QPoint& offset = QPoint(0, 1));
    QColor shadowColor() const { return shadowColour_; }
    QPoint shadowOffset() const { return shadowOffset_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor shadowColour_;
    QPoint shadowOffset_;
};

}  // namespace kelvo
