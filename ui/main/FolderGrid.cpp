#include "ui/main/FolderGrid.h"

#include <filesystem>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include "files/FileInfo.h"
#include "files/FileType.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/Button.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/Images.h"
#include "ui/kit/Label.h"
#include "ui/kit/LongPressRecognizer.h"
#include "ui/kit/ScrollView.h"
#include "ui/kit/View.h"
#include "ui/kit/ViewController.h"

namespace kelvo {

namespace {

constexpr int kEmptyFontSize = 24;
constexpr int kNameFontSize = 15;

bool isRegularFile(const std::optional<std::string>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// The button stretches its picture over its frame; an icon keeps its own size, centred.
QPixmap centred(const QPixmap& picture) {
    QPixmap tile(FolderGrid::kButtonFrame.size());
    tile.fill(Qt::transparent);
    if (!picture.isNull()) {
        QPainter painter(&tile);
        QSize size = picture.size().boundedTo(tile.size());
        QRect place(QPoint(0, 0), size);
        place.moveCenter(tile.rect().center());
        painter.drawPixmap(place, picture);
    }
    return tile;
}

void showPicture(Button* button, const QPixmap& picture, const QString& name) {
    button->setImage(centred(picture));
    button->setProperty(FolderGrid::kPictureProperty, name);
}

}  // namespace

FolderGrid::FolderGrid() : FolderGrid(ThumbnailFetch::shared()) {}

FolderGrid::FolderGrid(ThumbnailFetch& thumbnails) : thumbnails_(thumbnails) {}

FolderGrid::Columns FolderGrid::columns(bool landscape) {
    Columns result = landscape ? Columns{10, 6, 0} : Columns{14, 4, 0};
    result.step = result.linecount == 6 ? 165 : 185;
    return result;
}

int FolderGrid::contentHeight(int count, int linecount) {
    int rows = count / linecount;
    return rows * kTileHeight - (count % linecount == 0 ? kTileHeight : 0) + 180;
}

std::vector<QPoint> FolderGrid::tileOrigins(int count, const Columns& columns) {
    std::vector<QPoint> origins;
    int x = columns.defaultX;
    int y = kTop;
    for (int i = 0; i < count; ++i) {
        origins.emplace_back(x, y);
        x += columns.step;
        if (x >= columns.linecount * columns.step - 20) {
            y += kTileHeight;
            x = columns.defaultX;
        }
    }
    return origins;
}

QRect FolderGrid::emptyLabelFrame(int currentWidth) {
    return currentWidth == 1024 ? QRect(0, 308, 1024, 44) : QRect(0, 435, 768, 44);
}

void FolderGrid::emptyArea(ScrollView* area) {
    for (QWidget* child : area->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    area->setContentSize(area->size());
}

void FolderGrid::addEmptyLabel(ScrollView* area, int currentWidth, const QString& title) {
    if (title == kRootTitle) {
        return;
    }
    auto* label = new Label(kEmptyText);
    label->setFontSize(kEmptyFontSize, true);
    label->setTextColor(Qt::gray);
    label->setTextAlignment(Qt::AlignCenter);
    View::setFrame(label, emptyLabelFrame(currentWidth));
    View::addSubview(area->contentView(), label);
}

void FolderGrid::draw(ScrollView* area, const std::vector<Json>& list, int orientation,
                      int currentWidth, const QString& title, ParentInfo& parentInfo) {
    ++*generation_;
    emptyArea(area);
    columns_ = columns(ViewController::isLandscape(orientation));
    int count = static_cast<int>(list.size());
    area->setContentSize(QSize(area->width(), contentHeight(count, columns_.linecount)));

    LocalStore store = LocalStore::current();
    std::vector<QPoint> origins = tileOrigins(count, columns_);
    for (int i = 0; i < count; ++i) {
        const Json& record = list[i];
        if (isFolder(record)) {
            parentInfo[folderKey(record)] = record;
        }
        makeTile(area->contentView(), origins[i], record, store);
    }
    if (list.empty()) {
        addEmptyLabel(area, currentWidth, title);
    }
}

QWidget* FolderGrid::makeTile(QWidget* content, const QPoint& origin, const Json& record,
                              const LocalStore& store) {
    auto* tile = new QWidget();
    View::setFrame(tile, QRect(origin, QSize(kTileWidth, kTileHeight)));
    const std::string name = text(record, "name");
    const bool folder = isFolder(record);

    auto* button = new Button(tile);
    View::setFrame(button, kButtonFrame);
    button->setProperty(kRecordProperty, QString::fromStdString(record.dump()));
    QString icon = QString::fromStdString(folder ? IStyle::forlder() : IStyle::icon(name));
    showPicture(button, Images::loadImage(icon), icon);
    button->addAction([this, record] {
        if (tap_) {
            tap_(record);
        }
    });
    auto* press = new LongPressRecognizer(button, [this, record](LongPressRecognizer& recognizer) {
        if (longPress_ && recognizer.view()) {
            longPress_(record, recognizer.view());
        }
    });
    press->setMinimumPressDuration(kLongPressSeconds);
    press->setAllowableMovement(0);
    if (!folder && FileType::isImageFile(name)) {
        fetchThumbnail(button, record);
    }

    auto* label = new Label(QString::fromStdString(name), tile);
    View::setFrame(label, kNameFrame);
    label->setFontSize(kNameFontSize);
    label->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);

    QString marker = folder ? QString() : markerPicture(store, record);
    if (!marker.isEmpty()) {
        auto* pin = new ImageView(tile);
        View::setFrame(pin, kMarkerFrame);
        pin->setImage(marker);
    }
    View::addSubview(content, tile);
    return tile;
}

void FolderGrid::fetchThumbnail(QWidget* widget, const Json& record) {
    QPointer<Button> button(static_cast<Button*>(widget));
    thumbnails_.fetch(
        record, [button, generation = generation_, drawn = *generation_](const std::string& bytes) {
            // the tile may have been drawn away while the picture came, and be still alive
            if (!button || *generation != drawn) {
                return;
            }
            QPixmap picture = thumbnailPixmap(bytes);
            if (!picture.isNull()) {
                showPicture(button, picture, QString());
            }
        });
}

bool FolderGrid::isFolder(const Json& record) {
    return text(record, "type") == "Directory";
}

std::string FolderGrid::text(const Json& record, const char* key) {
    if (!record.is_object()) {
        return {};
    }
    auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string FolderGrid::folderKey(const Json& record) {
    return FileInfo::fullPath(text(record, "parent"), text(record, "name"));
}

QString FolderGrid::markerPicture(const LocalStore& store, const Json& record) {
    const std::string name = text(record, "name");
    if (isRegularFile(store.completeFile(name))) {
        return kCompleteMarker;
    }
    if (isRegularFile(store.partialFile(name))) {
        return kPartialMarker;
    }
    return {};
}

QPixmap FolderGrid::thumbnailPixmap(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide) {
        return {};
    }
    QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

Json FolderGrid::recordOf(const QWidget* button) {
    QVariant carried = button ? button->property(kRecordProperty) : QVariant();
    if (!carried.isValid()) {
        return nullptr;
    }
    return Json::parse(carried.toString().toStdString(), nullptr, false);
}

}  // namespace kelvo
