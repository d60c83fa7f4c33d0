/*
 * An alert drawn as a dimmed backdrop over the device host, with a centred box holding a title, a
 * message, an optional text field and buttons. show() parents it to the host, lays it out and
 * appends it to a shared list of visible alerts. tapButton answers once: it removes the alert from
 * the list, hides it, posts the callback with the button index and field text to the main run
 * loop, and deletes the alert later. Return and Enter choose the confirming button and Escape
 * chooses the first one; the event filter on the host keeps the backdrop sized to it.
 */
#include "ui/kit/views/AlertView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/RunLoop.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"

namespace kelvo {

namespace {
constexpr int kPadding = 16;
constexpr int kButtonHeight = 44;
constexpr int kFieldHeight = 30;

// Holds the shown alerts in the order they were shown, newest last, and top() reads the back. An
// entry is removed when its alert is answered and again in the destructor, so an alert deleted
// unanswered leaves no pointer behind.
std::vector<AlertView*>& alerts() {
    static std::vector<AlertView*> list;
    return list;
}
}  // namespace

AlertView::AlertView(const QString& title, const QString& message,
                     const std::vector<QString>& buttons, Clicked clicked)
    : box_(new QWidget(this)),
      title_(new Label(title, box_)),
      message_(new Label(message, box_)),
      clicked_(std::move(clicked)) {
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("alertBackdrop");
    box_->setObjectName("alertBox");
    box_->setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "#alertBackdrop { background: rgba(0, 0, 0, 90); }"
        "#alertBox { background: #F4F6F8; border-radius: 12px; }"
        "QLabel { color: #1B1F24; background: transparent; }"
        "QPushButton { border: none; border-top: 1px solid #C9CED6; color: #2F7BE5;"
        " font-size: 16px; background: transparent; }"
        "QPushButton:pressed { background: #DDE3EA; }"
        "QLineEdit { border: 1px solid #B8BEC7; border-radius: 6px; padding: 2px 6px;"
        " background: white; font-size: 14px; }");
    for (QLabel* label : {title_, message_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont font = title_->font();
    font.setPixelSize(17);
    font.setBold(true);
    title_->setFont(font);
    font.setPixelSize(14);
    font.setBold(false);
    message_->setFont(font);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], box_);
        // Among several buttons the first is bold; a single button is left plain.
        if (i == 0 && buttons.size() > 1) {
            button->setStyleSheet("font-weight: bold;");
        }
        // i is captured by value, so each button reports its own index.
        connect(button, &QPushButton::clicked, this, [this, i] { tapButton(static_cast<int>(i)); });
        button->setAccessibleName(buttons[i]);
        buttons_.push_back(button);
    }
    // the keyboard answers it too: Enter confirms, Esc cancels
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title.isEmpty() ? message : title);
    setAccessibleDescription(message);
}

AlertView::~AlertView() {
    auto& list = alerts();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void AlertView::addTextField(const QString& placeholder) {
    field_ = new QLineEdit(box_);
    field_->setPlaceholderText(placeholder);
    field_->setClearButtonEnabled(true);
    field_->setInputMethodHints(Qt::ImhNoPredictiveText);
    field_->setAccessibleName(placeholder);
    connect(field_, &QLineEdit::returnPressed, this, [this] { tapButton(confirmIndex()); });
    // first letters of words capitalised, as the device's keyboard would type them
    connect(field_, &QLineEdit::textEdited, field_, [this](const QString& text) {
        // Upper-cases the last character when it is the only one or follows a space, so "ab c"
        // becomes "ab C"; textEdited is not emitted for setText, so this does not recurse.
        if (text.size() == 1 || (text.size() > 1 && text[text.size() - 2] == ' ')) {
            QString fixed = text;
            fixed[fixed.size() - 1] = fixed[fixed.size() - 1].toUpper();
            if (fixed != text) {
                field_->setText(fixed);
            }
        }
    });
}

void AlertView::show() {
    QWidget* host = DeviceWindow::host();
    if (host) {
        setParent(host);
        setGeometry(host->rect());
        host->installEventFilter(this);
    } else {
        // Without a host the alert stays parentless, sized from DeviceWindow::deviceSize(3), and
        // is shown as a window of its own.
        resize(DeviceWindow::deviceSize(3));
    }
    // The layout runs before the first show, so the box appears already in place.
    layoutAlert();
    alerts().push_back(this);
    QWidget::show();
    raise();
    if (field_) {
        field_->setFocus();
    } else {
        setFocus();
    }
}

int AlertView::confirmIndex() const {
    // the first button cancels when there are more: the one after it confirms
    return buttons_.size() > 1 ? 1 : 0;
}

void AlertView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            tapButton(confirmIndex());
            return;
        case Qt::Key_Escape:
            tapButton(0);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void AlertView::layoutAlert() {
    int inner = kWidth - 2 * kPadding;
    int y = kPadding;
    for (QLabel* label : {title_, message_}) {
        // An empty title is hidden and takes no room; an empty message still gets its measured
        // height.
        if (label->text().isEmpty() && label == title_) {
            label->hide();
            continue;
        }
        int h = label->heightForWidth(inner);
        label->setGeometry(kPadding, y, inner, h);
        y += h + 6;
    }
    if (field_) {
        y += kFieldHeight + 4;
    }
    y += kPadding / 2;
    int buttonsY = y;
    int count = static_cast<int>(buttons_.size());
    // Exactly two buttons sit side by side, the second taking any odd pixel of kWidth; any other
    // count stacks the buttons at full width.
    bool sideBySide = count == 2;
    if (sideBySide) {
        buttons_[0]->setGeometry(0, y, kWidth / 2, kButtonHeight);
        buttons_[1]->setGeometry(kWidth / 2, y, kWidth - kWidth / 2, kButtonHeight);
        y += kButtonHeight;
    } else {
        for (QPushButton* button : buttons_) {
            button->setGeometry(0, y, kWidth, kButtonHeight);
            y += kButtonHeight;
        }
    }
    int height = y;
    // The box's height is the running y, so it grows with the text, the field space and the
    // buttons, and it stays centred in the backdrop.
    box_->setGeometry((width() - kWidth) / 2, (this->height() - height) / 2, kWidth, height);
    if (field_) {
        // centred in the alert, 10 points above its middle
        field_->setGeometry(kPadding, height / 2 - 10 - kFieldHeight / 2, inner, kFieldHeight);
        // If centring would overlap the buttons, the field is moved up to sit 6 points above them.
        if (field_->y() + kFieldHeight > buttonsY) {
            field_->move(kPadding, buttonsY - kFieldHeight - 6);
        }
    }
}

QString AlertView::title() const {
    return title_->text();
}

QString AlertView::message() const {
    return message_->text();
}

std::vector<QString> AlertView::buttonTitles() const {
    std::vector<QString> titles;
    for (QPushButton* button : buttons_) {
        titles.push_back(button->text());
    }
    return titles;
}

void AlertView::tapButton(int index) {
    // answered_ makes any later tap, from a button or a key, do nothing; an index out of range is
    // ignored as well.
    if (answered_ || index < 0 || index >= static_cast<int>(buttons_.size())) {
        return;
    }
    answered_ = true;
    // The text is read now, before deleteLater removes the field along with the alert.
    QString text = field_ ? field_->text() : QString();
    auto& list = alerts();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    hide();
    if (clicked_) {
        // clicked_ is moved into the posted task, so the callback runs after this returns, with
        // the alert already hidden and off the list.
        RunLoop::main().post(
            [clicked = std::move(clicked_), index, text] { clicked(index, text); });
    }
    deleteLater();
}

// Returns a copy, so an alert answered while a caller walks the list does not change the caller's
// copy.
std::vector<AlertView*> AlertView::visibleAlerts() {
    return alerts();
}

AlertView* AlertView::top() {
    return alerts().empty() ? nullptr : alerts().back();
}

bool AlertView::eventFilter(QObject* watched, QEvent* event) {
    // Only the host's resizes are handled here; returning false leaves every event to the host as
    // usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutAlert();
    }
    return false;
}

}  // namespace kelvo
