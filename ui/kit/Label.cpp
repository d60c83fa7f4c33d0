/*
 * Makes a QLabel draw no background and ignore the mouse. Its font and text colour are changed by
 * editing copies of its font and palette and setting them back.
 */
#include "ui/kit/Label.h"

namespace kelvo {

Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // labels only show; touches go to what lies under them
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
    setAutoFillBackground(false);
}

void Label::setFontSize(int points, bool bold) {
    QFont font = this->font();
    // The size is set in pixels; per the header, a point equals a pixel on the device.
    font.setPixelSize(points);
    font.setBold(bold);
    setFont(font);
}

void Label::setBold(bool bold) {
    QFont font = this->font();
    font.setBold(bold);
    setFont(font);
}

void Label::setTextColor(const QColor& colour) {
    QPalette palette = this->palette();
    // WindowText is the role QLabel draws its text with, and textColor reads it back.
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

QColor Label::textColor() const {
    return palette().color(QPalette::WindowText);
}

}  // namespace kelvo
