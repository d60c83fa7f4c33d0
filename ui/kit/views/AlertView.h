#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvo {

// An alert over the whole device: title, message, an optional one-line text field and a
// row of buttons; the first button is the cancel button (index 0). Pressing a button
// closes the alert and hands the index (and the field's text) to `clicked`, which runs
// from the run loop after the press has been handled, never inside it. Enter presses the
// button after the cancel button (the only one of a one-button alert) and Esc the first, in
// the text field too.
class AlertView : public QWidget {
    Q_OBJECT
  public:
    using Clicked = std::function<void(int index, const QString& text)>;

    static constexpr int kWidth = 284;

    AlertView(const QString& title, const QString& message, const std::vector<QString>& buttons,
              Clicked clicked);
    ~AlertView() override;

    // Adds the text field (rounded border, clear button, words capitalised, placeholder)
    // centred in the alert, 10 points above its middle.
    void addTextField(const QString& placeholder);
    // Shows the alert over the device window (over the active window without one).
    void show();

    QString title() const;
    QString message() const;
    std::vector<QString> buttonTitles() const;
    QLineEdit* textField() const { return field_; }
    // Presses a button, as a tap would.
    void tapButton(int index);

    // The alerts on screen, oldest first.
    static std::vector<AlertView*> visibleAlerts();
    // The newest alert on screen, or null.
    static AlertView* top();

    // The button Enter presses: the one after the cancel button, or the only one.
    int confirmIndex() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter (in the text field too) presses the confirming button, Esc the first.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void layoutAlert();

    QWidget* box_;
    QLabel* title_;
    QLabel* message_;
    QLineEdit* field_ = nullptr;
    std::vector<QPushButton*> buttons_;
    Clicked clicked_;
    bool answered_ = false;
};

}  // namespace kelvo
