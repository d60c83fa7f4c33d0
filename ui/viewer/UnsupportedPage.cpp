/*
 * Builds the black page shown for a file the viewer cannot display: an icon, a message naming the
 * file and an open-with button, stacked around the page's centre. Their places come from the three
 * static frame functions, which layoutForSize applies again on each size change. Construction also
 * logs the file name and writes the large preview from a fixed picture.
 */
#include "ui/viewer/UnsupportedPage.h"

#include "app/Log.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/View.h"

namespace kelvo {

UnsupportedPage::UnsupportedPage(const QString& path, QSize size, QWidget* parent)
    : ViewerPage(Kind::Unsupported, path, size, parent) {
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black));
    icon_ = new ImageView(this);
    View::setTag(icon_, kIcon);
    icon_->setImage(kIconPicture);
    message_ = new Label(QString(kMessageText).arg(fileName()), this);
    View::setTag(message_, kMessage);
    message_->setTextColor(Qt::white);
    message_->setTextAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);  // a file name is never markup
    button_ = new Button(this);
    View::setTag(button_, kOpenWith);
    button_->setImage(kButtonPicture);
    // The frames do not depend on orientation, so 0 is passed; this also resizes the page again.
    layoutForSize(size, 0);
    Log::line("确定不支持:" + fileName().toStdString());
    Scale::thumbnailOfSize(Images::loadImage(kPreviewPicture).toImage(),
                           QSizeF(kPreviewWidth, kPreviewHeight), fileName());
}

QRect UnsupportedPage::iconFrame(QSize page) {
    // Worked example on a 768 x 1024 page: the icon is at (322, 388), ending at 512 where the
    // message begins; the message is at (234, 512); the button is at (330, 557).
    return {(page.width() - 124) / 2, (page.height() - 124) / 2 - 62, 124, 124};
}

QRect UnsupportedPage::messageFrame(QSize page) {
    return {(page.width() - 300) / 2, (page.height() - 40) / 2 + 20, 300, 40};
}

QRect UnsupportedPage::buttonFrame(QSize page) {
    return {(page.width() - 107) / 2, (page.height() - 30) / 2 + 60, 107, 30};
}

void UnsupportedPage::layoutForSize(QSize size, int orientation) {
    ViewerPage::layoutForSize(size, orientation);
    View::setFrame(icon_, iconFrame(size));
    View::setFrame(message_, messageFrame(size));
    View::setFrame(button_, buttonFrame(size));
}

}  // namespace kelvo
