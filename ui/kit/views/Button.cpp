/*
 * Draws a tap button from per-state pictures, background pictures, a fill and a title, and runs
 * actions connected to its clicked signal. Each setter stores into a map keyed by state and calls
 * update; paintEvent later asks currentState which entry applies, falling back to the normal
 * state's picture when that state has none. Picture names are kept in separate maps, so a picture
 * given directly clears the name recorded for its state. Actions are kept as their connections, so
 * removeActions cuts only those.
 */
#include "ui/kit/views/Button.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/pictures/Images.h"

namespace kelvo {

namespace {

using State = Button::State;

// The state's picture, else the normal one.
QPixmap pictureOf(const std::map<State, QPixmap>& pictures, State state) {
    // A state whose entry holds a null picture falls back too, so clearing the highlighted picture
    // shows the normal one again.
    auto found = pictures.find(state);
    if (found != pictures.end() && !found->second.isNull()) {
        return found->second;
    }
    found = pictures.find(State::Normal);
    return found != pictures.end() ? found->second : QPixmap();
}

// Names do not fall back to the normal state here; currentImageName does that itself.
QString nameOf(const std::map<State, QString>& names, State state) {
    auto found = names.find(state);
    return found != names.end() ? found->second : QString();
}

// The picture at its own size in the middle of `area`, shrunk to fit with its proportions.
QRect centredIn(const QRect& area, const QSize& size) {
    // boundedTo keeps a small picture at its own size while scaled shrinks a large one: an 80 x 20
    // picture in a 40 x 40 area is bounded to 40 x 20 and scaled to 40 x 10, while a 20 x 10
    // picture stays 20 x 10.
    QRect place(QPoint(0, 0), size.scaled(area.size().boundedTo(size), Qt::KeepAspectRatio));
    place.moveCenter(area.center());
    return place;
}

}  // namespace

Button::Button(QWidget* parent) : QAbstractButton(parent) {
    // With no focus policy a tap leaves keyboard focus where it was.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void Button::setImage(const QPixmap& picture, State state) {
    images_[state] = picture;
    // A picture given directly has no name, so any name from an earlier setImage(name) for this
    // state is dropped rather than reported for it.
    names_.erase(state);
    update();
}

void Button::setImage(const QString& name, State state) {
    images_[state] = Images::loadImage(name);
    names_[state] = name;
    update();
}

QPixmap Button::image(State state) const {
    return pictureOf(images_, state);
}

QString Button::imageName(State state) const {
    return nameOf(names_, state);
}

void Button::setBackgroundImage(const QPixmap& picture, State state) {
    backgrounds_[state] = picture;
    backgroundNames_.erase(state);
    update();
}

void Button::setBackgroundImage(const QString& name, State state) {
    backgrounds_[state] = Images::loadImage(name);
    backgroundNames_[state] = name;
    update();
}

QPixmap Button::backgroundImage(State state) const {
    return pictureOf(backgrounds_, state);
}

QString Button::backgroundImageName(State state) const {
    return nameOf(backgroundNames_, state);
}

Button::State Button::currentState() const {
    // Disabled outranks pressed and pressed outranks selected, so a selected button shows its
    // highlighted picture while held down.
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
    // Falls back to the normal name as image falls back to the normal picture; a state given a
    // picture without a name also yields the normal name.
    return name.isEmpty() ? imageName(State::Normal) : name;
}

QPixmap Button::currentBackgroundImage() const {
    return backgroundImage(currentState());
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

void Button::setTitleBold(bool bold) {
    QFont font = this->font();
    font.setBold(bold);
    setFont(font);
}

void Button::setTitleShadow(const QColor& colour, const QPoint& offset) {
    shadowColour_ = colour;
    shadowOffset_ = offset;
    update();
}

void Button::setFill(const QColor& colour, int radius) {
    fill_ = colour;
    radius_ = radius;
    update();
}

void Button::setCornerRadius(int radius) {
    // A negative radius is clamped to 0, which paintEvent treats as square corners with no
    // clipping.
    cornerRadius_ = std::max(0, radius);
    update();
}

void Button::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void Button::addAction(std::function<void()> action) {
    // The connection is kept so removeActions can cut this action without touching other
    // connections to clicked.
    actions_.push_back(
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); }));
}

void Button::setAction(std::function<void()> action) {
    removeActions();
    addAction(std::move(action));
}

void Button::removeActions() {
    // a connection cut while the tap is delivered is skipped for the rest of it, and the
    // action running now stays alive until it returns
    for (const QMetaObject::Connection& connection : actions_) {
        disconnect(connection);
    }
    actions_.clear();
}

QSize Button::sizeHint() const {
    QPixmap picture = image(State::Normal);
    if (picture.isNull()) {
        picture = backgroundImage(State::Normal);
    }
    // 80 x 32 when neither a normal picture nor a normal background exists, as for a title-only
    // button.
    return picture.isNull() ? QSize(80, 32) : picture.size();
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Antialiasing is switched on only where curved edges are drawn: the fill's rounded rectangle
    // or the clip path.
    painter.setRenderHint(QPainter::Antialiasing, fill_.isValid() || cornerRadius_ > 0);
    if (cornerRadius_ > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(corners);
    }
    if (fill_.isValid()) {
        painter.setPen(Qt::NoPen);
        // A disabled button shows its fill lightened by 40 percent rather than a separate disabled
        // colour.
        painter.setBrush(isEnabled() ? fill_ : fill_.lighter(140));
        painter.drawRoundedRect(rect(), radius_, radius_);
    }
    QPixmap background = currentBackgroundImage();
    if (!background.isNull()) {
        painter.drawPixmap(rect(), background);
    }
    QPixmap picture = currentImage();
    if (!picture.isNull()) {
        painter.drawPixmap(background.isNull() ? rect() : centredIn(rect(), picture.size()),
                           picture);
    }
    // Any highlighted entry in either map, even a null picture, counts as a pressed look and turns
    // off the darkening below.
    bool pressedPicture =
        images_.count(State::Highlighted) != 0 || backgrounds_.count(State::Highlighted) != 0;
    if (isDown() && !pressedPicture &&
        (!picture.isNull() || !background.isNull() || fill_.isValid())) {
        // no pressed picture: darken the normal one a little
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    }
    paintTitle(painter);
}

void Button::paintTitle(QPainter& painter) {
    if (text().isEmpty()) {
        return;
    }
    if (shadowColour_.isValid()) {
        painter.setPen(shadowColour_);
        painter.drawText(rect().translated(shadowOffset_), Qt::AlignCenter, text());
    }
    // The shadow is drawn first so the title covers it; a disabled title is grey whatever colour
    // it was given.
    painter.setPen(isEnabled() ? titleColour_ : QColor(0x9A, 0xA0, 0xA8));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace kelvo
