/*
 * Builds the page for an audio or movie file: a black page with a background picture filling it
 * and a play button centred on it. Audio gets the orientation's player picture at once. A movie
 * asks MoviePlayer for a still frame and shows it when the callback comes, or the player picture
 * when the frame is null. Either way pictureIsFinal() marks the picture done and runs the handler
 * from onPicture(), whichever of the two comes first.
 */
#include "ui/viewer/MediaPage.h"

#include "ui/kit/documents/MoviePlayer.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {

const char* playerPicture(int orientation) {
    return ViewController::isLandscape(orientation) ? MediaPage::kLandscapePicture
                                                    : MediaPage::kPortraitPicture;
}

QSizeF previewBox() {
    return QSizeF(ViewerPage::kPreviewWidth, ViewerPage::kPreviewHeight);
}

}  // namespace

MediaPage::MediaPage(const QString& path, bool audio, QSize size, int orientation, QWidget* parent)
    : ViewerPage(Kind::Media, path, size, parent), audio_(audio), orientation_(orientation) {
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black));
    background_ = new ImageView(this);
    button_ = new Button(this);
    button_->setImage(kPlayPicture);
    placeParts(size, orientation);
    if (audio_) {
        background_->setImage(playerPicture(orientation));
        // The audio preview is the player picture of the orientation at construction, scaled into
        // the 265 x 200 box under the file's name.
        Scale::thumbnailOfSize(Images::loadImage(playerPicture(orientation)).toImage(),
                               previewBox(), fileName());
        pictureIsFinal();
        return;
    }
    // The frame can come after the page is deleted; the QPointer then reads null and the callback
    // does nothing.
    QPointer<MediaPage> self(this);
    MoviePlayer::stillFrame(path, kFrameSeconds, this, [self](const QImage& frame) {
        if (self) {
            self->showFrame(frame);
        }
    });
}

void MediaPage::showFrame(const QImage& frame) {
    // Stored so that layoutForSize can tell whether a frame is on show.
    frame_ = frame;
    if (!frame.isNull()) {
        background_->setImage(QPixmap::fromImage(frame));
        Scale::thumbnailOfSize(frame, previewBox(), fileName());
    } else {
        // no picture in the file (or none could be decoded): the player picture stands in
        background_->setImage(playerPicture(orientation_));
    }
    pictureIsFinal();
}

void MediaPage::onPicture(std::function<void()> ready) {
    ready_ = std::move(ready);
    // A handler set after the picture is final runs at once, so the caller is told whether it
    // registers before or after.
    if (pictureFinal_ && ready_) {
        ready_();
    }
}

void MediaPage::pictureIsFinal() {
    pictureFinal_ = true;
    if (ready_) {
        ready_();
    }
}

void MediaPage::layoutForSize(QSize size, int orientation) {
    ViewerPage::layoutForSize(size, orientation);
    orientation_ = orientation;
    placeParts(size, orientation);
    // A movie keeps its own frame; audio, and a movie without one, take the orientation's
    // player picture.
    if (frame_.isNull() && (audio_ || pictureFinal_)) {
        background_->setImage(playerPicture(orientation));
    }
}

void MediaPage::placeParts(QSize size, int /*orientation*/) {
    View::setFrame(background_, QRect(QPoint(0, 0), size));
    // Worked example: on a 768 x 1024 page the 162-point button sits at (303, 431).
    View::setFrame(button_, QRect((size.width() - kButtonSize) / 2,
                                  (size.height() - kButtonSize) / 2, kButtonSize, kButtonSize));
}

}  // namespace kelvo
