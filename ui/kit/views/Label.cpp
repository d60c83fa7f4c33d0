#include "ui/kit/views/Label.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace kelvo {

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    // names and messages come from the service and the user: never read as markup
    setTextFormat(Qt::PlainText);
    setText(text);
    // labels only show; touches go to what lies under them
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
    setAutoFillBackground(false);
}

void Label::setFontSize(int points, bool bold) {
    QFont font = this->font();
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
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

QColor Label::textColor() const {
    return palette().color(QPalette::WindowText);
}

void Label::setShadow(const QColor& colour, const QPoint& offset) {
    shadowColour_ = colour;
    shadowOffset_ = offset;
    update();
}

void Label::paintEvent(QPaintEvent* event) {
    bool plainText =
        !text().isEmpty() && (textFormat() == Qt::PlainText ||
                              (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
    if (shadowColour_.isValid() && plainText) {
        // the shadow's painter ends before QLabel draws the text over it
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(shadowColour_);
        QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
                    (wordWrap() ? Qt::TextWordWrap : 0);
        painter.drawText(area.translated(shadowOffset_), flags, text());
    }
    QLabel::paintEvent(event);
}

}  // namespace kelvo
