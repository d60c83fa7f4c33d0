#include "ui/main/HistoryTile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include "files/FileType.h"
#include "files/LocalStore.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/PictureDecoder.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/RotatedButton.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

bool isFile(const std::optional<std::string>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// What the tile shows of its preview, made on a picture worker: a movie's frame stretched
// over the tile, for it stands behind the play button; anything else's picture at its own
// size (shrunk to fit) in the middle of a clear tile-sized picture.
QImage tilePicture(const QImage& picture, bool movie) {
    if (movie) {
        return picture.scaled(HistoryTile::kPreviewBox, Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    }
    QImage tile(HistoryTile::kPreviewBox, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QSize size = HistoryTile::fittedSize(picture.size());
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((tile.width() - size.width()) / 2, (tile.height() - size.height()) / 2), size),
        picture);
    painter.end();
    return tile;
}

// A movie's tile is white behind the play button until its frame comes.
void showPlainTile(Button* tile, bool movie) {
    if (!movie) {
        return;
    }
    QPixmap background(HistoryTile::kPreviewBox);
    background.fill(Qt::white);
    tile->setBackgroundImage(background);
    tile->setImage(QString(HistoryTile::kPlayPicture));
}

void showTilePicture(Button* tile, bool movie, const QPixmap& picture) {
    if (movie) {
        tile->setBackgroundImage(picture);
    } else {
        tile->setImage(picture);
    }
}

// The tile pictures made lately, by file, time and size: a redraw after a delete or a turn
// shows them at once instead of decoding them again.
QCache<QString, QPixmap>& madePictures() {
    static QCache<QString, QPixmap> pictures(HistoryTile::kDecodedBytes);
    return pictures;
}

QString pictureKey(const QString& path, bool movie) {
    QFileInfo file(path);
    return path + QLatin1Char('|') + QString::number(file.lastModified().toMSecsSinceEpoch()) +
           QLatin1Char('|') + QString::number(file.size()) +
           (movie ? QStringLiteral("|movie") : "");
}

// Shows the preview at `path` on the tile: from the pictures made lately when it is there,
// else once a picture worker has decoded and placed it. The tile may be gone by then.
void showPreview(Button* shown, bool movie, const QString& path) {
    const QString key = pictureKey(path, movie);
    if (const QPixmap* made = madePictures().object(key)) {
        showTilePicture(shown, movie, *made);
        return;
    }
    QPointer<Button> tile(shown);
    PictureDecoder::decodeFileAsync(
        path, HistoryTile::kMaxPreviewSide,
        [movie](const QImage& picture) { return tilePicture(picture, movie); },
        [tile, movie, key](const QImage& picture) {
            if (picture.isNull()) {
                return;
            }
            const auto cost = static_cast<qsizetype>(picture.sizeInBytes());
            // taken as it is: looking for a clear pixel in a picture that has none, and then
            // converting it, would take longer than everything else done here together
            auto* pixmap = new QPixmap(QPixmap::fromImage(picture, Qt::NoOpaqueDetection));
            if (tile) {
                showTilePicture(tile, movie, *pixmap);
            }
            madePictures().insert(key, pixmap, cost);
        });
}

// Parts laid on the tile only show: the tap belongs to the tile.
template <typename Part>
Part* shown(Part* part) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    return part;
}

}  // namespace

std::string HistoryTile::entryName(const Json& entry) {
    std::string name = entry.is_object() ? entry.value("name", std::string()) : std::string();
    if (name.starts_with(kPreviewPrefix)) {
        name.erase(0, std::string_view(kPreviewPrefix).size());
    }
    return name;
}

QString HistoryTile::displayName(const std::string& name) {
    QString text = QString::fromStdString(name);
    if (!text.startsWith("assets-library:") && !text.startsWith("asset.")) {
        return text;
    }
    int id = text.indexOf("id=");
    if (id < 0) {
        return text;
    }
    return text.mid(id + 3).replace("&ext=", ".");
}

std::optional<QString> HistoryTile::previewFile(const LocalStore& store, const std::string& name) {
    auto path = store.largePreview(name);
    if (!isFile(path)) {
        return std::nullopt;
    }
    return QString::fromStdString(*path);
}

QSize HistoryTile::previewSize(const QString& file) {
    QSize size = PictureDecoder::storedSize(file);
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxPreviewSide ||
        size.height() > kMaxPreviewSide) {
        return {};
    }
    return size;
}

QSize HistoryTile::fittedSize(QSize picture) {
    if (picture.width() <= kPreviewBox.width() && picture.height() <= kPreviewBox.height()) {
        return picture;
    }
    return picture.scaled(kPreviewBox, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QRect HistoryTile::stripFrame(bool image, QSize size) {
    if (!image) {
        return {0, kPreviewBox.height() - kStripHeight, kPreviewBox.width(), kStripHeight};
    }
    return {(kPreviewBox.width() - size.width()) / 2,
            size.height() - kStripHeight + (kPreviewBox.height() - size.height()) / 2,
            size.width() - 1, kStripHeight};
}

QRect HistoryTile::labelFrame(bool image, QSize size) {
    const int y = size.height() - kStripHeight + (kPreviewBox.height() - size.height()) / 2;
    if (!image) {
        return {0, y, kLabelWidth, kStripHeight};
    }
    // white text past a narrow picture's edge would stand on the white tile, unread: the
    // name keeps the plain tile's right margin inside the picture
    const int margin = kPreviewBox.width() - kLabelWidth;
    return {(kPreviewBox.width() - size.width()) / 2, y, std::max(0, size.width() - margin),
            kStripHeight};
}

QRect HistoryTile::deleteFrame(bool image, QSize size) {
    if (!image) {
        return {18, 1, kDeleteSide, kDeleteSide};
    }
    return {(264 - size.width()) / 2 + 18, (kPreviewBox.height() - size.height()) / 2 + 1,
            kDeleteSide, kDeleteSide};
}

HistoryTile::Cell HistoryTile::make(QWidget* parent, QPoint origin, const Json& entry,
                                    const LocalStore& store, double alpha) {
    const std::string name = entryName(entry);
    Cell made;
    made.cell = new QWidget(parent);
    View::setFrame(made.cell, QRect(origin, kCellSize));
    View::setRecord(made.cell, entry);

    made.tile = new Button(made.cell);
    View::setFrame(made.tile, kTileFrame);
    made.tile->setFill(Qt::white, kCornerRadius);
    made.tile->setCornerRadius(kCornerRadius);
    View::setRecord(made.tile, entry);

    QSize size = kDefaultSize;
    bool image = false;
    made.partial = isFile(store.partialFile(name));
    if (!made.partial) {
        // an album photo's kind is that of the name it reads as (42.JPG)
        const std::string kind = displayName(name).toStdString();
        // the tile is laid out by the size the preview's header claims; its pixels come later
        std::optional<QString> file = previewFile(store, name);
        const QSize stored = file ? previewSize(*file) : QSize();
        image = FileType::isImageFile(kind) && stored.isValid();
        if (image) {
            size = fittedSize(stored);
        }
        const bool movie = FileType::isMoviesFile(kind);
        showPlainTile(made.tile, movie);
        if (stored.isValid()) {
            showPreview(made.tile, movie, *file);
        }
        auto* strip = shown(new ImageView(made.tile));
        strip->setImage(QString(kStripPicture));
        View::setFrame(strip, stripFrame(image, size));
        auto* label = shown(new Label(displayName(name), made.tile));
        label->setFontSize(kFontSize);
        label->setTextColor(Qt::white);
        // the device window's style sheet reaches the tile's children and would paint
        // the text with the window's colour instead of the palette's
        label->setStyleSheet("color: white;");
        label->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        View::setFrame(label, labelFrame(image, size));
    }

    made.remove = new RotatedButton(made.cell);
    made.remove->setImage(QString(kDeletePicture));
    View::setFrame(made.remove, deleteFrame(image, size));
    View::setRecord(made.remove, name);
    View::setAlpha(made.remove, alpha);
    return made;
}

}  // namespace kelvo
