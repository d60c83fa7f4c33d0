/*
 * Keeps the shown folder's records and draws them through FolderGrid (grid) or a freshly built
 * TableViewList (list), choosing by Config's showFileList and ordering by showFileSort. Walking
 * works by request and answer: a tap or the back button asks FileManager for a listing, the drawn
 * area is emptied at once, and the screen later forwards the answer to fileList, showRoot,
 * getParentFileInfo2 or updateInfo. back_ holds the shown folder's record, or kRootMarker at a
 * section's root. belowRoot, shownFolder and refresh all read back_, so showBackFor and showAtRoot
 * must keep it current. The keyboard selection and name filter work on drawn_, the filtered copy
 * of shown_.
 */
#include "ui/main/FolderBrowser.h"

#include <QTimer>

#include "app/IZENTCommon.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/main/BackTitle.h"
#include "ui/main/DesktopUpload.h"
#include "ui/main/FileActions.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/PopMenuViewController.h"
#include "ui/main/Section.h"
#include "ui/main/TableViewList.h"

namespace kelvo {

namespace {

using Layout = MyKelvoLayout;

constexpr QSize kListContentSize{724, 621};
constexpr int kSortMenuWidth = 215;
constexpr int kSortMenuHeight = 240;

// Yields an empty string when the record is not an object, lacks the key or holds a non-string
// there, so callers never throw on odd records.
std::string text(const Json& record, const char* key) {
    if (record.is_object() && record.contains(key) && record[key].is_string()) {
        return record[key].get<std::string>();
    }
    return {};
}

// Adds a slash only when needed: "/a/" and "b" give "/a/b", "/a" and "b" give "/a/b", and an empty
// folder gives "/b".
std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// Counts Unicode code points, not UTF-8 bytes, so a name of three CJK characters counts 3 rather
// than 9.
std::size_t characters(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU32String().size();
}

}  // namespace

// Hooks for the grid presentation; redraw goes through fileList, so an action's new list is
// stored, sorted and drawn like a listing answer.
FileActions::Hooks FolderBrowser::actionHooks() {
    FileActions::Hooks hooks;
    hooks.visit = screen_.visit;
    hooks.root = [this] { return rootFolder(); };
    hooks.view = screen_.view;
    hooks.shownList = [this] { return Json(shown_.records()); };
    hooks.redraw = [this](const Json& list) { fileList(Value(list)); };
    hooks.backButton = [this] { return back_; };
    hooks.viewer = screen_.viewer;
    return hooks;
}

FolderBrowser::FolderBrowser(Screen screen) : screen_(std::move(screen)) {
    // The grid's tap goes through reloadAllFile, so it gets the same short delay and liveness
    // check as other taps.
    actions_ = std::make_unique<FileActions>(actionHooks());
    grid_.onTap([this](const Json& record) { reloadAllFile(record); });
    grid_.onLongPress([this](const Json& record, QWidget* button) { longPressed(record, button); });
}

FolderBrowser::~FolderBrowser() = default;

TableViewList* FolderBrowser::viewList() const {
    return list_;
}

std::string FolderBrowser::rootFolder() const {
    return screen_.section() == kSyncSection ? FileActions::kSyncRoot : FileActions::kRoot;
}

QString FolderBrowser::rootTitle() const {
    return screen_.section() == kDiskSection ? BackTitle::kMyDiskTitle : BackTitle::kSyncTitle;
}

void FolderBrowser::fileList(const Value& answer) {
    // The busy overlay is closed before the check, so a malformed answer still ends the loading
    // state.
    IZENTCommon::unLoading(std::nullopt, 0);
    if (!answer.json().is_array()) {
        return;
    }
    shown_ = SortedRecords::fromJson(answer.json());
    listed_ = true;
    redraw();
}

void FolderBrowser::awaitListing() {
    // Thumbnails still pending for the old folder are dropped before the new listing arrives.
    ThumbnailFetch::shared().clearPending();
    // With listed_ false, redraw and showFilter draw nothing until fileList or showRoot sets it
    // again.
    listed_ = false;
    shown_ = SortedRecords();
    drawn_ = SortedRecords();
    selection_.reset();
    selection_.clearFilter();
    FolderGrid::emptyArea(Layout::content(screen_.view));
}

void FolderBrowser::redraw() {
    if (!listed_) {
        FolderGrid::emptyArea(Layout::content(screen_.view));
        return;
    }
    // the keys are read at the listing's first sort and kept: another sort reads no record
    shown_.sortBy(Config::config()->showFileSort);
    fileListBySort(shown_);
}

void FolderBrowser::showRoot(const Json& records) {
    IZENTCommon::unLoading(std::nullopt, 0);
    if (!records.is_array()) {
        return;
    }
    shown_ = SortedRecords::fromJson(records);
    listed_ = true;
    redraw();
    // showAtRoot runs after redraw and resets back_ to the root marker, so belowRoot is false at
    // the section's root.
    showAtRoot();
    Layout::title(screen_.view)
        ->setText(Layout::section(screen_.section()) ? Layout::section(screen_.section())->title
                                                     : "");
}

void FolderBrowser::fileListBySort(const SortedRecords& all) {
    // drawn_ is what the keyboard selection indexes, so it is set before either presentation
    // draws.
    drawn_ = filtered(all);
    const SortedRecords& sorted = drawn_;
    ScrollView* area = Layout::content(screen_.view);
    QString title = Layout::title(screen_.view)->text();
    const bool landscape = ViewController::isLandscape(screen_.orientation());
    int width = landscape ? 1024 : 768;
    // A showFileList of 0 selects the grid; any other value builds a new list view below.
    if (Config::config()->showFileList == 0) {
        grid_.draw(area, sorted, screen_.orientation(), width, title, parentInfo_);
        selection_.drawnInGrid(area, FolderGrid::columns(landscape), int(sorted.size()));
        return;
    }
    // The list is rebuilt on every draw: the area is emptied first, which also takes the grid's
    // tiles and watcher away.
    FolderGrid::emptyArea(area);
    area->setContentSize(kListContentSize);
    auto* list = new TableViewList(area->contentView());
    // list_ is a QPointer, so it becomes null once the list widget is deleted by a later
    // emptyArea.
    list_ = list;
    list->initWithParent(screen_.target.lock());
    list->setParentInfo(&parentInfo_);
    FileActions::Hooks hooks = actionHooks();
    hooks.view = list;
    // The redraw hook may run after the list is gone; the guard lets the records still be updated
    // without touching a deleted widget.
    QPointer<TableViewList> guard(list);
    // the browser's records change with the list's, so that a later redraw (turning the
    // device, a sort) draws what the list shows and not the records from before a delete
    hooks.redraw = [this, guard](const Json& records) {
        shown_ = SortedRecords::fromJson(records);
        shown_.sortBy(Config::config()->showFileSort);
        drawn_ = filtered(shown_);
        if (guard) {
            guard->reloadAllData(drawn_);
            selection_.drawnInList(guard, int(drawn_.size()));
        }
    };
    // Replacing listActions_ destroys the previous list's actions; the long-press lambda reads the
    // member at call time, so it always uses the current one.
    listActions_ = std::make_unique<FileActions>(std::move(hooks));
    list->onLongPress([this](const Json& record, QPoint point) {
        if (listActions_) {
            listActions_->handleLongPress2(record, point, 0);
        }
    });
    list->changeScr(screen_.orientation());
    View::addSubview(area->contentView(), list);
    list->reloadAllData(sorted);
    selection_.drawnInList(list, int(sorted.size()));
    if (sorted.empty()) {
        FolderGrid::addEmptyLabel(area, width, title);
    }
}

SortedRecords FolderBrowser::filtered(const SortedRecords& all) const {
    // An empty filter copies all records; otherwise only records whose "name" the selection keeps
    // remain, in their sorted order.
    if (selection_.filter().isEmpty()) {
        return all;
    }
    return all.keeping([this](const Json& record) {
        return selection_.keeps(QString::fromStdString(text(record, "name")));
    });
}

void FolderBrowser::moveSelection(int key) {
    selection_.move(key);
}

void FolderBrowser::openSelected() {
    const int index = selection_.index();
    // index is negative when nothing is selected; both bounds are checked before indexing drawn_.
    if (index >= 0 && std::size_t(index) < drawn_.size()) {
        reloadAllFile(drawn_[index]);
    }
}

void FolderBrowser::actOnSelected(int action) {
    const int index = selection_.index();
    if (index < 0 || std::size_t(index) >= drawn_.size()) {
        return;
    }
    const Json record = drawn_[index];
    // The list's own actions are used only when the list presentation is active, so their redraw
    // reloads that list rather than the grid.
    const bool inList = Config::config()->showFileList != 0 && list_ && listActions_;
    FileActions* actions = inList ? listActions_.get() : actions_.get();
    actions->popMenu(action, record);
}

std::string FolderBrowser::shownFolder() const {
    // Below the root, the folder shown is the back record's parent joined with its name, e.g.
    // parent "/a" and name "b" give "/a/b".
    return belowRoot() ? joined(text(back_, "parent"), text(back_, "name")) : rootFolder();
}

void FolderBrowser::upload(std::vector<std::string> paths) {
    std::weak_ptr<Target> alive = screen_.target;
    // The root is taken now, so the refresh after the upload lists the section that was shown when
    // the upload began.
    const std::string root = rootFolder();
    DesktopUpload::start(std::move(paths), shownFolder(), shown_.records(), screen_.view,
                         [this, alive, root](const DesktopUpload::Tally& tally) {
                             // The callback may arrive after the screen is gone; a dead target
                             // skips the refresh and the alert.
                             if (!alive.lock()) {
                                 return;
                             }
                             refresh(root);
                             // A fully successful upload only refreshes; the alert appears when
                             // anything failed or was skipped, its title chosen by whether
                             // failures occurred.
                             if (tally.failed > 0 || tally.skipped > 0) {
                                 auto* alert =
                                     new AlertView(tally.failed > 0 ? "上传未全部完成" : "上传完成",
                                                   DesktopUpload::summary(tally), {"好"}, {});
                                 alert->show();
                             }
                         });
}

void FolderBrowser::showFilter() {
    selection_.showFilter(screen_.view, [this] {
        if (listed_) {
            fileListBySort(shown_);
        }
    });
}

void FolderBrowser::longPressed(const Json& record, QWidget* button) {
    // The long-press menu needs a point in the screen view's coordinates, so the button's centre
    // is mapped into that view.
    QPoint point = button->mapTo(screen_.view, button->rect().center());
    actions_->handleLongPress2(record, point, 0);
}

void FolderBrowser::reloadAllFile(const Json& record) {
    std::weak_ptr<Target> weak = screen_.target;
    // kTapDelaySeconds of 0.05 gives a 50 ms timer parented to the view, so it is cancelled if the
    // view is destroyed first.
    QTimer::singleShot(static_cast<int>(kTapDelaySeconds * 1000), screen_.view,
                       [this, weak, record] {
                           // The weak target check skips the open when the screen's target has
                           // gone during the delay.
                           if (weak.lock()) {
                               realReloadAllFile(record);
                           }
                       });
}

void FolderBrowser::realReloadAllFile(const Json& record) {
    if (!record.is_object()) {
        return;
    }
    if (FolderGrid::isFolder(record)) {
        std::string path = joined(text(record, "parent"), text(record, "name"));
        // The old folder's drawing goes before the request, so nothing stale is shown while its
        // listing comes.
        awaitListing();
        // Setting the back button here also stores the record in back_, which makes belowRoot true
        // and shownFolder this path.
        showBackFor(record, BackTitle::kEnteringIncrement);
        if (auto visit = screen_.visit()) {
            FileManager::manager(visit)->fileList(path, "fileList");
        }
        return;
    }
    int section = screen_.section();
    // A file record opens only in a folder section; elsewhere a tap on a file does nothing.
    if (isFolderSection(section)) {
        actions_->beforeDownloadFile(record);
    }
}

void FolderBrowser::showBackFor(const Json& record, int increment) {
    Button* back = Layout::button(screen_.view, Layout::kBackButton);
    BackTitle title =
        BackTitle::forParent(text(record, "parent"), screen_.section() == kDiskSection, increment);
    View::setFrame(back, QRect(10, 9, title.width, 30));
    back->setTitle(QString::fromStdString(title.title), QColor(0x1F, 0x6F, 0xD6));
    back->show();
    // back_ becomes the record, which belowRoot, shownFolder and refresh read.
    back_ = record;
    Layout::title(screen_.view)->setText(QString::fromStdString(text(record, "name")));
    QWidget* area = Layout::find(screen_.view, Layout::kTitleArea);
    // The title area is masked to its children's region, so only the title and the back button
    // take space and input.
    area->setMask(area->childrenRegion());
}

void FolderBrowser::showAtRoot() {
    Button* back = Layout::button(screen_.view, Layout::kBackButton);
    back->hide();
    // The root marker is not an object, so belowRoot turns false and backClick does nothing.
    back_ = kRootMarker;
    QWidget* area = Layout::find(screen_.view, Layout::kTitleArea);
    area->setMask(area->childrenRegion());
}

void FolderBrowser::backClick() {
    if (auto target = screen_.visit()) {
        IZENTCommon::sampleLoading(target, std::string(kLoading));
    }
    // At the root back_ is the marker, not an object, so no parent is requested.
    if (back_.is_object()) {
        getParentFileInfo(back_);
    }
}

void FolderBrowser::refresh(const std::string& root) {
    auto target = screen_.visit();
    if (!target) {
        return;
    }
    const bool atRoot = !belowRoot();
    const std::string folder = atRoot ? root : joined(text(back_, "parent"), text(back_, "name"));
    auto manager = FileManager::manager(target);
    // Dropping the kept listing makes the request go to the service instead of answering from the
    // cache.
    manager->chahe().erase(folder);
    IZENTCommon::sampleLoading(target, std::string(kLoading));
    // The callback name selects the screen's handler: "myKelvoList" at the root, "fileList" below
    // it.
    manager->fileList(folder, atRoot ? "myKelvoList" : "fileList");
}

void FolderBrowser::getParentFileInfo(const Json& record) {
    auto target = screen_.visit();
    if (!target) {
        return;
    }
    std::string parent = text(record, "parent");
    // A trailing slash is stripped except from a lone "/", so "/a/b/" becomes "/a/b" and matches
    // the parentInfo keys.
    if (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    // The listing is requested first; the code below only decides what the back button shows.
    FileManager::manager(target)->fileList(parent, "fileList");
    // Folders walked into or listed before are kept in parentInfo, so going up to them needs no
    // info request.
    auto known = parentInfo_.find(parent);
    if (known != parentInfo_.end()) {
        showBackFor(known->second, BackTitle::kGoingUpIncrement);
        return;
    }
    // A parent of fewer than 10 code points is treated as the section's root without asking the
    // service.
    if (characters(parent) < 10) {
        showAtRoot();
        Layout::title(screen_.view)->setText(rootTitle());
        return;
    }
    // The answer arrives at getParentFileInfo2 through the screen.
    FileManager::manager(target)->fileInfo(parent, "getParentFileInfo2");
}

void FolderBrowser::getParentFileInfo2(const Value& answer) {
    // A missing FileInfo in the answer falls back to the root presentation.
    if (auto info = answer.object<FileInfo>()) {
        showBackFor(info->toDictNeedRease(), BackTitle::kGoingUpIncrement);
        return;
    }
    showAtRoot();
    Layout::title(screen_.view)->setText(rootTitle());
}

void FolderBrowser::reloadFileBefore(const std::string& path) {
    auto target = screen_.visit();
    if (!target) {
        return;
    }
    // The overlay stays until updateInfo closes it, either plainly or with the kGone message.
    IZENTCommon::sampleLoading(target, std::string(kOpening));
    FileManager::manager(target)->fileInfo(path, "updateInfo");
}

void FolderBrowser::updateInfo(const Value& answer) {
    if (auto info = answer.object<FileInfo>()) {
        IZENTCommon::unLoading(std::nullopt, 0);
        actions_->beforeDownloadFile(info->toDictNeedRease());
        return;
    }
    IZENTCommon::unLoading(std::string(kGone), 2);
}

void FolderBrowser::showSortMenu() {
    IZENTCommon::unLoading(std::nullopt, 0);
    // The sort menu controller is made once and reloaded on every showing; the popover is rebuilt
    // each time, replacing the previous one.
    if (!sortMenu_) {
        sortMenu_ = PopMenuViewController::initWithParent(screen_.target.lock());
    }
    sortMenu_->reLoad();
    sortPopover_ = std::make_unique<Popover>(sortMenu_->view());
    sortPopover_->setContentSize(QSize(kSortMenuWidth, kSortMenuHeight));
    // The popover is placed relative to the screen width, e.g. x 905 in landscape (1024 − 119) and
    // 649 in portrait.
    int width = ViewController::isLandscape(screen_.orientation()) ? 1024 : 768;
    sortPopover_->presentFromRect(QRect(width - 119, -198, kSortMenuWidth, kSortMenuHeight),
                                  screen_.view, Popover::ArrowDirection::Up, true);
}

void FolderBrowser::changeScr(int orientation) {
    // Only the list presentation is told of the turn; the grid follows through its next draw.
    if (list_) {
        list_->changeScr(orientation);
    }
}

}  // namespace kelvo
