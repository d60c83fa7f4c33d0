#pragma once

#include <QLabel>

namespace kelvo {

// A label with a clear background and the few settings the screens give one: the system
// font at a size (bold or not), a text colour and an alignment.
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
};

}  // namespace kelvo
