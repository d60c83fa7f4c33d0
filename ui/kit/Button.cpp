/*
 * Paints a clickable widget in layers: an optional rounded fill, the picture for the current state
 * and a centred title. Pictures are kept per state in images_. names_ records which ones were
 * loaded by name, so currentImageName can report them. currentState picks the state, image() falls
 * back to the Normal picture, and paintEvent draws the layers in that order. Every setter that
 * changes what is drawn calls update() so the next paint shows it.
 */
#include "ui/kit/Button.h"

#include <QPainter>

#include "ui/kit/Images.h"

namespace kelvo {

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void Button::setImage(const QPixmap& picture, State state) {
    images_[state] = picture;
    // A picture set directly has no name, so erasing the old one stops imageName from reporting a
    // name whose picture was replaced.
    names_.erase(state);
    update();
}

void Button::setImage(const QString& name, State state) {
    images_[state] = Images::loadImage(name);
    names_[state] = name;
    update();
}

QPixmap Button::image(State state) const {
    auto found = images_.find(state);
    // A stored but null pixmap, such as one whose load gave nothing, also falls back to Normal.
    if (found != images_.end() && !found->second.isNull()) {
        return found->second;
    }
    found = images_.find(State::Normal);
    // With no Normal picture either, the result is a null pixmap, which sizeHint and paintEvent
    // treat as no picture.
    return found != images_.end() ? found->second : QPixmap();
}

QString Button::imageName(State state) const {
    auto found = names_.find(state);
    return found != names_.end() ? found->second : QString();
}

// The checks go in order of precedence: disabled beats pressed, and pressed beats selected, so a
// selected button held down shows Highlighted.
Button::State Button::currentState() const {
    if (!isEnabled()) {
        return State::Disabled;
    }
    if (isDown()) {
        return State::Highlighted;
    }
    return selected_ ? State::Selected : State::Normal;
}

QPixmap Button::currentImage() const {
    return image(currentState());
}

QString Button::currentImageName() const {
    QString name = imageName(currentState());
    // Falls back to the Normal name when the state has none, mirroring image()'s fallback to the
    // Normal picture.
    return name.isEmpty() ? imageName(State::Normal) : name;
}

void Button::setTitle(const QString& title, const QColor& colour) {
    setText(title);
    titleColour_ = colour;
    update();
}

void Button::setTitleFontSize(int pixels) {
    QFont font = this->font();
    font.setPixelSize(pixels);
    setFont(font);
}

void Button::setFill(const QColor& colour, int radius) {
    fill_ = colour;
    radius_ = radius;
    update();
}

void Button::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void Button::addAction(std::function<void()> action) {
    // Each call adds another connection, so actions accumulate and every one runs on each click,
    // in the order they were added.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize Button::sizeHint() const {
    QPixmap picture = image(State::Normal);
    // With no Normal picture the hint is a fixed 80 by 32.
    return picture.isNull() ? QSize(80, 32) : picture.size();
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fill_.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A disabled button draws its fill lightened by a factor of 140 instead of hiding it.
        painter.setBrush(isEnabled() ? fill_ : fill_.lighter(140));
        painter.drawRoundedRect(rect(), radius_, radius_);
    }
    QPixmap picture = currentImage();
    if (!picture.isNull()) {
        // The picture is stretched to the whole widget, whatever its aspect ratio.
        painter.drawPixmap(rect(), picture);
    }
    // count() tests only whether the key exists, so a Highlighted entry holding a null pixmap
    // still suppresses the shade; a title-only button with no fill is never shaded.
    if (isDown() && images_.count(State::Highlighted) == 0 &&
        (!picture.isNull() || fill_.isValid())) {
        // no pressed picture: darken the normal one a little
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    }
    if (!text().isEmpty()) {
        // A disabled title ignores titleColour_ and uses a fixed colour.
        painter.setPen(isEnabled() ? titleColour_ : QColor(0x9A, 0xA0, 0xA8));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

}  // namespace kelvo
