#pragma once

#include <functional>
#include <map>

#include <QAbstractButton>
#include <QPixmap>

namespace kelvo {

// A button that shows a picture per state (normal, highlighted while pressed, selected,
// disabled; a missing state falls back to normal) with an optional title over it, and runs
// its actions when tapped.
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

    void setTitle(const QString& title, const QColor& colour = QColor(0x1B, 0x1F, 0x24));
    QString title() const { return text(); }
    void setTitleFontSize(int pixels);

    // A rounded fill behind the title, for buttons without a picture.
    void setFill(const QColor& colour, int radius = 6);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    void addAction(std::function<void()> action);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    State currentState() const;

    std::map<State, QPixmap> images_;
    std::map<State, QString> names_;
    QColor titleColour_;
    QColor fill_;
    int radius_ = 0;
    bool selected_ = false;
};

}  // namespace kelvo
