#include "ui/viewer/ImagePage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include "app/AccountSession.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/LocalStore.h"
#include "transfer/PhotoLibrary.h"
#include "ui/kit/pictures/PictureWorkers.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ZoomScrollView.h"

namespace kelvo {

namespace {

std::mutex g_observerLock;
std::function<void()> g_decodeObserver;

void decoding() {
    std::lock_guard lock(g_observerLock);
    if (g_decodeObserver) {
        g_decodeObserver();
    }
}

// What a worker needs of the page, copied: the page itself is never touched off the main
// thread.
struct Request {
    QString path;
    QString name;
    QSize page;
    std::shared_ptr<std::atomic<bool>> dropped;
    // the display copies go into the folder of the account that opened the page, never
    // into the next account's
    std::shared_ptr<const AccountSession> session;

    bool gone() const { return dropped->load() || session->ended(); }
};

struct Loaded {
    QImage picture;
    QSize upright;
};

// Whether the copy of that box and name is already kept.
bool isKept(QSize box, const QString& name) {
    auto path = LocalStore::current().preview(box.width(), box.height(), name.toStdString());
    return path && Paths::exists(*path);
}

// The album picture's bytes, read whole; none (and a log line) when it cannot be found or
// read.
std::optional<QByteArray> albumBytes(const QString& path) {
    QString address = path.startsWith("asset.") ? "assets-library://asset/" + path : path;
    auto photo = PhotoLibrary::current().find(address.toStdString());
    if (!photo) {
        Log::line("Error: 相册中没有这张图片 " + address.toStdString());
        return std::nullopt;
    }
    QFile file(QString::fromStdString(photo->path));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::line("!!! Error reading asset: " + file.errorString().toStdString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Log::line("!!! Error reading asset: " + file.errorString().toStdString());
        return std::nullopt;
    }
    return bytes;
}

// The picture to show, at the display size for the page. Runs on a worker thread.
std::shared_ptr<Loaded> load(const Request& request) {
    QBuffer buffer;
    bool album = ImagePage::isAlbumAddress(request.path);
    if (album) {
        std::optional<QByteArray> bytes = albumBytes(request.path);
        if (!bytes) {
            return nullptr;
        }
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
    }
    QImageReader reader;
    if (album) {
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(request.path);
    }
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        Log::line("图片无法读取: " + request.path.toStdString() + " (" +
                  reader.errorString().toStdString() + ")");
        return nullptr;
    }
    // the reader scales before it turns the picture upright, so the sizes it takes are the
    // stored ones
    bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
    auto loaded = std::make_shared<Loaded>();
    loaded->upright = sideways ? stored.transposed() : stored;
    QSize display = ImagePage::displaySizeFor(loaded->upright, request.page);

    if (request.gone()) {
        return nullptr;
    }
    if (isKept(display, request.name)) {
        loaded->picture = Scale::thumbnailOfSize(QImage(), QSizeF(display), request.name);
        if (!loaded->picture.isNull()) {
            if (!isKept(QSize(ViewerPage::kPreviewWidth, ViewerPage::kPreviewHeight),
                        request.name)) {
                Scale::thumbnailOfSize(
                    loaded->picture, QSizeF(ViewerPage::kPreviewWidth, ViewerPage::kPreviewHeight),
                    request.name);
            }
            return loaded;
        }
    }
    if (request.gone()) {
        return nullptr;
    }
    if (display != loaded->upright) {
        reader.setScaledSize(sideways ? display.transposed() : display);
    }
    decoding();
    QImage picture = reader.read();
    if (picture.isNull()) {
        Log::line("图片无法解码: " + request.path.toStdString() + " (" +
                  reader.errorString().toStdString() + ")");
        return nullptr;
    }
    if (request.gone()) {
        return nullptr;
    }
    loaded->picture = Scale::thumbnailOfSize(picture, QSizeF(display), request.name);
    Scale::thumbnailOfSize(picture, QSizeF(ViewerPage::kPreviewWidth, ViewerPage::kPreviewHeight),
                           request.name);
    if (loaded->picture.isNull()) {
        // no copy could be kept (an unsafe name, a full disk): the decoded picture shows
        loaded->picture = picture;
    }
    return loaded;
}

}  // namespace

ImagePage::ImagePage(const QString& path, QSize page, QWidget* parent)
    : ViewerPage(Kind::Image, path, page, parent),
      zoom_(new ZoomScrollView(this)),
      imageView_(new ImageView),
      dropped_(std::make_shared<std::atomic<bool>>(false)) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    zoom_->setGeometry(QRect(QPoint(0, 0), page));
    zoom_->setUnzoomedContentSize(page);
    View::setTag(imageView_, kImageTag);
    imageView_->setGeometry(page.width() / 2, page.height() / 2, 0, 0);
    zoom_->setViewForZooming(imageView_);
    startLoading();
}

ImagePage::~ImagePage() {
    dropped_->store(true);
}

bool ImagePage::isAlbumAddress(const QString& path) {
    return path.startsWith("assets-library:") || path.startsWith("asset.");
}

void ImagePage::setDecodeObserver(std::function<void()> observer) {
    std::lock_guard lock(g_observerLock);
    g_decodeObserver = std::move(observer);
}

QSize ImagePage::fittedSize(QSize picture, QSize page) {
    if (picture.isEmpty() || page.isEmpty()) {
        return {};
    }
    long long w = picture.width();
    long long h = picture.height();
    long long W = page.width();
    long long H = page.height();
    // scale = min(W ÷ w, H ÷ h), compared and applied in whole numbers so that the side that
    // limits is exactly the page's and the other is truncated, not rounded
    if (W * h <= H * w) {
        return {page.width(), static_cast<int>(std::max(1LL, h * W / w))};
    }
    return {static_cast<int>(std::max(1LL, w * H / h)), page.height()};
}

QSize ImagePage::displaySizeFor(QSize picture, QSize page) {
    if (picture.width() < page.width() && picture.height() < page.height()) {
        return picture;
    }
    return fittedSize(picture, page);
}

void ImagePage::startLoading() {
    Request request{path(), fileName(), size(), dropped_, AccountSession::current()};
    QPointer<ImagePage> page(this);
    PictureWorkers::pool()->start([request, page] {
        std::shared_ptr<Loaded> loaded = load(request);
        RunLoop::main().post([request, page, loaded] {
            // a page that went or dropped its picture meanwhile gets nothing
            if (page && !request.gone()) {
                page->finishLoading(loaded ? std::move(loaded->picture) : QImage(),
                                    loaded ? loaded->upright : QSize());
            }
        });
    });
}

void ImagePage::finishLoading(QImage picture, QSize upright) {
    bool ok = !picture.isNull();
    if (ok) {
        upright_ = upright;
        // the one copy of the pixels becomes the pixmap; nothing else keeps the image
        imageView_->setImage(QPixmap::fromImage(std::move(picture)));
        loaded_ = true;
        placeImage();
    }
    if (loadedHandler_) {
        loadedHandler_(ok);
    }
}

void ImagePage::placeImage() {
    if (!loaded_) {
        return;
    }
    QSize page = size();
    display_ = fitsAlways_ ? fittedSize(upright_, page) : displaySizeFor(upright_, page);
    // odd margins are truncated to whole points: the picture sits half a point up and left
    zoom_->setZoomViewFrame(QRect((page.width() - display_.width()) / 2,
                                  (page.height() - display_.height()) / 2, display_.width(),
                                  display_.height()));
}

void ImagePage::layoutForSize(QSize size, int orientation) {
    ViewerPage::layoutForSize(size, orientation);
    zoom_->setZoomScale(1.0);
    zoom_->setGeometry(QRect(QPoint(0, 0), size));
    zoom_->setUnzoomedContentSize(size);
    zoom_->setContentOffset(QPoint(0, 0));
    fitsAlways_ = true;
    placeImage();
}

void ImagePage::zoom(int step) {
    const double scale =
        step == 0 ? zoom_->minimumZoomScale() : zoom_->zoomScale() * std::pow(kZoomStep, step);
    zoom_->setZoomScale(scale, true);
}

void ImagePage::dropImage() {
    dropped_->store(true);
    imageView_->setImage(QPixmap());
    loaded_ = false;
}

}  // namespace kelvo
