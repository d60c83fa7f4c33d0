#include "ui/main/HistoryTile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include "files/FileType.h"
#include "files/LocalStore.h"
#include "ui/kit/Button.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/Images.h"
#include "ui/kit/Label.h"
#include "ui/kit/RotatedButton.h"
#include "ui/kit/View.h"

namespace kelvo {

namespace {

bool isFile(const std::optional<std::string>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// The picture at its own size (shrunk to fit) in the middle of a clear tile-sized picture.
QPixmap centred(const QImage& picture) {
    QPixmap tile(HistoryTile::kPreviewBox);
    tile.fill(Qt::transparent);
    if (picture.isNull()) {
        return tile;
    }
    QSize size = HistoryTile::fittedSize(picture.size());
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((tile.width() - size.width()) / 2, (tile.height() - size.height()) / 2), size),
        picture);
    return tile;
}

void showPicture(Button* tile, const std::string& name, const QImage& picture) {
    if (FileType::isMoviesFile(name)) {
        // the frame fills the tile; the play button stands at its own size over it
        QPixmap background(HistoryTile::kPreviewBox);
        background.fill(Qt::white);
        if (!picture.isNull()) {
            background = QPixmap::fromImage(picture.scaled(
                HistoryTile::kPreviewBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        tile->setBackgroundImage(background);
        tile->setImage(QString(HistoryTile::kPlayPicture));
        return;
    }
    if (!picture.isNull()) {
        tile->setImage(centred(picture));
    }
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

QImage HistoryTile::readPreview(const LocalStore& store, const std::string& name) {
    auto path = store.largePreview(name);
    if (!isFile(path)) {
        return {};
    }
    QImageReader reader(QString::fromStdString(*path));
    QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPreviewSide || size.height() > kMaxPreviewSide) {
        return {};
    }
    return reader.read();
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
        QImage picture = readPreview(store, name);
        // an album photo's kind is that of the name it reads as (42.JPG)
        const std::string kind = displayName(name).toStdString();
        image = FileType::isImageFile(kind) && !picture.isNull();
        if (image) {
            size = fittedSize(picture.size());
        }
        showPicture(made.tile, kind, picture);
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
