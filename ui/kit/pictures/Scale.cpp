#include "ui/kit/pictures/Scale.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include "app/AtomicFile.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "files/LocalStore.h"

namespace kelvo {

namespace {

// A float side truncated to a whole number, saturating instead of overflowing for
// absurd boxes (whose bitmaps then simply cannot be made).
int whole(float value) {
    constexpr float kLargest = 1 << 30;
    return value >= kLargest ? static_cast<int>(kLargest) : static_cast<int>(value);
}

// The sizes are computed in single precision, as the stored thumbnails have always been
// sized. Each side is one rounding of one exact product and quotient, so a side that is
// whole in exact arithmetic (48, or 264 for 640 x 480 in 265 x 200) is not truncated
// from 47.99999 to one pixel less. No side drops below one pixel, so a very thin picture
// still gives a picture.
QSize targetSize(QSizeF points, float boxWidth, float boxHeight) {
    float w = static_cast<float>(std::max(1, static_cast<int>(points.width())));
    float h = static_cast<float>(std::max(1, static_cast<int>(points.height())));
    bool widthLimits = boxWidth / w <= boxHeight / h;
    float width = widthLimits ? boxWidth : w * boxHeight / h;
    float height = widthLimits ? h * boxWidth / w : boxHeight;
    return QSize(std::max(1, whole(width)), std::max(1, whole(height)));
}

// Reduces a pixel size to fit the target keeping its proportions: first the width, then
// the height if it is still too tall. A size that fits is kept (never enlarged).
QSize reducedSize(QSize pixels, QSize target) {
    const float a0 = static_cast<float>(pixels.width());
    const float b0 = static_cast<float>(pixels.height());
    float a = a0;
    float b = b0;
    if (a > static_cast<float>(target.width())) {
        b = b0 * static_cast<float>(target.width()) / a0;
        a = static_cast<float>(target.width());
    }
    if (b > static_cast<float>(target.height())) {
        // a × (target height ÷ b), written from the original sides to round once
        a = a0 * static_cast<float>(target.height()) / b0;
        b = static_cast<float>(target.height());
    }
    return QSize(std::max(1, whole(a)), std::max(1, whole(b)));
}

// The painter cannot draw into palette and one-bit pictures; a bitmap in such a format
// cannot be made, which sends a named thumbnail to the stretched fallback.
bool canDrawInto(QImage::Format format) {
    return format != QImage::Format_Invalid && format != QImage::Format_Indexed8 &&
           format != QImage::Format_Mono && format != QImage::Format_MonoLSB;
}

// A bitmap of `size` in the picture's own pixel format, opaque white, with the picture
// drawn over all of it. Null when no such bitmap can be made.
QImage drawOnWhite(const QImage& picture, QSize size) {
    if (!canDrawInto(picture.format())) {
        return QImage();
    }
    QImage bitmap(size, picture.format());
    if (bitmap.isNull()) {
        return QImage();
    }
    bitmap.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&bitmap)) {
        return QImage();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    painter.end();
    return bitmap;
}

QByteArray encode(const QImage& picture, const char* format, int quality = -1) {
    QByteArray data;
    if (picture.isNull()) {
        return data;
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format, quality)) {
        data.clear();
    }
    return data;
}

// The kept file's path for the box and name, or none when the name could lead out of
// the document folder.
std::optional<std::string> keptPath(QSizeF box, const QString& name) {
    auto path = LocalStore::current().preview(box.width(), box.height(), name.toStdString());
    if (!path) {
        Log::line("缩略图名称不合法, 不保存: " + name.toStdString());
    }
    return path;
}

void keep(const std::string& path, const QByteArray& data) {
    // An empty file would answer every later call with no picture, so none is written.
    if (data.isEmpty()) {
        Log::line("缩略图无法编码, 不保存: " + path);
        return;
    }
    Paths::ensureFolder(Paths::deletingLastComponent(path));
    if (!AtomicFile::write(path, std::string_view(data.constData(), data.size()))) {
        Log::line("缩略图写入失败: " + path);
    }
}

}  // namespace

QImage Scale::thumbnailOfSize(const QImage& picture, QSizeF box,
                              const std::optional<QString>& name) {
    if (!(box.width() > 0 && box.height() > 0 && std::isfinite(box.width()) &&
          std::isfinite(box.height()))) {
        Log::line("缩略图尺寸无效");
        return QImage();
    }
    std::optional<std::string> path;
    if (name) {
        path = keptPath(box, *name);
    }
    if (path && Paths::exists(*path)) {
        QImage kept = loadImageFile(QString::fromStdString(*path));
        if (!kept.isNull()) {
            return kept;
        }
        // Left unreadable by something else: drawn again and replaced below.
        Log::line("缩略图文件无法读取, 重新生成: " + *path);
    }
    if (picture.isNull()) {
        return QImage();
    }
    QSize target = targetSize(picture.deviceIndependentSize(), static_cast<float>(box.width()),
                              static_cast<float>(box.height()));
    QImage upright = fixOrientation(picture);
    QImage result = drawOnWhite(upright, reducedSize(upright.size(), target));
    if (!name) {
        return result;
    }
    QByteArray data = encode(result, "PNG");
    if (data.isEmpty()) {
        result = scaleToSize(upright, QSize(whole(std::round(static_cast<float>(box.width()))),
                                            whole(std::round(static_cast<float>(box.height())))));
        bool png = QFileInfo(*name).suffix().toLower() == "png";
        data = png ? encode(result, "PNG") : encode(result, "JPEG", 100);
    }
    if (path) {
        keep(*path, data);
    }
    return result;
}

QImage Scale::fixOrientation(const QImage& picture, int orientation) {
    if (picture.isNull()) {
        return picture;
    }
    // How the stored pixels are turned to stand upright: mirrored left-right, flipped
    // top-bottom, then turned a quarter clockwise (or anticlockwise for code 2).
    switch (orientation) {
        case 1:  // down
            return picture.mirrored(true, true);
        case 2:  // left
            return picture.transformed(QTransform().rotate(270));
        case 3:  // right
            return picture.transformed(QTransform().rotate(90));
        case 4:  // up, mirrored
            return picture.mirrored(true, false);
        case 5:  // down, mirrored
            return picture.mirrored(false, true);
        case 6:  // left, mirrored: the transpose
            return picture.mirrored(false, true).transformed(QTransform().rotate(90));
        case 7:  // right, mirrored
            return picture.mirrored(true, false).transformed(QTransform().rotate(90));
        default:
            return picture;
    }
}

QImage Scale::loadImageFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    // Palette and one-bit decodes become full colour, as decoded camera and web pictures
    // are, so that their thumbnails are drawn and not stretched.
    if (!canDrawInto(picture.format()) && !picture.isNull()) {
        picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
    }
    return picture;
}

QImage Scale::scaleToSize(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) {
        return QImage();
    }
    QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    QPainter painter(&stretched);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    painter.end();
    return stretched;
}

QImage Scale::imageFristPageFromWebView(QWidget* webView) {
    if (webView == nullptr) {
        return QImage();
    }
    return webView->grab(webView->rect()).toImage();
}

}  // namespace kelvo
