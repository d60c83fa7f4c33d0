/*
 * Makes a borderless, transparent one-line field whose focus-in calls began_ after QLineEdit's own
 * handling. Return and Enter never reach QLineEdit: they call shouldReturn_ when it is set, with
 * its result unused, and otherwise drop the focus.
 */
#include "ui/kit/views/TextField.h"

#include <QKeyEvent>

namespace kelvo {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    setStyleSheet(
        "QLineEdit { border: none; background: transparent; font-size: 16px; color: #1B1F24; }");
}

void TextField::setSecureTextEntry(bool secure) {
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::resignFirstResponder() {
    if (hasFocus()) {
        clearFocus();
    }
}

void TextField::becomeFirstResponder() {
    setFocus(Qt::OtherFocusReason);
}

void TextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (began_) {
        began_();
    }
}

void TextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (shouldReturn_) {
            shouldReturn_();
        } else {
            resignFirstResponder();
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace kelvo
