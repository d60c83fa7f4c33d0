#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QAbstractButton>
#include <QPixmap>
#include <QPoint>

namespace kelvo {

// A button that shows a picture per state (normal, highlighted while pressed, selected,
// disabled; a missing state falls back to normal) with an optional title over it, and runs
// its actions when tapped.
//
// What it draws, bottom to top: the fill, the background picture stretched over the frame,
// the picture (stretched over the frame when there is no background picture; at its own
// size, centred and shrunk to fit, over one), the title's shadow and the title. A corner
// radius clips all of it to rounded corners.
class Button : public QAbstractButton {
    Q_OBJECT
  public:
    enum class State { Normal, Highlighted, Selected, Disabled };

    explicit Button(QWidget* parent = nullptr);

    void setImage(const QPixmap& picture, State state = State::Normal);
    // The picture of that name (Images::loadImage).
    void setImage(const QString& name, State state = State::Normal);
    QPixmap image(State state) const;
    // The name given with setImage for the state, empty when none was.
    QString imageName(State state) const;
    // The picture shown now.
    QPixmap currentImage() const;
    QString currentImageName() const;

    // The picture under the picture and the title, per state as setImage.
    void setBackgroundImage(const QPixmap& picture, State state = State::Normal);
    void setBackgroundImage(const QString& name, State state = State::Normal);
    QPixmap backgroundImage(State state) const;
    QString backgroundImageName(State state) const;
    QPixmap currentBackgroundImage() const;

    void setTitle(const QString& title, const QColor& colour = QColor(0x1B, 0x1F, 0x24));
    QString title() const { return text(); }
    void setTitleFontSize(int pixels);
    void setTitleBold(bool bold);
    // The title drawn once more under itself, in `colour` and moved by `offset`; an invalid
    // colour takes the shadow away.
    void setTitleShadow(const QColor& colour, const QPoint& offset = QPoint(0, 1));
    QColor titleShadowColour() const { return shadowColour_; }
    QPoint titleShadowOffset() const { return shadowOffset_; }

    // A rounded fill behind the title, for buttons without a picture.
    void setFill(const QColor& colour, int radius = 6);
    // Clips what the button draws to corners of this radius; 0 for square corners.
    void setCornerRadius(int radius);
    int cornerRadius() const { return cornerRadius_; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    // Runs `action` on every tap, after those added before.
    void addAction(std::function<void()> action);
    // Makes `action` the only one: those added before no longer run, from this tap on when
    // called by one of them.
    void setAction(std::function<void()> action);
    // Drops the actions given with addAction and setAction; a tap then runs none of them.
    void removeActions();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    State currentState() const;
    void paintTitle(QPainter& painter);

    std::map<State, QPixmap> images_;
    std::map<State, QString> names_;
    std::map<State, QPixmap> backgrounds_;
    std::map<State, QString> backgroundNames_;
    std::vector<QMetaObject::Connection> actions_;
    QColor titleColour_;
    QColor shadowColour_;
    QPoint shadowOffset_;
    QColor fill_;
    int radius_ = 0;
    int cornerRadius_ = 0;
    bool selected_ = false;
};

}  // namespace kelvo
