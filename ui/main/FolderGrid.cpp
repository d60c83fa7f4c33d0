/*
 * Lays out the records of a folder as a grid of tiles in a ScrollView, making widgets only for the
 * rows in view plus a margin. draw records the list and columns, decides whether the last draw's
 * tiles can be reused, and calls showTilesInView, which a GeometryWatch calls again on scrolling
 * and resizing. Tiles move between shown_ (index to tile) and the free pool kept_; each tile's
 * button carries its record as a JSON property, so taps and long presses read the record the tile
 * shows now. Thumbnails are fetched and decoded asynchronously and applied only if the generation
 * counter and the button's ticket still match.
 */
#include "ui/main/FolderGrid.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "files/FileInfo.h"
#include "files/FileType.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/gestures/LongPressRecognizer.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/pictures/PictureDecoder.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/GeometryWatch.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {

constexpr int kEmptyFontSize = 24;
constexpr int kNameFontSize = 15;
constexpr const char* kTicketProperty = "kelvoThumbnailTicket";
// The name of the object that tells the grid of its area's scrolling, so emptyArea finds it.
constexpr const char* kWatchName = "folderGridWatch";

// The error_code overload keeps a missing or unreadable path from throwing; an absent optional is
// simply false.
bool isRegularFile(const std::optional<std::string>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error);
}

// The button stretches its picture over its frame; an icon keeps its own size, centred.
QPixmap centred(const QPixmap& picture) {
    // Smaller pictures keep their size, centred; a larger dimension is capped at the frame's, and
    // drawPixmap scales the picture into that place.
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
    // An empty name marks the button as showing a thumbnail rather than a named icon.
    button->setProperty(FolderGrid::kPictureProperty, name);
}

}  // namespace

FolderGrid::FolderGrid() : FolderGrid(ThumbnailFetch::shared()) {}

FolderGrid::FolderGrid(ThumbnailFetch& thumbnails) : thumbnails_(thumbnails) {}

FolderGrid::~FolderGrid() {
    stopWatching();
}

void FolderGrid::stopWatching() {
    // The watch is stopped and detached before its deferred deletion, so it reacts to no events
    // while it waits to be deleted.
    if (auto* watch = static_cast<GeometryWatch*>(watch_.data())) {
        watch->stop();
        watch->setParent(nullptr);
        watch->deleteLater();
    }
    watch_ = nullptr;
}

FolderGrid::Columns FolderGrid::columns(bool landscape) {
    Columns result = landscape ? Columns{10, 6, 0} : Columns{14, 4, 0};
    // The step follows from linecount alone: 165 for six per row, 185 otherwise.
    result.step = result.linecount == 6 ? 165 : 185;
    return result;
}

int FolderGrid::contentHeight(int count, int linecount) {
    int rows = count / linecount;
    // Whole rows are counted and one tile height is taken off when the count fills its last row
    // exactly, plus 180: with linecount 6, 13 records give 2 tile heights + 180 and 12 give 1 tile
    // height + 180.
    return rows * kTileHeight - (count % linecount == 0 ? kTileHeight : 0) + 180;
}

std::vector<QPoint> FolderGrid::tileOrigins(int count, const Columns& columns) {
    std::vector<QPoint> origins;
    int x = columns.defaultX;
    int y = kTop;
    for (int i = 0; i < count; ++i) {
        origins.emplace_back(x, y);
        x += columns.step;
        // x wraps once it reaches linecount × step − 20; e.g. with defaultX 10, step 165 and
        // linecount 6 the end is 970, so x runs 10, 175, …, 835 and the seventh tile starts the
        // next row.
        if (x >= columns.linecount * columns.step - 20) {
            y += kTileHeight;
            x = columns.defaultX;
        }
    }
    return origins;
}

int FolderGrid::tilesPerRow(const Columns& columns) {
    // the placing rule run along one row: where x first reaches the end of the row
    const int end = columns.linecount * columns.step - 20;
    // A non-positive step never advances x, so the row holds one tile if the first step already
    // reaches the end and otherwise never wraps.
    if (columns.step <= 0) {
        return columns.defaultX + columns.step >= end ? 1 : std::numeric_limits<int>::max();
    }
    int count = 1;
    for (int x = columns.defaultX + columns.step; x < end; x += columns.step) {
        ++count;
    }
    return count;
}

QPoint FolderGrid::tileOrigin(int index, const Columns& columns) {
    int perRow = tilesPerRow(columns);
    // Gives the same position as tileOrigins for one index without walking all tiles before it,
    // which lets showTilesInView place any visible index directly.
    return {columns.defaultX + index % perRow * columns.step, kTop + index / perRow * kTileHeight};
}

QRect FolderGrid::emptyLabelFrame(int currentWidth) {
    // Any width other than 1024 gets the portrait frame.
    return currentWidth == 1024 ? QRect(0, 308, 1024, 44) : QRect(0, 435, 768, 44);
}

void FolderGrid::emptyArea(ScrollView* area) {
    // a grid that drew here makes no more tiles here
    for (QObject* child :
         area->contentView()->findChildren<QObject*>(kWatchName, Qt::FindDirectChildrenOnly)) {
        // Watchers are QObjects, not widgets, so they need their own pass; the name filter leaves
        // other objects alone.
        if (auto* watch = dynamic_cast<GeometryWatch*>(child)) {
            watch->stop();
            watch->setParent(nullptr);
            watch->deleteLater();
        }
    }
    for (QWidget* child : area->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Children are hidden and detached at once and deleted later, so they vanish now even if
        // an event for them is still being handled.
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // Resetting the content size to the visible size leaves nothing to scroll until a new draw
    // sets its height.
    area->setContentSize(area->size());
}

void FolderGrid::addEmptyLabel(ScrollView* area, int currentWidth, const QString& title) {
    // No empty-folder label is shown under the root title.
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

void FolderGrid::draw(ScrollView* area, const SortedRecords& list, int orientation,
                      int currentWidth, const QString& title, ParentInfo& parentInfo) {
    // Bumping the generation makes every thumbnail still on its way for an earlier draw be
    // dropped.
    ++*generation_;
    stopWatching();
    if (!keepTiles(area)) {
        // the tiles of the last draw are the area's children, which emptyArea takes away
        emptyArea(area);
        shown_.clear();
        kept_.clear();
    }
    columns_ = columns(ViewController::isLandscape(orientation));
    int count = static_cast<int>(list.size());
    area->setContentSize(QSize(area->width(), contentHeight(count, columns_.linecount)));

    // the same records in another order (a sort, a turn) were entered by the draw before
    if (!list.sameRecords(list_) || &parentInfo != entered_) {
        enterFolders(list.records(), parentInfo);
        entered_ = &parentInfo;
    }
    list_ = list;
    area_ = area;
    showTilesInView();
    // tiles of the last draw that no entry took
    for (const Tile& tile : kept_) {
        if (tile.view) {
            tile.view->hide();
        }
    }
    if (list.empty()) {
        addEmptyLabel(area, currentWidth, title);
        return;
    }
    // An empty list sets up no watcher, since there are no tiles to lay out on scrolling.
    watch(area);
}

bool FolderGrid::keepTiles(ScrollView* area) {
    QWidget* content = area->contentView();
    // Tiles are kept only for the same area; a different area gets a fresh draw.
    if (area_ != area) {
        return false;
    }
    auto ours = [content](const Tile& tile) {
        return tile.view && tile.view->parentWidget() == content;
    };
    // another presentation drew here since (the list, another section): it took the tiles
    for (const auto& [index, tile] : shown_) {
        // If any shown tile is no longer a child of this content view, the tiles are considered
        // gone and the caller empties the area.
        if (!ours(tile)) {
            return false;
        }
    }
    // the same area drawn again (a sort, a turn, a change of the folder): the tiles are
    // given the new records in place, which costs no widgets; what else is there (the
    // empty folder's label) goes
    std::set<QWidget*> tiles;
    for (auto& [index, tile] : shown_) {
        tiles.insert(tile.view);
        // Every shown tile joins the pool, and the redraw takes tiles from it for the new records.
        kept_.push_back(tile);
    }
    shown_.clear();
    // Pooled tiles deleted or moved elsewhere are dropped from the pool so they are never reused.
    std::erase_if(kept_, [&](const Tile& tile) { return !ours(tile); });
    for (const Tile& tile : kept_) {
        tiles.insert(tile.view);
    }
    for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Everything in the content view that is not a tile is removed, such as an earlier empty
        // label.
        if (!tiles.count(child)) {
            child->hide();
            child->setParent(nullptr);
            child->deleteLater();
        }
    }
    // the drawing starts at the top, as in an emptied area
    area->setContentSize(area->size());
    return true;
}

void FolderGrid::enterFolders(const std::vector<Json>& records, ParentInfo& parentInfo) {
    for (const Json& record : records) {
        if (isFolder(record)) {
            // Keyed by the folder's full path, which getParentFileInfo later looks up to title the
            // back button without a request.
            parentInfo[folderKey(record)] = record;
        }
    }
}

void FolderGrid::watch(ScrollView* area) {
    auto* watch = new GeometryWatch([this, area] {
        // whoever empties the area to draw something else there (another section) takes
        // the grid's tiles away: the grid then makes no more tiles there
        bool stillOurs = false;
        // The grid counts as still drawn only if at least one shown tile is a visible child of
        // this area's content view.
        for (const auto& [index, tile] : shown_) {
            stillOurs =
                stillOurs || (tile.view && tile.view->parentWidget() == area->contentView() &&
                              !tile.view->isHidden());
        }
        if (area_ == area && stillOurs) {
            showTilesInView();
        }
    });
    // The name lets emptyArea find and stop this watcher even when another owner empties the area.
    watch->setObjectName(kWatchName);
    watch->setParent(area->contentView());
    // Filters on both the content view and the area, so both content movement (scrolling) and area
    // resizes trigger a relayout.
    area->contentView()->installEventFilter(watch);
    area->installEventFilter(watch);
    watch_ = watch;
}

std::vector<int> FolderGrid::shownIndexes() const {
    std::vector<int> indexes;
    for (const auto& [index, tile] : shown_) {
        if (tile.view) {
            indexes.push_back(index);
        }
    }
    return indexes;
}

QWidget* FolderGrid::tileAt(int index) const {
    auto found = shown_.find(index);
    return found != shown_.end() ? found->second.view.data() : nullptr;
}

void FolderGrid::showTilesInView() {
    // laying_ stops re-entry: setting frames and showing tiles can raise geometry events that call
    // back here.
    if (laying_ || !area_ || list_.empty()) {
        return;
    }
    laying_ = true;
    const int count = static_cast<int>(list_.size());
    const int perRow = tilesPerRow(columns_);
    // lastRow bounds both row numbers, e.g. 13 records at 6 per row give rows 0 to 2.
    const int lastRow = (count - 1) / perRow;
    const int margin = kMarginRows * kTileHeight;
    const int top = area_->contentOffset().y();
    const int bottom = top + std::max(0, area_->height());
    // a tile's button reaches above its frame, which the margin covers
    const int firstRow = std::min(lastRow, std::max(0, top - margin - kTop) / kTileHeight);
    const int endRow = std::min(lastRow, std::max(0, bottom + margin - kTop) / kTileHeight);
    const int first = firstRow * perRow;
    // The last row may be partial, so last is capped at count − 1.
    const int last = std::min(count - 1, endRow * perRow + perRow - 1);

    for (auto it = shown_.begin(); it != shown_.end();) {
        // Tiles whose widget has been deleted are just forgotten.
        if (!it->second.view) {
            it = shown_.erase(it);
        } else if (it->first < first || it->first > last) {
            it->second.view->hide();
            // Tiles leaving the visible range are hidden and pooled, not deleted, so scrolling
            // back reuses them.
            kept_.push_back(it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    LocalStore store = LocalStore::current();
    for (int index = first; index <= last; ++index) {
        if (shown_.count(index)) {
            continue;
        }
        Tile tile;
        // Pooled entries may hold deleted widgets; they are skipped until a live one is found or
        // the pool is empty.
        while (!kept_.empty() && !tile.view) {
            tile = kept_.back();
            kept_.pop_back();
        }
        if (!tile.view) {
            tile = makeTile(area_->contentView());
        }
        View::setFrame(tile.view,
                       QRect(tileOrigin(index, columns_), QSize(kTileWidth, kTileHeight)));
        showRecord(tile, index, store);
        tile.view->show();
        shown_[index] = tile;
    }
    laying_ = false;
}

FolderGrid::Tile FolderGrid::makeTile(QWidget* content) {
    Tile tile;
    tile.view = new QWidget();
    auto* button = new Button(tile.view);
    View::setFrame(button, kButtonFrame);
    // the tile's record is the one its button carries now: tiles are reused
    button->addAction([this, button] {
        if (tap_) {
            tap_(recordOf(button));
        }
    });
    auto* press = new LongPressRecognizer(button, [this](LongPressRecognizer& recognizer) {
        if (longPress_ && recognizer.view()) {
            longPress_(recordOf(recognizer.view()), recognizer.view());
        }
    });
    press->setMinimumPressDuration(kLongPressSeconds);
    // No movement is allowed, so any drag during the press cancels the long press.
    press->setAllowableMovement(0);

    auto* label = new Label(QString(), tile.view);
    View::setFrame(label, kNameFrame);
    label->setFontSize(kNameFontSize);
    label->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);

    auto* pin = new ImageView(tile.view);
    View::setFrame(pin, kMarkerFrame);
    // The marker starts hidden; showRecord shows it only when the record has a marker picture.
    pin->hide();

    tile.button = button;
    tile.name = label;
    tile.marker = pin;
    View::addSubview(content, tile.view);
    return tile;
}

void FolderGrid::showRecord(Tile& tile, int index, const LocalStore& store) {
    const Json& record = list_[static_cast<std::size_t>(index)];
    const std::string name = text(record, "name");
    const bool folder = isFolder(record);

    // The record is carried as JSON text; recordOf parses it back for taps and long presses.
    tile.button->setProperty(kRecordProperty, QString::fromStdString(record.dump()));
    QString icon = QString::fromStdString(folder ? IStyle::forlder() : IStyle::icon(name));
    // The type icon is set first and stays if no thumbnail comes or the record is not an image.
    tile.button->setImage(iconPicture(icon));
    tile.button->setProperty(kPictureProperty, icon);
    // A fresh ticket per showing lets fetchThumbnail see whether the button still shows this
    // record when the picture arrives.
    tile.button->setProperty(kTicketProperty, QVariant::fromValue<qulonglong>(++tickets_));
    if (!folder && FileType::isImageFile(name)) {
        fetchThumbnail(tile.button, record);
    }
    tile.name->setText(QString::fromStdString(name));
    // a screen reader hears the name and the kind of the entry
    tile.button->setAccessibleName(QString::fromStdString(name));
    tile.button->setAccessibleDescription(kindText(record));

    // Folders never get a marker.
    QString marker = folder ? QString() : markerPicture(store, record);
    if (marker.isEmpty()) {
        // An empty marker picture also clears the image left by the tile's previous record.
        tile.marker->setImage(QPixmap());
    } else {
        tile.marker->setImage(marker);
    }
    tile.marker->setVisible(!marker.isEmpty());
}

const QPixmap& FolderGrid::iconPicture(const QString& name) {
    auto found = icons_.find(name);
    if (found == icons_.end()) {
        // Icons are loaded and centred once per name and then served from the cache; the returned
        // reference stays valid while the map keeps its entry.
        found = icons_.emplace(name, centred(Images::loadImage(name))).first;
    }
    return found->second;
}

void FolderGrid::fetchThumbnail(Button* shown, const Json& record) {
    QPointer<Button> button(shown);
    // the tile may have been drawn away while the picture came or was decoded, and be still
    // alive, or show another record by now
    auto current = [button, generation = generation_, drawn = *generation_, ticket = tickets_] {
        return button && *generation == drawn &&
               button->property(kTicketProperty).toULongLong() == ticket;
    };
    thumbnails_.fetch(record, [current, button](const std::string& bytes) {
        // The check runs before decoding too, so bytes for a tile already drawn away are not
        // decoded.
        if (!current()) {
            return;
        }
        decodeThumbnail(bytes, [current, button](const QPixmap& picture) {
            if (current() && !picture.isNull()) {
                showPicture(button, picture, QString());
            }
        });
    });
}

QString FolderGrid::kindText(const Json& record) {
    const std::string name = text(record, "name");
    if (isFolder(record)) {
        return "文件夹";
    }
    if (FileType::isImageFile(name)) {
        return "图片";
    }
    if (FileType::isMoviesFile(name)) {
        return "音频或视频";
    }
    if (FileType::isDocFile(name)) {
        return "文档";
    }
    return "文件";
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
    // A complete download takes precedence over a partial one when both exist.
    if (isRegularFile(store.completeFile(name))) {
        return kCompleteMarker;
    }
    if (isRegularFile(store.partialFile(name))) {
        return kPartialMarker;
    }
    return {};
}

void FolderGrid::decodeThumbnail(std::string bytes, std::function<void(const QPixmap&)> done) {
    PictureDecoder::decodeAsync(
        std::move(bytes), kMaxThumbnailSide, [done = std::move(done)](const QImage& picture) {
            // pixmaps belong to the main thread: made here, not there
            done(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture, Qt::NoOpaqueDetection));
        });
}

Json FolderGrid::recordOf(const QWidget* button) {
    QVariant carried = button ? button->property(kRecordProperty) : QVariant();
    if (!carried.isValid()) {
        return nullptr;
    }
    // Parsing without exceptions returns a discarded value for malformed text instead of throwing;
    // a missing property gives null.
    return Json::parse(carried.toString().toStdString(), nullptr, false);
}

}  // namespace kelvo
