#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace kelvo {

class ActivityIndicator;

// The progress overlay: a dark rounded box in the middle of the view it covers, with a
// spinning indicator (busy), a picture (custom view) or a bar (determinate), a label and a
// details label. Hidden overlays stay attached, invisible, until their owner drops them.
class ProgressHud : public QWidget {
    Q_OBJECT
  public:
    enum class Mode { Busy, CustomView, Determinate };
    static constexpr double kFadeSeconds = 0.2;

    // Covers the whole of `view`.
    explicit ProgressHud(QWidget* view);

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setCustomView(const QPixmap& picture);
    void setLabelText(const QString& text);
    QString labelText() const;
    void setDetailsLabelText(const QString& text);
    QString detailsLabelText() const;
    // 0 to 1, shown in the determinate mode.
    void setProgress(double progress);
    double progress() const { return progress_; }

    void show(bool animated);
    // Hides after `delay` seconds (at once when 0 or less).
    void hide(bool animated, double delay = 0);
    // Shown and not yet hidden.
    bool isShowing() const { return showing_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A screen that places the overlay itself gets its box in the middle of that place.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutBox();

    Mode mode_ = Mode::Busy;
    double progress_ = 0;
    bool showing_ = false;
    int hideGeneration_ = 0;
    QWidget* box_;
    ActivityIndicator* indicator_;
    QLabel* picture_;
    QProgressBar* bar_;
    QLabel* label_;
    QLabel* details_;
};

}  // namespace kelvo
