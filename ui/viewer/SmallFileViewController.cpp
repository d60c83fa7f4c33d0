/*
 * Follows a download run elsewhere, on top of a history tile. A progress overlay fills the view's
 * area, and a repeating one-second timer checks the store's complete and partial files. When the
 * complete file appears, the overlay reads done, the timer stops and a finished tile is built over
 * the area with the file's picture and name. A tap on the overlay or on the tile reaches
 * handleLongPress, which sends the owner "fullScreen" with the record. The callbacks hold weak
 * pointers, so late ticks, taps and frames do nothing once the controller is gone.
 */
#include "ui/viewer/SmallFileViewController.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "files/FileInfo.h"
#include "files/FileType.h"
#include "files/LocalStore.h"
#include "ui/kit/adapters/Timer.h"
#include "ui/kit/documents/MoviePlayer.h"
#include "ui/kit/gestures/TapRecognizer.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/SmallFileViewLayout.h"

namespace kelvo {

namespace {

using Layout = SmallFileViewLayout;

bool isFile(const std::optional<std::string>& path) {
    // An empty optional reads as no file, and the error_code overload keeps a failed check from
    // throwing: it also reads as no file.
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

QImage picture(const char* name) {
    return Images::loadImage(name).toImage();
}

// The background picture with the play button in its middle at the button's own size.
QPixmap withPlayButton(const QImage& background) {
    QPixmap tile(Layout::kTileSize);
    // White first, so a null background (a movie whose frame has not come yet) still gives a white
    // tile with the button.
    tile.fill(Qt::white);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!background.isNull()) {
        // Drawn into the whole tile rect, so the background is stretched to 265 x 200 whatever its
        // proportions.
        painter.drawImage(tile.rect(), background);
    }
    QPixmap play = Images::loadImage(Layout::kPlayPicture);
    painter.drawPixmap((tile.width() - play.width()) / 2, (tile.height() - play.height()) / 2,
                       play);
    return tile;
}

}  // namespace

SmallFileViewController::SmallFileViewController(std::shared_ptr<FileInfo> file,
                                                 const std::shared_ptr<Target>& target,
                                                 QWidget* tile, Json record)
    : file_(std::move(file)), target_(target), fileBtnView_(tile), record_(std::move(record)) {
    // The timer and the overlay's tap reach these two methods by name through call().
    handle("handleTimer:", [this](const Value&) { handleTimer(); });
    handle("handleLongPress:", [this](const Value&) { handleLongPress(); });
}

SmallFileViewController::~SmallFileViewController() = default;

QWidget* SmallFileViewController::loadView() {
    auto* view = new QWidget;
    view->resize(Layout::kTileSize);
    return view;
}

void SmallFileViewController::viewDidLoad() {
    QWidget* root = view();
    QPalette palette = root->palette();
    palette.setBrush(QPalette::Window, QBrush(Images::loadImage(Layout::kBackground)));
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    auto* area = new QWidget(root);
    View::setTag(area, Layout::kArea);
    View::setFrame(area, Layout::frame(Layout::kArea));
    auto* overlay = new ProgressHud(area);
    overlay->setMode(ProgressHud::Mode::Determinate);
    overlay->setLabelText(kLoading);
    // The recognizer and the timer hold only a weak pointer: they do not keep the controller
    // alive, and after it is gone lock() fails and nothing runs.
    std::weak_ptr<Target> weak = weak_from_this();
    new TapRecognizer(overlay, [weak](TapRecognizer&) {
        if (auto self = weak.lock()) {
            self->call("handleLongPress:", Value());
        }
    });
    overlay->show(true);
    timer_ = Timer::scheduled(kTickSeconds, true, [weak] {
        // weak_from_this() yields a Target pointer; the object is this controller, hence the cast.
        auto self = std::static_pointer_cast<SmallFileViewController>(weak.lock());
        // a page whose view went with its tile takes no more ticks: it stops looking
        if (self && !self->call("handleTimer:", Value()) && self->timer_) {
            self->timer_->invalidate();
        }
    });
}

ProgressHud* SmallFileViewController::hud() {
    // Looks up the overlay made in viewDidLoad by its type rather than keeping a pointer to it.
    return view()->findChild<ProgressHud*>();
}

Button* SmallFileViewController::finishedTile() {
    return tile_;
}

bool SmallFileViewController::isTicking() const {
    return timer_ && timer_->isValid();
}

void SmallFileViewController::stopTimer() {
    if (timer_) {
        timer_->invalidate();
    }
}

void SmallFileViewController::handleLongPress() {
    // The owner is held weakly: once it is gone, a tap does nothing.
    if (auto owner = target_.lock()) {
        IZENTCommon::doDelegate(owner, "fullScreen", record_);
    }
}

void SmallFileViewController::handleTimer() {
    // a tick that fails (a file vanishing between two looks) just ends
    try {
        // std::filesystem::file_size throws filesystem_error, a std::exception, if the partial
        // file goes between the check and the read; it is logged here.
        tick();
    } catch (const std::exception& error) {
        Log::line(std::string("小文件视图: ") + error.what());
    }
}

void SmallFileViewController::tick() {
    LocalStore store = LocalStore::current();
    const std::string& name = file_->name();
    // The complete file is checked first; once it exists, the partial file is not looked at.
    auto complete = store.completeFile(name);
    if (!isFile(complete)) {
        auto partial = store.partialFile(name);
        if (!isFile(partial)) {
            // Neither file exists: the overlay is left as it was until a later tick.
            return;
        }
        auto size = static_cast<double>(std::filesystem::file_size(*partial));
        double total = static_cast<double>(file_->sizeValue());
        ProgressHud* overlay = hud();
        if (total > 0) {
            overlay->setMode(ProgressHud::Mode::Determinate);
            // Worked example: 1234 bytes of a 10000-byte file give 0.1234, shown as "已完成 12.34 %".
            overlay->setProgress(size / total);
            overlay->setLabelText(percentText(size / total));
        } else {
            // a file without a size gives no quotient: the overlay spins instead
            overlay->setMode(ProgressHud::Mode::Busy);
            overlay->setLabelText(FileDownloadView::kUnknownProgress);
        }
        // The details line shows the name through FileDownloadView::shortName with the limits 60
        // and 20.
        overlay->setDetailsLabelText(FileDownloadView::shortName(QString::fromStdString(name),
                                                                 kNameCharacters, kCutCharacters));
        return;
    }
    finish(*complete);
}

void SmallFileViewController::finish(const std::string& complete) {
    ProgressHud* overlay = hud();
    overlay->setMode(ProgressHud::Mode::Determinate);
    overlay->setProgress(1.0);
    overlay->setLabelText(kDone);
    // The timer is stopped before the tile is built, so no further tick reaches finish.
    stopTimer();
    // The tile is built once (tile_ guard), and not at all when the owner has gone or the history
    // tile widget has been deleted.
    if (!target_.expired() && fileBtnView_ && !tile_) {
        buildTile(complete);
    }
}

QImage SmallFileViewController::tilePicture(const std::string& complete, const std::string& name) {
    QString kept = QString::fromStdString(name);
    QSizeF box(Layout::kTileSize);
    // Checked on the lowercased name before the movie check: "Song.MP3" matches, and so does any
    // name ending in those three letters.
    if (FileType::lowercased(name).ends_with("mp3")) {
        return Scale::thumbnailOfSize(picture(Layout::kMp3Picture), box, kept);
    }
    if (FileType::isMoviesFile(name)) {
        QPointer<QWidget> context = view();
        std::weak_ptr<Target> weak = weak_from_this();
        // The frame comes asynchronously, with the view as its context. This call returns null, so
        // buildTile draws the play button on white until showFrame replaces it.
        MoviePlayer::stillFrame(
            QString::fromStdString(complete), kMovieFrameSeconds, context,
            [weak, name](const QImage& frame) {
                if (auto self = std::static_pointer_cast<SmallFileViewController>(weak.lock())) {
                    self->showFrame(frame, name);
                }
            });
        return {};
    }
    if (FileType::isImageFile(name)) {
        QImage image = Scale::loadImageFile(QString::fromStdString(complete));
        if (image.isNull()) {
            return {};
        }
        // Worked example: a 1000 x 500 image gives scale min(0.265, 0.4) = 0.265, so the fitted
        // size is 265 x 132 after truncation.
        double scale = std::min(box.width() / image.width(), box.height() / image.height());
        QSizeF fitted(static_cast<int>(image.width() * scale),
                      static_cast<int>(image.height() * scale));
        // the history lists only 265x200 previews: without this one the file would join it
        // only once the viewer had shown it
        Scale::thumbnailOfSize(image, box, kept);
        // The tile shows this proportion-keeping copy; the full-box call above is the history
        // preview.
        return Scale::thumbnailOfSize(image, fitted, kept);
    }
    if (!FileType::isDocFile(name)) {
        // Any other kind that is not a document gets the unsupported picture; documents fall
        // through to a null picture.
        return Scale::thumbnailOfSize(picture(Layout::kUnsupportedPicture), box, kept);
    }
    return {};
}

void SmallFileViewController::buildTile(const std::string& complete) {
    // The kind and the preview use the last component of the complete path; the fill and the label
    // use file_->name().
    std::string name = std::filesystem::path(complete).filename().string();
    QImage tilePictureImage = tilePicture(complete, name);

    auto* tile = new Button(view());
    tile_ = tile;
    View::setTag(tile, Layout::kFinishedTile);
    View::setFrame(tile, Layout::frame(Layout::kFinishedTile));
    const std::string& fileName = file_->name();
    // A document gets a grey tile with no picture; every other kind gets a white tile.
    if (FileType::isDocFile(fileName)) {
        tile->setFill(QColor(0xB4, 0xB4, 0xB4), Layout::kCornerRadius);
    } else {
        tile->setFill(Qt::white, Layout::kCornerRadius);
        if (FileType::isMoviesFile(fileName)) {
            // A movie always goes through withPlayButton, even with a null picture, so the button
            // shows before the frame arrives.
            tile->setImage(withPlayButton(tilePictureImage));
        } else if (!tilePictureImage.isNull()) {
            tile->setImage(QPixmap::fromImage(tilePictureImage));
        }
    }
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(tile->rect()), Layout::kCornerRadius, Layout::kCornerRadius);
    // The rounded rect is turned into a polygon mask, which clips the tile's corners at the
    // 6-point radius.
    tile->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    auto* label = new Label(QString::fromStdString(fileName), tile);
    View::setTag(label, Layout::kFinishedName);
    View::setFrame(label, Layout::frame(Layout::kFinishedName));
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(Qt::white);
    label->setFontSize(Layout::kNameFontSize);

    std::weak_ptr<Target> weak = weak_from_this();
    // The tile's tap also holds the controller weakly.
    tile->addAction([weak] {
        if (auto self = std::static_pointer_cast<SmallFileViewController>(weak.lock())) {
            self->handleLongPress();
        }
    });
    View::addSubview(view(), tile);
}

void SmallFileViewController::showFrame(const QImage& frame, const std::string& name) {
    // The frame's 265 x 200 copy is kept under the file's name even when the tile is not there to
    // show it.
    QImage kept =
        Scale::thumbnailOfSize(frame, QSizeF(Layout::kTileSize), QString::fromStdString(name));
    // If tile_ is null (the frame came before buildTile set it, or the tile was deleted), only the
    // kept copy is written.
    if (tile_ && !kept.isNull()) {
        tile_->setImage(withPlayButton(kept));
    }
}

QString SmallFileViewController::percentText(double progress) {
    // Two decimals: 0.5 gives "已完成 50.00 %".
    return QString::asprintf("已完成 %.2f %%", progress * 100);
}

}  // namespace kelvo
