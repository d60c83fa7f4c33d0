/*
 * Builds and shows the open-with popover. present drops any earlier popover, asks OpenWith for the
 * applications, builds content_ either as a scrolling list of buttons or as a single label, and
 * wraps it in a new Popover sized to that content. A tapped row calls open with its index, which
 * starts the application, logs a failure and dismisses the popover.
 */
#include "ui/kit/desktop/OpenWithMenu.h"

#include <QScrollArea>
#include <QWidget>

#include "app/Log.h"
#include "ui/kit/desktop/OpenWith.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

OpenWithMenu::OpenWithMenu(QObject* parent) : QObject(parent) {}

// the popover goes before its content, which it hands back on the way
OpenWithMenu::~OpenWithMenu() {
    popover_.reset();
}

bool OpenWithMenu::present(const QString& file, const QRect& anchor, QWidget* view,
                           Popover::ArrowDirection arrow, bool animated) {
    // The old popover goes before content_ is replaced, since it holds the old content.
    popover_.reset();
    file_ = file;
    applications_ = OpenWith::applications(file);
    content_ = std::make_unique<QWidget>();
    if (applications_.isEmpty()) {
        buildNoApplication();
    } else {
        buildMenu();
    }
    popover_ = std::make_unique<Popover>(content_.get());
    popover_->setContentSize(content_->size());
    popover_->presentFromRect(anchor, view, arrow, animated);
    return !applications_.isEmpty();
}

void OpenWithMenu::dismiss(bool animated) {
    if (popover_) {
        popover_->dismiss(animated);
    }
}

void OpenWithMenu::buildNoApplication() {
    content_->resize(kWidth, kNoApplicationHeight);
    auto* label = new Label(OpenWith::kNoApplicationText, content_.get());
    label->setFontSize(18, true);
    label->setTextColor(Qt::white);
    label->setTextAlignment(Qt::AlignCenter);
    View::setTag(label, kTextTag);
    View::setFrame(label, QRect(0, 0, kWidth, 100));
}

void OpenWithMenu::buildMenu() {
    int rows = static_cast<int>(applications_.size());
    // Example: 10 applications give a 300 × 264 popover (6 rows of 44) over a 440-high list that
    // scrolls.
    content_->resize(kWidth, std::min(rows, kVisibleRows) * kRowHeight);
    auto* scroll = new QScrollArea(content_.get());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("background: transparent;");
    View::setFrame(scroll, content_->rect());
    auto* list = new QWidget();
    list->resize(kWidth, rows * kRowHeight);
    for (int i = 0; i < rows; ++i) {
        auto* row = new Button(list);
        row->setTitle(applications_[i].name(), Qt::white);
        row->setTitleFontSize(18);
        View::setTag(row, kFirstRowTag + i);
        View::setFrame(row, QRect(0, i * kRowHeight, kWidth, kRowHeight));
        // The row captures its index, not the entry, and open checks that index against the
        // current list.
        row->addAction([this, i] { open(i); });
    }
    scroll->setWidget(list);
}

void OpenWithMenu::open(int index) {
    if (index < 0 || index >= applications_.size()) {
        return;
    }
    // A failed start is only logged; the menu closes either way.
    if (!OpenWith::open(applications_[index], file_)) {
        Log::line("无法用 " + applications_[index].name().toStdString() + " 打开 " +
                  file_.toStdString());
    }
    dismiss(true);
}

}  // namespace kelvo
