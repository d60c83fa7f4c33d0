/*
 * Covers a parent view with a transparent overlay holding a centred dark box that shows a busy
 * indicator, a picture or a progress bar above a bold label and a smaller details label. Each
 * setter that changes what the box holds calls layoutBox, which sizes the box from the texts and
 * the top item, and the parent's resizes reach it through an event filter. show and hide share a
 * generation counter, so a delayed or fading hide is dropped when a show or another hide came
 * after it. The overlay also gives screen readers a name and announces itself when shown.
 */
#include "ui/kit/views/ProgressHud.h"

#include <QAccessible>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include "ui/kit/views/ActivityIndicator.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {
constexpr int kMargin = 20;
constexpr int kMinBoxWidth = 120;
constexpr int kMaxBoxWidth = 300;
}  // namespace

ProgressHud::ProgressHud(QWidget* view)
    : QWidget(view),
      box_(new QWidget(this)),
      indicator_(new ActivityIndicator(ActivityIndicator::Style::LargeWhite, box_)),
      picture_(new QLabel(box_)),
      bar_(new QProgressBar(box_)),
      label_(new Label(box_)),
      details_(new Label(box_)) {
    setAttribute(Qt::WA_NoSystemBackground);
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setObjectName("hudBox");
    box_->setStyleSheet(
        "#hudBox { background: rgba(20, 20, 20, 205); border-radius: 10px; }"
        "QLabel { color: white; background: transparent; }"
        "QProgressBar { border: 1px solid white; border-radius: 4px; background: transparent;"
        " max-height: 8px; }"
        "QProgressBar::chunk { background: white; border-radius: 3px; }");
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    QFont font = label_->font();
    font.setPixelSize(16);
    font.setBold(true);
    label_->setFont(font);
    details_->setAlignment(Qt::AlignCenter);
    details_->setWordWrap(true);
    font.setPixelSize(12);
    details_->setFont(font);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    picture_->setAlignment(Qt::AlignCenter);
    // The parent is required: it is watched for resizes and its rect is covered.
    view->installEventFilter(this);
    setGeometry(view->rect());
    setMode(Mode::Busy);
    // QWidget::hide, not the fading hide below, so no timer or generation is involved; the overlay
    // stays hidden until show.
    QWidget::hide();
}

void ProgressHud::setMode(Mode mode) {
    mode_ = mode;
    indicator_->setVisible(mode == Mode::Busy);
    if (mode == Mode::Busy) {
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
    }
    picture_->setVisible(mode == Mode::CustomView);
    bar_->setVisible(mode == Mode::Determinate);
    layoutBox();
}

void ProgressHud::setCustomView(const QPixmap& picture) {
    picture_->setPixmap(picture);
    layoutBox();
}

void ProgressHud::setLabelText(const QString& text) {
    label_->setText(text);
    // the overlay is named by what it says, and says it again when it changes while shown
    setAccessibleName(text.isEmpty() ? QStringLiteral("请稍候") : text);
    // showing_ together with isVisible means the overlay is up and no hide has begun; only then is
    // the new name announced.
    if (showing_ && isVisible()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    layoutBox();
}

QString ProgressHud::labelText() const {
    return label_->text();
}

void ProgressHud::setDetailsLabelText(const QString& text) {
    details_->setText(text);
    layoutBox();
}

QString ProgressHud::detailsLabelText() const {
    return details_->text();
}

void ProgressHud::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    // The bar runs from 0 to 1000, so a progress of 0.4567 shows as 456.
    bar_->setValue(static_cast<int>(progress_ * 1000));
}

void ProgressHud::show(bool animated) {
    // The new generation cancels a pending delayed hide and stops a running fade-out from hiding
    // the widget.
    ++hideGeneration_;
    showing_ = true;
    // The overlay is fitted to the parent again and raised over siblings added since it was built.
    setGeometry(parentWidget()->rect());
    raise();
    QWidget::show();
    if (accessibleName().isEmpty()) {
        setAccessibleName(QStringLiteral("请稍候"));
    }
    // a screen reader announces the overlay as it comes
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
    if (animated) {
        View::setAlpha(this, 0);
        View::animate(this, kFadeSeconds, [this] { View::setAlpha(this, 1); });
    } else {
        View::setAlpha(this, 1);
    }
}

void ProgressHud::hide(bool animated, double delay) {
    // Each hide takes a new generation; a later show or hide makes this closure do nothing.
    int generation = ++hideGeneration_;
    auto hideNow = [this, animated, generation] {
        if (generation != hideGeneration_) {
            return;  // shown again meanwhile
        }
        showing_ = false;
        if (animated) {
            View::animate(
                this, kFadeSeconds, [this] { View::setAlpha(this, 0); },
                [this, generation] {
                    // Checked again when the fade ends, since a show may have run during it.
                    if (generation == hideGeneration_) {
                        QWidget::hide();
                    }
                });
        } else {
            QWidget::hide();
        }
    };
    if (delay > 0) {
        // The timer is tied to this widget, so it never fires after the overlay is destroyed; e.g.
        // a delay of 1.5 waits 1500 ms.
        QTimer::singleShot(static_cast<int>(delay * 1000), this, hideNow);
    } else {
        hideNow();
    }
}

bool ProgressHud::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutBox();
    }
    // Returning false lets the parent handle its resize as usual.
    return false;
}

void ProgressHud::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBox();
}

void ProgressHud::layoutBox() {
    // The text width is held between 80 and 260, which keeps the box from 120 to 300 wide before
    // the top item widens it.
    int textWidth = std::clamp(std::max(label_->sizeHint().width(), details_->sizeHint().width()),
                               kMinBoxWidth - 2 * kMargin, kMaxBoxWidth - 2 * kMargin);
    int width = textWidth + 2 * kMargin;
    int y = kMargin;
    QWidget* top = mode_ == Mode::Busy         ? static_cast<QWidget*>(indicator_)
                   : mode_ == Mode::CustomView ? static_cast<QWidget*>(picture_)
                                               : static_cast<QWidget*>(bar_);
    QSize topSize = mode_ == Mode::Busy ? indicator_->sizeHint()
                    : mode_ == Mode::CustomView
                        ? (picture_->pixmap().isNull() ? QSize(37, 37) : picture_->pixmap().size())
                        : QSize(textWidth, 8);
    // A top item wider than the text can push the box past kMaxBoxWidth.
    width = std::max(width, topSize.width() + 2 * kMargin);
    top->setGeometry((width - topSize.width()) / 2, y, topSize.width(), topSize.height());
    y += topSize.height();
    for (QLabel* text : {label_, details_}) {
        // An empty label is hidden and adds no space; each shown one adds an 8-point gap above
        // itself.
        if (text->text().isEmpty()) {
            text->hide();
            continue;
        }
        text->show();
        int h = text->heightForWidth(width - 2 * kMargin);
        y += 8;
        text->setGeometry(kMargin, y, width - 2 * kMargin, h);
        y += h;
    }
    // The box is at least two thirds as tall as it is wide; e.g. width 120 with content ending at
    // y = 50 gives max(70, 80) = 80, and the content then moves down (80 - 70) / 2 = 5.
    int height = std::max(y + kMargin, width * 2 / 3);
    QRect area = rect();
    box_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    // keep the content in the middle of a box made taller than it
    int shift = (height - (y + kMargin)) / 2;
    if (shift > 0) {
        for (QWidget* child :
             {top, static_cast<QWidget*>(label_), static_cast<QWidget*>(details_)}) {
            child->move(child->x(), child->y() + shift);
        }
    }
}

}  // namespace kelvo
