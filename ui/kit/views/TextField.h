#pragma once

#include <functional>

#include <QLineEdit>

namespace kelvo {

// A one-line text field that tells its screen when editing begins and asks it what Return
// should do.
class TextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit TextField(QWidget* parent = nullptr);

    // textFieldDidBeginEditing
    void onBeganEditing(std::function<void()> began) { began_ = std::move(began); }
    // textFieldShouldReturn
    void onShouldReturn(std::function<bool()> shouldReturn) {
        shouldReturn_ = std::move(shouldReturn);
    }
    void setSecureTextEntry(bool secure);
    // Gives up the input focus.
    void resignFirstResponder();
    void becomeFirstResponder();
    bool isFirstResponder() const { return hasFocus(); }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::function<void()> began_;
    std::function<bool()> shouldReturn_;
};

}  // namespace kelvo
