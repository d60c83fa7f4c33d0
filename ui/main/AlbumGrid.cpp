/*
 * Draws a scrolling photo grid in which only the rows near the view have cells. draw stores the
 * photos with an address-to-index map, sizes the content through FolderGrid and installs a
 * GeometryWatch whose reports call showCellsInView. That method hides cells that leave the visible
 * rows plus margin, parks them in kept_ for reuse, and makes new cells only when none is parked.
 * showPhoto rewrites every part of a cell from the photo, the picked hook and the upload progress,
 * so refresh and refreshAll simply run it again. Thumbnails are read on the PictureWorkers pool,
 * posted back to the main run loop and kept in a least-recently-shown cache. alive_ and the
 * per-request wanted flags stop late results from touching a destroyed grid or reading pictures no
 * longer needed.
 */
#include "ui/main/AlbumGrid.h"

#include <algorithm>
#include <atomic>

#include <QEvent>
#include <QProgressBar>
#include <QThreadPool>

#include "app/RunLoop.h"
#include "ui/kit/gestures/LongPressRecognizer.h"
#include "ui/kit/pictures/PhotoThumbnail.h"
#include "ui/kit/pictures/PictureWorkers.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/GeometryWatch.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

// The thumbnail is read square with the button's width and cut to the button's height.
constexpr int kThumbnailSide = AlbumGrid::kButtonFrame.width();
constexpr int kMarginRows = 2;

// Empty for a null view or one without the address property.
std::string addressOf(const QWidget* view) {
    return view ? view->property(AlbumGrid::kAddressProperty).toString().toStdString()
                : std::string();
}

// Crops the square thumbnail to the button's shape. Example: a 125x125 square and a 125x94 button
// give y = (125 - 94) / 2 = 15, keeping rows 15 to 108.
QPixmap buttonPicture(const QImage& square) {
    const QRect cut(0, (square.height() - AlbumGrid::kButtonFrame.height()) / 2,
                    AlbumGrid::kButtonFrame.width(), AlbumGrid::kButtonFrame.height());
    return QPixmap::fromImage(square.copy(cut));
}

}  // namespace

AlbumGrid::~AlbumGrid() {
    // The watch's callback captures this, so it is stopped before the grid goes.
    stopWatching();
}

FolderGrid::Columns AlbumGrid::columns(bool landscape) {
    return landscape ? FolderGrid::Columns{10, 6, kStep} : FolderGrid::Columns{54, 4, kStep};
}

void AlbumGrid::draw(ScrollView* area, std::vector<Photo> photos, bool landscape) {
    // Clearing first removes the old watch and calls off pending reads before the new photos are
    // stored.
    clear();
    area_ = area;
    columns_ = columns(landscape);
    photos_ = std::move(photos);
    justBacked_.clear();
    index_.clear();
    for (std::size_t i = 0; i < photos_.size(); ++i) {
        // A duplicate address maps to its last position, since later assignments overwrite earlier
        // ones.
        index_[photos_[i].address] = i;
    }
    const int count = static_cast<int>(photos_.size());
    area->setContentSize(QSize(area->width(), FolderGrid::contentHeight(count, photoCount())));
    showCellsInView();
    watch();
}

void AlbumGrid::clear() {
    stopWatching();
    for (auto& [address, wanted] : wanted_) {
        // A worker that has not begun skips its read. A read already under way still posts its
        // thumbnail, which then goes into the cache.
        wanted->store(false);
    }
    wanted_.clear();
    asked_.clear();
    shown_.clear();
    kept_.clear();
    if (area_) {
        // the cells are the area's children
        FolderGrid::emptyArea(area_);
    }
}

void AlbumGrid::watch() {
    auto* watch = new GeometryWatch([this] { showCellsInView(); });
    // The watch is a child of the content view, so it goes with it. It filters both the content
    // view and the area, so changes to either lead to a relayout.
    watch->setParent(area_->contentView());
    area_->contentView()->installEventFilter(watch);
    area_->installEventFilter(watch);
    watch_ = watch;
}

void AlbumGrid::stopWatching() {
    // watch_ is a QPointer and reads null once the content view has deleted the watch. A live
    // watch is stopped first, so it makes no further calls, and then deleted later.
    if (auto* watch = static_cast<GeometryWatch*>(watch_.data())) {
        watch->stop();
        watch->setParent(nullptr);
        watch->deleteLater();
    }
    watch_ = nullptr;
}

void AlbumGrid::showCellsInView() {
    // laying_ blocks re-entry: moving and showing cells can raise geometry events that come
    // straight back here.
    if (laying_ || !area_ || photos_.empty()) {
        return;
    }
    laying_ = true;
    const int count = static_cast<int>(photos_.size());
    const int perRow = FolderGrid::tilesPerRow(columns_);
    const int lastRow = (count - 1) / perRow;
    const int margin = kMarginRows * kCellHeight;
    const int top = area_->contentOffset().y();
    const int bottom = top + std::max(0, area_->height());
    // Worked example: with perRow 6 and 20 photos, lastRow is 19 / 6 = 3. If top - margin - kTop
    // is 360, firstRow is 360 / 120 = 3, and last is min(19, 3 * 6 + 5) = 19, so first is 18.
    const int firstRow =
        std::min(lastRow, std::max(0, top - margin - FolderGrid::kTop) / kCellHeight);
    const int endRow =
        std::min(lastRow, std::max(0, bottom + margin - FolderGrid::kTop) / kCellHeight);
    const std::size_t first = static_cast<std::size_t>(firstRow * perRow);
    const std::size_t last =
        static_cast<std::size_t>(std::min(count - 1, endRow * perRow + perRow - 1));

    // First pass: drops entries whose widget was deleted elsewhere. Cells outside first..last are
    // hidden, their pending thumbnail read is called off, and they are kept for reuse.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (!it->second.view) {
            it = shown_.erase(it);
        } else if (it->first < first || it->first > last) {
            forget(photos_[it->first].address);
            it->second.view->hide();
            kept_.push_back(it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    // Second pass: fills every index without a cell, taking kept cells (skipping deleted ones)
    // before making new ones.
    for (std::size_t index = first; index <= last; ++index) {
        if (shown_.count(index)) {
            continue;
        }
        Cell cell;
        while (!kept_.empty() && !cell.view) {
            cell = kept_.back();
            kept_.pop_back();
        }
        if (!cell.view) {
            cell = makeCell();
        }
        View::setFrame(cell.view, QRect(FolderGrid::tileOrigin(static_cast<int>(index), columns_),
                                        QSize(kCellWidth, kCellHeight)));
        // showPhoto sets every part of the cell, so a reused cell shows nothing left over from its
        // previous photo.
        showPhoto(cell, photos_[index]);
        cell.view->show();
        shown_[index] = cell;
    }
    laying_ = false;
}

AlbumGrid::Cell AlbumGrid::makeCell() {
    Cell cell;
    cell.view = new QWidget();
    auto* frame = new ImageView(cell.view);
    frame->setImage(QString(kFramePicture));
    View::setFrame(frame, kFrameFrame);

    auto* button = new Button(cell.view);
    View::setFrame(button, kButtonFrame);
    button->setCornerRadius(kCornerRadius);
    // the cell's photo is the one its button carries now: cells are reused
    button->addAction([this, button] {
        // The tap is ignored for backed-up photos and for addresses no longer in the grid.
        const std::string address = addressOf(button);
        auto found = indexOf(address);
        if (tap_ && found && !photos_[*found].backedUp) {
            tap_(address);
        }
    });
    // Unlike the tap, a long press reports any photo, backed up or not, as long as the recognizer
    // still has its view.
    auto* press = new LongPressRecognizer(button, [this](LongPressRecognizer& recognizer) {
        if (longPress_ && recognizer.view()) {
            longPress_(addressOf(recognizer.view()));
        }
    });
    press->setMinimumPressDuration(kLongPressSeconds);
    press->setAllowableMovement(0);

    auto* unreadable = new Label(kUnreadableText, cell.view);
    View::setFrame(unreadable, kButtonFrame);
    unreadable->setTextAlignment(Qt::AlignCenter);
    unreadable->setTextColor(Qt::gray);
    unreadable->hide();

    auto* mark = new ImageView(cell.view);
    auto* progress = new QProgressBar(cell.view);
    View::setTag(progress, kProgressTag);
    progress->setRange(0, 100);
    progress->setTextVisible(false);
    View::setFrame(progress, kProgressFrame);
    progress->hide();

    cell.button = button;
    cell.mark = mark;
    cell.progress = progress;
    cell.unreadable = unreadable;
    // Added to the content view here; showCellsInView places it.
    View::addSubview(area_->contentView(), cell.view);
    return cell;
}

void AlbumGrid::showPhoto(Cell& cell, const Photo& photo) {
    const QString address = QString::fromStdString(photo.address);
    cell.view->setProperty(kAddressProperty, address);
    cell.button->setProperty(kAddressProperty, address);
    // A photo backed up since the last draw gets kJustBackedFrame; draw clears justBacked_, so
    // redrawn photos use kBackedFrame. The tag tells which kind of mark the ImageView carries.
    if (photo.backedUp) {
        cell.mark->setImage(QString(kBackedPicture));
        View::setFrame(cell.mark,
                       justBacked_.count(photo.address) ? kJustBackedFrame : kBackedFrame);
        View::setTag(cell.mark, 0);
        cell.mark->show();
    } else {
        cell.mark->setImage(QString(kSelectPicture));
        View::setFrame(cell.mark, kSelectFrame);
        View::setTag(cell.mark, kSelectTag);
        // The selection mark shows only if a picked hook is set and returns true for this address.
        cell.mark->setVisible(picked_ && picked_(photo.address));
    }
    const bool uploading = progressOf_ && *progressOf_ == photo.address;
    // Rounded to the nearest percent: 0.456 shows as 46.
    cell.progress->setValue(uploading ? static_cast<int>(progress_ * 100 + 0.5) : 0);
    cell.progress->setVisible(uploading);
    showThumbnail(cell, photo);
}

void AlbumGrid::showThumbnail(Cell& cell, const Photo& photo) {
    const bool unreadable = isUnreadable(photo.address);
    const bool noPreview = hasNoPreview(photo.address);
    cell.unreadable->setText(unreadable ? kUnreadableText : kNoPreviewText);
    cell.unreadable->setVisible(unreadable || noPreview);
    // A cache hit moves the address to the most-recently-shown end in constant time, using the
    // iterator stored beside the picture.
    auto kept = thumbnails_.find(photo.address);
    if (kept != thumbnails_.end()) {
        thumbnailOrder_.splice(thumbnailOrder_.end(), thumbnailOrder_, kept->second.second);
        cell.button->setBackgroundImage(kept->second.first);
        return;
    }
    cell.button->setBackgroundImage(QPixmap());
    // No read is started for unreadable or no-preview photos, or while one is already pending. The
    // button stays blank meanwhile.
    if (unreadable || noPreview || asked_.count(photo.address)) {
        return;
    }
    asked_.insert(photo.address);
    // The flag is shared with the worker; forget and clear set it false to call the read off.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    wanted_[photo.address] = wanted;
    std::weak_ptr<bool> alive = alive_;
    const std::string address = photo.address;
    PictureWorkers::pool()->start([this, alive, wanted, address, path = photo.path] {
        // a cell scrolled away before its turn came: a fling leaves no queue behind it
        const bool read = wanted->load();
        QImage square = read ? PhotoThumbnail::thumbnail(path, kThumbnailSide) : QImage();
        RunLoop::main().post([this, alive, wanted, address, read, square] {
            // alive_ dies with the grid, so a result posted after the grid is destroyed returns
            // here before touching any member.
            if (alive.expired()) {
                return;
            }
            auto current = wanted_.find(address);
            // Bookkeeping is cleared only for the same request. A newer request for this address,
            // made after forget, keeps its own flag.
            if (current != wanted_.end() && current->second == wanted) {
                wanted_.erase(current);
                asked_.erase(address);
            }
            if (!read) {
                return;
            }
            if (square.isNull()) {
                // The address is marked so it is never asked for again, and its cell shows
                // kNoPreviewText from now on.
                noPreview_.insert(address);
            } else {
                keepThumbnail(address, buttonPicture(square));
            }
            refresh(address);
        });
    });
}

void AlbumGrid::forget(const std::string& address) {
    auto found = wanted_.find(address);
    if (found != wanted_.end()) {
        found->second->store(false);
        wanted_.erase(found);
        asked_.erase(address);
    }
}

void AlbumGrid::keepThumbnail(const std::string& address, const QPixmap& picture) {
    // An address already cached keeps its first picture. Past kKeptThumbnails entries, the least
    // recently shown ones are removed, one per extra entry.
    if (thumbnails_.count(address)) {
        return;
    }
    thumbnailOrder_.push_back(address);
    thumbnails_[address] = {picture, std::prev(thumbnailOrder_.end())};
    while (thumbnails_.size() > kKeptThumbnails) {
        thumbnails_.erase(thumbnailOrder_.front());
        thumbnailOrder_.pop_front();
    }
}

std::optional<std::size_t> AlbumGrid::indexOf(const std::string& address) const {
    auto found = index_.find(address);
    if (found == index_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void AlbumGrid::refresh(const std::string& address) {
    auto index = indexOf(address);
    if (!index) {
        return;
    }
    auto cell = shown_.find(*index);
    if (cell != shown_.end() && cell->second.view) {
        showPhoto(cell->second, photos_[*index]);
    }
}

void AlbumGrid::refreshAll() {
    for (auto& [index, cell] : shown_) {
        if (cell.view) {
            showPhoto(cell, photos_[index]);
        }
    }
}

void AlbumGrid::setBackedUp(const std::string& address) {
    // An address not in the grid is ignored.
    if (auto index = indexOf(address)) {
        photos_[*index].backedUp = true;
        justBacked_.insert(address);
        refresh(address);
    }
}

void AlbumGrid::setProgress(const std::optional<std::string>& address, double value) {
    std::optional<std::string> before = progressOf_;
    progressOf_ = address;
    progress_ = value;
    // When the bar moves to another photo, or is taken away with no address, the previous photo is
    // refreshed so its bar hides.
    if (before && before != address) {
        refresh(*before);
    }
    if (address) {
        refresh(*address);
    }
}

void AlbumGrid::setUnreadable(const std::string& address) {
    // unreadable_ is cleared neither by draw nor by clear, so the mark survives redraws.
    unreadable_.insert(address);
    refresh(address);
}

QWidget* AlbumGrid::cellOf(const std::string& address) const {
    auto index = indexOf(address);
    if (!index) {
        return nullptr;
    }
    auto cell = shown_.find(*index);
    return cell != shown_.end() ? cell->second.view.data() : nullptr;
}

std::vector<QWidget*> AlbumGrid::cells() const {
    std::vector<QWidget*> views;
    // shown_ is ordered by index, so the cells come out in photo order.
    for (const auto& [index, cell] : shown_) {
        if (cell.view) {
            views.push_back(cell.view);
        }
    }
    return views;
}

}  // namespace kelvo
