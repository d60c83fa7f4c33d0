/*
 * Builds the album toolbar's two buttons, each tagged with its number, and turns a tap on either
 * into a "doPhoto" report that carries that number to the weakly held target; setTitle or
 * setTitle2 rewrites the start button's title from count_.
 */
#include "ui/main/ImageTopView.h"

#include <QPointer>

#include "app/IZENTCommon.h"
#include "app/Target.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

constexpr QRect kSelectAllFrame{-10, 7, 47, 30};
constexpr QRect kStartFrame{40, 7, 102, 30};
constexpr int kTitleFontSize = 13;

}  // namespace

ImageTopView::ImageTopView(QWidget* parent)
    : QWidget(parent), selectAll_(new Button(this)), start_(new Button(this)) {
    View::setTag(selectAll_, kSelectAllTag);
    selectAll_->setBackgroundImage(kSelectAllPicture);
    View::setFrame(selectAll_, kSelectAllFrame);
    View::setTag(start_, kStartTag);
    start_->setBackgroundImage(kStartPicture);
    start_->setTitle(QString(kStartTitle).arg(0), Qt::gray);
    start_->setTitleFontSize(kTitleFontSize);
    start_->setTitleBold(true);
    View::setFrame(start_, kStartFrame);
    for (Button* button : {selectAll_, start_}) {
        QPointer<Button> guard(button);
        // The guard drops a tap that arrives after its button is gone; the buttons are children of
        // this widget, so they never outlive the captured this.
        button->addAction([this, guard] {
            if (guard) {
                btnClick(guard);
            }
        });
    }
}

void ImageTopView::setTitle() {
    start_->setTitle(QString(kStartTitle).arg(count_), Qt::gray);
}

void ImageTopView::setTitle2() {
    start_->setTitle(QString(kStopTitle).arg(count_), Qt::gray);
}

bool ImageTopView::offersStart() const {
    return start_->title().startsWith("开始备份");
}

void ImageTopView::btnClick(Button* button) {
    // When the target is already gone, the tap is dropped without a report.
    if (auto target = target_.lock()) {
        IZENTCommon::doDelegate(target, "doPhoto", Value(Json(View::tag(button))));
    }
}

}  // namespace kelvo
