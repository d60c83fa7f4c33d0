/*
 * Runs the history section of the main screen: the entries LocalStore::historyScan returns, drawn
 * as HistoryTile cells in the shared content area, with an edit mode of wobbling delete buttons
 * and a delete-all button. show, redraw and showHistory defer fileList4 to the next turn of the
 * event loop; it rebuilds the grid from myHistory_ in a fresh holder widget and keeps the scroll
 * offset. A tap hands the entry to the folder browser; a delete asks first, cancels matching
 * downloads, removes the stored entry and redraws. Each callback holds a weak copy of alive_ and
 * does nothing once the section is gone.
 */
#include "ui/main/HistorySection.h"

#include <algorithm>

#include <QTimer>

#include "app/IZENTCommon.h"
#include "app/ModalAlert.h"
#include "app/Relay.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/RotatedButton.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"
#include "ui/kit/views/Wobble.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/HistoryTile.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/Section.h"
#include "ui/viewer/FileViewController.h"
#include "ui/viewer/SmallFileViewController.h"

namespace kelvo {

using Layout = MyKelvoLayout;

// What lives as long as the drawn grid: the wobble of its delete buttons (a child of the
// holder) and the small file views on its tiles.
struct HistorySection::Grid {
    // A QPointer, null once the holder and with it the wobble are destroyed.
    QPointer<Wobble> wobble;
    // Holds the small views of partial entries for as long as the grid lives.
    std::vector<std::shared_ptr<SmallFileViewController>> smallViews;
};

HistorySection::HistorySection(SectionScreen screen)
    : screen_(std::move(screen)), relay_(std::make_shared<Relay>("HistorySection")) {
    // Every closure below checks this weak copy; the destructor resets alive_, which makes it
    // expire.
    std::weak_ptr<bool> alive = alive_;
    relay_->on("fullScreen:", [this, alive](const Value& entry) {
        if (!alive.expired()) {
            fullScreen(entry.json());
        }
    });
    if (Button* edit = editButton()) {
        edit->setAction([this, alive] {
            if (!alive.expired()) {
                historyReload();
            }
        });
    }
    if (auto* all = qobject_cast<Button*>(deleteAllButton())) {
        all->setAction([this, alive] {
            if (!alive.expired()) {
                historyDeleteAll();
            }
        });
    }
}

// alive_ is expired first, so no callback that runs during teardown reaches this object.
HistorySection::~HistorySection() {
    *alive_ = false;
    alive_.reset();
    if (grid_ && grid_->wobble) {
        grid_->wobble->stop();
    }
}

bool HistorySection::isShown() const {
    return screen_.section && screen_.section() == kHistorySection;
}

bool HistorySection::landscape() const {
    // Without an orientation hook, 3 is passed to isLandscape.
    return ViewController::isLandscape(screen_.orientation ? screen_.orientation() : 3);
}

Button* HistorySection::editButton() const {
    return Layout::button(screen_.view, Layout::kHistoryEdit);
}

QWidget* HistorySection::deleteAllButton() const {
    return Layout::find(screen_.view, Layout::kHistoryDeleteAll);
}

void HistorySection::show() {
    // Removes what another section drew before the history is scanned and drawn.
    FolderGrid::emptyArea(Layout::content(screen_.view));
    View::setAlpha(editButton(), 1);
    placeEditControls(false);
    IZENTCommon::sampleLoading(screen_.target.lock(), std::string(kLoading));
    showHistory();
}

void HistorySection::redraw() {
    placeEditControls(false);
    std::weak_ptr<bool> alive = alive_;
    // The view is the timer's context, so the call is dropped if the view is destroyed. alive and
    // isShown are checked again because another section may have been chosen in between.
    QTimer::singleShot(0, screen_.view, [this, alive] {
        if (!alive.expired() && isShown()) {
            fileList4(myHistory_);
        }
    });
}

void HistorySection::showHistory() {
    // Scanned on every show, so entries stored since the last show appear.
    myHistory_ = LocalStore::current().historyScan();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, screen_.view, [this, alive] {
        if (!alive.expired() && isShown()) {
            fileList4(myHistory_);
        }
    });
}

HistorySection::Columns HistorySection::columns(bool landscape) {
    return landscape ? Columns{20, 3} : Columns{54, 2};
}

// Worked example: 5 entries at 2 per row make 3 rows, giving 2 * kRowStep + kLastRowHeight. An
// empty history gives kEmptyHeight.
int HistorySection::contentHeight(int count, int linecount) {
    if (count <= 0) {
        return kEmptyHeight;
    }
    int rows = (count + linecount - 1) / linecount;
    return (rows - 1) * kRowStep + kLastRowHeight;
}

std::vector<QPoint> HistorySection::tileOrigins(int count, bool landscape) {
    Columns grid = columns(landscape);
    std::vector<QPoint> origins;
    int x = grid.defaultX;
    int y = kFirstRowY;
    for (int i = 0; i < count; ++i) {
        origins.emplace_back(x, y);
        x += kColumnStep;
        // A row ends once x reaches linecount * kColumnStep - 20. A full row therefore holds
        // linecount tiles only when kColumnStep exceeds defaultX + 20 (40 in landscape, 74 in
        // portrait); otherwise it wraps one tile earlier.
        if (x >= grid.linecount * kColumnStep - 20) {
            y += kRowStep;
            x = grid.defaultX;
        }
    }
    return origins;
}

QRect HistorySection::editFrame(bool editing, bool landscape) {
    if (!editing) {
        return Layout::frame(Layout::kHistoryEdit, landscape);
    }
    // Editing places the button by the screen's width: x is 956 in landscape and 700 in portrait.
    int width = landscape ? 1024 : 768;
    return {width - 68, 6, 43, 30};
}

void HistorySection::closeGrid() {
    if (grid_ && grid_->wobble) {
        grid_->wobble->stop();
    }
    // Clearing the QPointer does not delete the holder; emptyArea removes it from the area.
    grid_.reset();
    holder_.clear();
}

void HistorySection::fileList4(const Json& list) {
    if (!list.is_array()) {
        return;
    }
    ScrollView* area = Layout::content(screen_.view);
    // a delete or a rotation keeps the place the user scrolled to
    const QPoint offset = area->contentOffset();
    // The wobble is stopped while its holder still exists, before the area is emptied.
    closeGrid();
    FolderGrid::emptyArea(area);
    const bool wide = landscape();
    const int count = static_cast<int>(list.size());
    const int height = contentHeight(count, columns(wide).linecount);
    area->setContentSize(QSize(area->width(), height));

    auto grid = std::make_shared<Grid>();
    auto* holder = new QWidget(area->contentView());
    // The holder is at least as tall as the area, so it covers the view even when the history is
    // short.
    View::setFrame(holder, QRect(0, 0, area->width(), std::max(area->height(), height)));
    grid->wobble = new Wobble(holder);
    std::weak_ptr<Grid> weakGrid = grid;
    // another section emptied the area: the small file views stop with the grid
    QObject::connect(holder, &QObject::destroyed, [weakGrid] {
        if (auto gone = weakGrid.lock()) {
            gone->smallViews.clear();
        }
    });

    // The store is read once for all the tiles.
    LocalStore store = LocalStore::current();
    std::weak_ptr<bool> alive = alive_;
    const std::vector<QPoint> origins = tileOrigins(count, wide);
    for (int i = 0; i < count; ++i) {
        const Json& entry = list[static_cast<std::size_t>(i)];
        HistoryTile::Cell cell = HistoryTile::make(holder, origins[static_cast<std::size_t>(i)],
                                                   entry, store, editing_ ? 1.0 : 0.0);
        // A partial entry gets a small file view laid over its tile's preview box.
        if (cell.partial) {
            auto small = std::make_shared<SmallFileViewController>(
                FileInfo::fromDictNeedRease(entry), relay_, cell.tile, entry);
            QWidget* view = small->view();
            view->setParent(cell.tile);
            View::setFrame(view, QRect(QPoint(0, 0), HistoryTile::kPreviewBox));
            view->show();
            grid->smallViews.push_back(std::move(small));
        }
        cell.tile->setAction([this, alive, entry] {
            if (!alive.expired()) {
                fullScreen(entry);
            }
        });
        // The delete button works by the entry's name, which removeEntry matches against
        // myHistory_.
        const std::string name = HistoryTile::entryName(entry);
        cell.remove->setAction([this, alive, name] {
            if (!alive.expired()) {
                deleteLocalFile(name);
            }
        });
        grid->wobble->add(cell.remove);
    }
    View::addSubview(area->contentView(), holder);
    // The kept offset is clamped to the new maximum, so a shorter history after a delete does not
    // leave the view past its end.
    area->setContentOffset(QPoint(0, std::min(offset.y(), area->maximumContentOffset().y())));
    holder_ = holder;
    grid_ = std::move(grid);
    // Applies the edit state to the new buttons without animation, and starts the wobble if
    // editing.
    showDeleteButtons(false);

    if (!drawnOnce_) {
        drawnOnce_ = true;
        // over the grid scrolling under it, yet under the title and the buttons on it
        QWidget* bar = Layout::find(screen_.view, Layout::kTopBar);
        QWidget* titles = Layout::find(screen_.view, Layout::kTitleArea);
        if (bar && titles) {
            bar->stackUnder(titles);
        }
    }
    IZENTCommon::unLoading(std::nullopt, 0);
}

// The cells are the holder's direct children, one per drawn entry.
std::vector<QWidget*> HistorySection::cells() const {
    std::vector<QWidget*> found;
    if (holder_) {
        for (QWidget* cell : holder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            found.push_back(cell);
        }
    }
    return found;
}

Wobble* HistorySection::wobble() const {
    return grid_ ? grid_->wobble.data() : nullptr;
}

const std::vector<std::shared_ptr<SmallFileViewController>>& HistorySection::smallViews() const {
    // A static empty vector, so a reference can be returned when no grid exists.
    static const std::vector<std::shared_ptr<SmallFileViewController>> none;
    return grid_ ? grid_->smallViews : none;
}

void HistorySection::fullScreen(const Json& entry) {
    // Taps on tiles do nothing while editing.
    if (editing_ || !entry.is_object()) {
        return;
    }
    if (FolderBrowser* browser = screen_.browser ? screen_.browser() : nullptr) {
        browser->actions().beforeDownloadFile(entry);
    }
}

void HistorySection::historyReload() {
    // Toggles edit mode, moving the edit button and the delete buttons with animation.
    editing_ = !editing_;
    placeEditControls(true);
    showDeleteButtons(true);
}

void HistorySection::placeEditControls(bool animated) {
    Button* edit = editButton();
    if (!edit) {
        return;
    }
    const bool shown = isShown();
    const QRect frame = editFrame(editing_, landscape());
    const char* picture = editing_ ? kDonePicture : kEditPicture;
    // A duration of 0 applies the frame and picture at once.
    View::animate(edit, animated ? kEditSeconds : 0, [edit, frame, picture] {
        View::setFrame(edit, frame);
        edit->setImage(QString(picture));
    });
    if (QWidget* all = deleteAllButton()) {
        // The delete-all button is visible only while editing with the section shown.
        View::setAlpha(all, shown && editing_ ? 1 : 0);
    }
}

void HistorySection::showDeleteButtons(bool animated) {
    const double alpha = editing_ ? 1 : 0;
    for (QWidget* cell : cells()) {
        // The delete buttons are the RotatedButton direct children of each cell.
        for (auto* remove : cell->findChildren<RotatedButton*>(Qt::FindDirectChildrenOnly)) {
            View::animate(remove, animated ? kEditSeconds : 0,
                          [remove, alpha] { View::setAlpha(remove, alpha); });
        }
    }
    if (Wobble* wobble = this->wobble()) {
        // The wobble runs only while editing and only when there is a delete button to shake.
        if (editing_ && wobble->buttonCount() > 0) {
            wobble->start();
        } else {
            wobble->stop();
        }
    }
}

void HistorySection::cancelDownloads(const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    // asked once: every look at the pool may add an object to it
    auto pool = FileDownloadPool::pool();
    for (const auto& download : pool->pools()) {
        // Downloads without a file list are skipped; the rest are matched by the file list's name.
        if (download && download->fileList() &&
            std::find(names.begin(), names.end(), download->fileList()->name()) != names.end()) {
            download->cancleDownload();
        }
    }
}

void HistorySection::deleteLocalFile(const std::string& name) {
    std::weak_ptr<bool> alive = alive_;
    ModalAlert::ask(kDeleteQuestion, "取消", {"确定"}, [this, alive, name](bool cancelled) {
        // The callback runs with `cancelled` true for the 取消 button; only 确定 with a live section
        // removes the entry.
        if (!cancelled && !alive.expired()) {
            removeEntry(name);
        }
    });
}

void HistorySection::removeEntry(const std::string& name) {
    // stopped first, so that no chunk still arriving writes the partial file again
    cancelDownloads({name});
    LocalStore::current().removeHistoryEntry(name);
    // Only the first entry with that name is erased, and the loop stops at once because erase
    // invalidates the iterator. When the section is hidden, myHistory_ is still updated for the
    // next show.
    for (auto entry = myHistory_.begin(); entry != myHistory_.end(); ++entry) {
        if (HistoryTile::entryName(*entry) == name) {
            myHistory_.erase(entry);
            if (isShown()) {
                fileList4(Json(myHistory_));
            }
            break;
        }
    }
    // Runs whether or not an entry matched the name.
    reloadBackView();
}

void HistorySection::historyDeleteAll() {
    std::weak_ptr<bool> alive = alive_;
    ModalAlert::ask(kClearQuestion, "取消", {"确定"}, [this, alive](bool cancelled) {
        if (!cancelled && !alive.expired()) {
            clearAll();
        }
    });
}

void HistorySection::clearAll() {
    // Leaves edit mode first, so the edit button returns to its place and delete-all fades out.
    editing_ = false;
    placeEditControls(true);
    // The downloads cancelled are those of the names clearHistory returns.
    cancelDownloads(LocalStore::current().clearHistory());
    closeGrid();
    if (isShown()) {
        // The area is emptied only while this section is shown; otherwise another section's views
        // are in it.
        FolderGrid::emptyArea(Layout::content(screen_.view));
    }
    myHistory_ = Json::array();
    if (auto viewer = screen_.viewer ? screen_.viewer() : nullptr) {
        viewer->removeAllView();
    }
    reloadBackView();
}

void HistorySection::reloadBackView() {
    // Does nothing once the main screen is gone.
    if (auto screen = std::static_pointer_cast<MyKelvoViewController>(screen_.target.lock())) {
        screen->reloadBackView();
    }
}

}  // namespace kelvo
