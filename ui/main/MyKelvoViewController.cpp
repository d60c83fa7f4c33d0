/*
 * Runs the main signed-in screen: it builds the elements from MyKelvoLayout, wires the section and
 * tool buttons, and hands the work of each section to its helpers (the folder browser, the album,
 * recent uploads, history and settings pages) through the sections_ table. Answers and events
 * arrive as named handlers registered in the constructor; most of those for folder listings are
 * forwarded to browser_. Choosing a section goes in two steps, selectSection then a deferred
 * btnClicked, and a SectionVisit started for each section carries the answers of that section's
 * requests. The file viewer page slides over the screen, and its list is saved to and loaded from
 * a local file.
 */
#include "ui/main/MyKelvoViewController.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Presenter.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "files/ViewerListFile.h"
#include "ui/kit/desktop/FileChooser.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/StatusBar.h"
#include "ui/kit/views/View.h"
#include "ui/main/AlbumSection.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/HistorySection.h"
#include "ui/main/MainKeys.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/main/RecentUploadsSection.h"
#include "ui/main/Section.h"
#include "ui/main/SectionVisit.h"
#include "ui/main/SettingsPages.h"
#include "ui/main/TreeTableView.h"
#include "ui/main/UploadDrop.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo {

namespace {

using Layout = MyKelvoLayout;

constexpr int kSignOutAlert = 1;
// What the sort menu marks its chosen row with; a section switch takes it away.
constexpr int kSortArrowTag = 10086;
// What a section visit hands on to the screen: the answers of the folder browser's requests
// and their failures.
const std::vector<std::string> kVisitHandlers = {
    "myKelvoList:", "fileList:",     "reloadAllFile:",           "getParentFileInfo2:",
    "updateInfo:",  "mkFileReturn:", FileManager::kFailedHandler};

// True for the six section buttons, 101 to 106 inclusive; 100 (top bar) or 111 (list switch) give
// false.
bool isSection(int tag) {
    return tag >= MyKelvoViewController::kFirstSection &&
           tag <= MyKelvoViewController::kLastSection;
}

// Seconds on a clock that never goes back, so that a change of the wall clock cannot lock
// the bar for as long as it jumped.
double now() {
    using namespace std::chrono;
    // Turns the steady clock's time since its epoch into seconds as a double, so differences of a
    // fraction of a second can be compared with the tap and save intervals.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Registers the screen's named handlers. Those that use browser_ need viewDidLoad to have run
// first, because that is where browser_ is made.
MyKelvoViewController::MyKelvoViewController() {
    handle("alertView:clickedButtonAtIndex:", [this](const Value& v) {
        int index = -1;
        // from_chars leaves index unchanged when the text is not a number, so such text stays -1
        // and the alert handler then ignores it.
        std::from_chars(v.text().data(), v.text().data() + v.text().size(), index);
        alertViewClickedButtonAtIndex(kSignOutAlert, index);
    });
    handle("myKelvoList:", [this](const Value& v) { myKelvoList(v.json()); });
    handle("fileList:", [this](const Value& v) { browser_->fileList(v); });
    handle("reloadAllFile:", [this](const Value& v) { browser_->reloadAllFile(v.json()); });
    handle("getParentFileInfo2:", [this](const Value& v) { browser_->getParentFileInfo2(v); });
    handle("updateInfo:", [this](const Value& v) { browser_->updateInfo(v); });
    handle("mkFile:", [this](const Value& v) { browser_->actions().mkFile(v.text()); });
    handle("mkFileReturn:", [this](const Value& v) { browser_->actions().mkFileReturn(v); });
    handle("reSort:", [this](const Value&) {
        if (browser_->sortPopover()) {
            browser_->sortPopover()->dismiss(true);
        }
        reLayoutWindow();
    });
    // a request of the shown section that brought no answer: the overlay goes, and the
    // service's text (or the failure's) is seen
    handle(FileManager::kFailedHandler, [](const Value& v) {
        if (v.isText() && !v.text().empty()) {
            IZENTCommon::message(v.text());
        } else {
            IZENTCommon::unLoading(std::nullopt, 0);
        }
    });
    handle("playShowScrollViewDownload", [this](const Value&) { playShowScrollViewDownload(); });
    handle("showMenu:", [this](const Value& v) {
        if (settings_) {
            settings_->showMenu(v.json());
        }
    });
    // a changed password signs out at once, without the bottom bar's question
    handle(SettingsPages::kLogout, [this](const Value&) { signOut(); });
    handle("playHiddenScrollViewDownload",
           [this](const Value&) { playHiddenScrollViewDownload(); });
}

// The visit is ended first, so the current section's answers stop being handed to this screen
// while it is being torn down.
MyKelvoViewController::~MyKelvoViewController() {
    if (visit_) {
        visit_->end();
    }
    // before the content area they draw in goes with the view
    album_.reset();
    recent_.reset();
    history_.reset();
    settings_.reset();
    browser_.reset();
}

// Reads the root listing held by the browser; valid only after viewDidLoad has created browser_.
const std::vector<Json>& MyKelvoViewController::myKelvo() const {
    return browser_->myKelvo();
}

std::shared_ptr<Target> MyKelvoViewController::visit() const {
    return visit_;
}

// Ends the old section's visit before making the new one. The visit holds only a weak pointer to
// the screen, so it never keeps the screen alive.
void MyKelvoViewController::beginVisit(int section) {
    if (visit_) {
        visit_->end();
    }
    visit_ = std::make_shared<SectionVisit>(weak_from_this(), section, kVisitHandlers);
}

// The object name lets the "#myKelvo" selector paint only this widget's background and not its
// children's. WA_StyledBackground is what lets a plain QWidget paint a style sheet background at
// all.
QWidget* MyKelvoViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName("myKelvo");
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet("#myKelvo { background: white; }");
    view->setGeometry(Layout::viewFrame(isLandscape(current_)));
    return view;
}

// The order matters. The elements exist before buttons are wired, browser_ exists before the back
// button and the sections that ask for it, and changeScr runs before viewer_ is made, so the
// viewer gets its own changeScr afterwards.
void MyKelvoViewController::viewDidLoad() {
    QWidget* root = view();
    Layout::build(root, isLandscape(current_));
    std::weak_ptr<Target> weak = weak_from_this();
    // The action holds a weak screen pointer and a QPointer to the button. A click after either is
    // gone does nothing, instead of reaching a destroyed object.
    auto wire = [this, weak](int tag) {
        Button* button = Layout::button(view(), tag);
        QPointer<Button> guard(button);
        button->addAction([weak, guard] {
            auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock());
            if (self && guard) {
                self->btnClick(guard);
            }
        });
    };
    for (int tag = kFirstSection; tag <= kLastSection; ++tag) {
        wire(tag);
    }
    for (int tag : {Layout::kListSwitch, Layout::kNewFolder, Layout::kSort}) {
        wire(tag);
    }
    Layout::button(root, kSignOutTag)->addAction([this] { logout(); });
    // The switch shows the list picture when the saved showFileList is nonzero, and the grid
    // picture when it is 0.
    Layout::button(root, Layout::kListSwitch)
        ->setImage(Config::config()->showFileList != 0 ? Layout::kListPicture
                                                       : Layout::kGridPicture);
    // The browser gets accessors rather than values, so it always reads the current section,
    // orientation and viewer. viewer_ is still null here and is only set further down.
    FolderBrowser::Screen parts;
    parts.target = weak;
    parts.view = root;
    parts.section = [this] { return currentBtn_; };
    parts.orientation = [this] { return current_; };
    parts.viewer = [this] { return viewer_; };
    parts.visit = [this] { return visit(); };
    browser_ = std::make_unique<FolderBrowser>(std::move(parts));
    Layout::button(root, Layout::kBackButton)->addAction([weak] {
        auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock());
        if (self) {
            self->browser_->backClick();  // backClick:
        }
    });
    // The sections get the same live accessors, plus one for the browser, so they can reach the
    // folder listing without owning it.
    SectionScreen screen;
    screen.target = weak;
    screen.view = root;
    screen.section = [this] { return currentBtn_; };
    screen.orientation = [this] { return current_; };
    screen.viewer = [this] { return viewer_; };
    screen.browser = [this] { return browser_.get(); };
    album_ = std::make_unique<AlbumSection>(screen);
    recent_ = std::make_unique<RecentUploadsSection>(screen);
    history_ = std::make_unique<HistorySection>(screen);
    treeView_ = new TreeTableView(root);
    treeView_->initWithParent(shared_from_this());
    // The tree view stays invisible until the settings section is entered (placeForSettings).
    View::setAlpha(treeView_, 0);
    settings_ =
        std::make_unique<SettingsPages>(Layout::content(root), shared_from_this(), current_);
    settings_->setTitleLabel(Layout::title(root));
    makeSections();
    // The first section is set directly rather than through selectSection, because there is no
    // previous section to leave or unselect.
    currentBtn_ = kFirstSection;
    beginVisit(kFirstSection);
    changeScr(current_);
    Layout::button(root, kFirstSection)->setSelected(true);
    Layout::title(root)->setText(Layout::section(kFirstSection)->title);
    // Asks for the root listing of the first section under its visit, so the answer reaches this
    // screen through that visit.
    FileManager::manager(visit_)->fileList(std::nullopt, "fileList");

    viewer_ = FileViewController::initWithParent(shared_from_this());
    View::addSubview(root, viewer_->view());
    // The viewer page is added but fully transparent; playShowScrollViewDownload slides it in
    // later.
    View::setAlpha(viewer_->view(), 0);
    viewer_->changeScr(current_);
    // Needs viewer_, so it comes after the viewer is created.
    initBackView();
    installKeys();
}

void MyKelvoViewController::installKeys() {
    std::weak_ptr<Target> weak = weak_from_this();
    // Wraps an action so that it runs only while the screen still exists, and gets the screen by
    // reference.
    auto with = [weak](auto act) {
        return [weak, act] {
            if (auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock())) {
                act(*self);
            }
        };
    };
    MainKeys::Actions keys;
    // Keys act only while the screen is visible and the viewer page is not showing (alpha 0).
    keys.inFront = [weak] {
        auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock());
        return self && self->view()->isVisible() &&
               !(self->viewer_ && View::alpha(self->viewer_->view()) > 0);
    };
    keys.refresh = with([](MyKelvoViewController& self) {
        if (isFolderSection(self.currentBtn_)) {
            // The disk section refreshes "/Netdisk"; the other folder section refreshes
            // kSyncFolder.
            self.browser_->refresh(self.currentBtn_ == kDiskSection ? "/Netdisk" : kSyncFolder);
        }
    });
    keys.up = with([](MyKelvoViewController& self) {
        // Going up is only done below the root, so at the root the key does nothing.
        if (isFolderSection(self.currentBtn_) && self.browser_->belowRoot()) {
            self.browser_->backClick();
        }
    });
    keys.newFolder = with([](MyKelvoViewController& self) {
        if (isFolderSection(self.currentBtn_)) {
            self.btnClicked(Layout::kNewFolder);
        }
    });
    // the keys of a folder's entries act in a folder section only
    auto inFolder = [with](auto act) {
        return with([act](MyKelvoViewController& self) {
            if (isFolderSection(self.currentBtn_)) {
                act(*self.browser_);
            }
        });
    };
    keys.filter = inFolder([](FolderBrowser& browser) { browser.showFilter(); });
    keys.open = inFolder([](FolderBrowser& browser) { browser.openSelected(); });
    keys.remove = inFolder(
        [](FolderBrowser& browser) { browser.actOnSelected(PopMenuViewController2::kDelete); });
    keys.rename = inFolder(
        [](FolderBrowser& browser) { browser.actOnSelected(PopMenuViewController2::kRename); });
    keys.move = [weak](int key) {
        auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock());
        if (self && isFolderSection(self->currentBtn_)) {
            self->browser_->moveSelection(key);
        }
    };
    // files from the desktop: dropped on the screen, or chosen (Ctrl+U, the status bar's menu)
    auto canUpload = [weak, inFront = keys.inFront] {
        auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock());
        return self && inFront() && isFolderSection(self->currentBtn_) &&
               AlertView::top() == nullptr;
    };
    auto uploadChosen = [weak, canUpload](bool folder) {
        if (!canUpload()) {
            return;
        }
        // An empty selection is dropped by uploadFromDesktop, so nothing is uploaded.
        std::vector<std::string> paths = folder ? FileChooser::chooseFolder(kChooseFolder)
                                                : FileChooser::chooseFiles(kChooseFiles);
        if (auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock())) {
            self->uploadFromDesktop(std::move(paths));
        }
    };
    keys.upload = [uploadChosen] { uploadChosen(false); };
    new UploadDrop(view(), canUpload, [weak](std::vector<std::string> paths) {
        if (auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock())) {
            self->uploadFromDesktop(std::move(paths));
        }
    });
    if (DeviceWindow* window = DeviceWindow::current()) {
        // the actions are the screen's: they leave the menu with its view
        auto* files = new QAction(kUploadFilesAction, view());
        QObject::connect(files, &QAction::triggered, view(),
                         [uploadChosen] { uploadChosen(false); });
        auto* folder = new QAction(kUploadFolderAction, view());
        QObject::connect(folder, &QAction::triggered, view(),
                         [uploadChosen] { uploadChosen(true); });
        // The separator is parented to the view as well, so it leaves the status bar menu together
        // with the two actions.
        window->statusBar()->menu()->addSeparator()->setParent(view());
        window->statusBar()->menu()->addActions({files, folder});
    }
    MainKeys::install(view(), std::move(keys));
}

// Empty path lists are ignored; while the album's backup is running, the upload is refused with an
// alert and the paths are not kept.
void MyKelvoViewController::uploadFromDesktop(std::vector<std::string> paths) {
    if (paths.empty()) {
        return;
    }
    if (album_ && album_->running()) {
        // one uploader serves the program: the photo backup has it now
        IZENTCommon::alert(kBackupRunning);
        return;
    }
    browser_->upload(std::move(paths));
}

QWidget* MyKelvoViewController::bottomBar() const {
    return Layout::find(const_cast<MyKelvoViewController*>(this)->view(), Layout::kBottomBar);
}

TreeTableView* MyKelvoViewController::treeView() const {
    return treeView_;
}

Button* MyKelvoViewController::backButton() const {
    return Layout::button(const_cast<MyKelvoViewController*>(this)->view(), Layout::kBackButton);
}

// Debounces every button. A tap within kTapIntervalSeconds of the last accepted one is dropped and
// does not move clicktime_. Tapping the section already shown still counts as accepted but changes
// nothing. The section's content is left to btnClicked, which runs from the event loop after this
// handler returns.
void MyKelvoViewController::btnClick(Button* button) {
    int tag = View::tag(button);
    double time = now();
    if (time - clicktime_ < kTapIntervalSeconds) {
        return;
    }
    clicktime_ = time;
    if (isSection(tag)) {
        if (tag == currentBtn_) {
            return;
        }
        selectSection(tag);
    }
    std::weak_ptr<Target> weak = weak_from_this();
    // singleShot(0) with the view as context does not run if the view is destroyed first, and the
    // weak pointer covers the screen itself.
    QTimer::singleShot(0, view(), [weak, tag] {
        if (auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock())) {
            self->btnClicked(tag);
        }
    });
}

// Fills the table from section tag to its actions. Both folder sections ask for a listing answered
// through "myKelvoList"; the disk section passes no root and the sync section passes kSyncFolder.
void MyKelvoViewController::makeSections() {
    // the tiles of a section left are no longer shown: their thumbnails are not fetched
    auto dropThumbnails = [] { ThumbnailFetch::shared().clearPending(); };
    auto folder = [this, dropThumbnails](std::optional<std::string> root) {
        return MainSection::Actions{
            [this, root] { FileManager::manager(visit_)->fileList(root, "myKelvoList"); },
            dropThumbnails, [this](int) { reLayoutWindow(); }, true};
    };
    // Cleared first because emplace never replaces a key already present, so a second call would
    // otherwise keep the old actions.
    sections_.clear();
    sections_.emplace(kDiskSection, folder(std::nullopt));
    sections_.emplace(kSyncSection, folder(std::string(kSyncFolder)));
    sections_.emplace(kAlbumSection, MainSection::Actions{[this] { album_->show(); }, nullptr,
                                                          [this](int) { album_->redraw(); }});
    sections_.emplace(kRecentSection,
                      MainSection::Actions{[this] { recent_->show(); }, dropThumbnails,
                                           [this](int) { recent_->redraw(); }});
    sections_.emplace(kHistorySection, MainSection::Actions{[this] { history_->show(); }, nullptr,
                                                            [this](int) { history_->redraw(); }});
    sections_.emplace(
        kSettingsSection,
        MainSection::Actions{[this] { settings_->showSetting(treeView_); }, nullptr,
                             [this](int orientation) { settings_->changeScr(orientation); }});
}

// Gives null for tags with no section, such as the tool buttons; btnClicked relies on this to
// reach its switch.
const MainSection* MyKelvoViewController::section(int tag) const {
    auto found = sections_.find(tag);
    return found == sections_.end() ? nullptr : &found->second;
}

// The old button and section are dealt with before currentBtn_ changes, because both are looked up
// through currentBtn_.
void MyKelvoViewController::selectSection(int tag) {
    QWidget* root = view();
    Layout::button(root, currentBtn_)->setSelected(false);
    if (const MainSection* left = section(currentBtn_)) {
        left->leave();
    }
    currentBtn_ = tag;
    beginVisit(tag);
    if (isFolderSection(tag)) {
        // Only the two folder sections expect a listing answer.
        browser_->awaitListing();
    }
    Layout::title(root)->setText(Layout::section(tag)->title);
    Layout::button(root, tag)->setSelected(true);
    if (QWidget* arrow = View::viewWithTagInScreen(root, kSortArrowTag)) {
        arrow->hide();
        // deleteLater frees the arrow once control returns to the event loop; hiding it first
        // makes it vanish at once.
        arrow->deleteLater();
    }
    hideSectionControls();
}

// Makes the album view and the controls of the recent and history sections fully transparent; a
// section that needs them brings them back when it is entered.
void MyKelvoViewController::hideSectionControls() {
    QWidget* root = view();
    for (int tag : {Layout::kPhotoView, Layout::kRecentlySwitch, Layout::kHistoryEdit,
                    Layout::kHistoryDeleteAll, Layout::kPhotoFilter}) {
        View::setAlpha(Layout::find(root, tag), 0);
    }
}

void MyKelvoViewController::showTools(bool shown) {
    for (int tag : {Layout::kListSwitch, Layout::kNewFolder, Layout::kSort}) {
        Layout::button(view(), tag)->setVisible(shown);
    }
    // The title area's mask must be redrawn after showing or hiding the tools, since the mask is
    // made from its visible children.
    maskTitleArea();
}

// Qt's childrenRegion leaves out hidden children, so parts that are hidden or missing become holes
// that neither draw nor take clicks.
void MyKelvoViewController::maskTitleArea() {
    QWidget* area = Layout::find(view(), Layout::kTitleArea);
    area->setMask(area->childrenRegion());
}

// Section tags run the section's enter action. Sections without folder tools first hide the back
// button and the tools, which myKelvoList shows again when a listing arrives. Other tags, for
// example 113 (sort), have no section and fall into the switch.
void MyKelvoViewController::btnClicked(int tag) {
    QWidget* root = view();
    auto self = shared_from_this();
    if (const MainSection* chosen = section(tag)) {
        if (!chosen->folderTools()) {
            backButton()->hide();
            showTools(false);
        }
        chosen->enter();
        placeForSettings(tag == kSettingsSection);
        return;
    }
    switch (tag) {
        case Layout::kListSwitch: {
            IZENTCommon::unLoading(std::nullopt, 0);
            auto config = Config::config();
            config->showLeftWindow = 0;
            // Flips the mode: 0 becomes 1, and any nonzero value becomes 0. The picture is then
            // chosen from the new value.
            config->showFileList = config->showFileList != 0 ? 0 : 1;
            Layout::button(root, tag)->setImage(config->showFileList != 0 ? Layout::kListPicture
                                                                          : Layout::kGridPicture);
            config->update();
            reLayoutWindow();
            break;
        }
        case Layout::kNewFolder: {
            IZENTCommon::unLoading(std::nullopt, 0);
            std::weak_ptr<Target> weak = self;
            // The name goes through the "mkFile:" handler only while the screen is alive and still
            // has that handler. A cancelled or empty name is dropped.
            Presenter::current().askText(
                kNewFolderTitle, kNewFolderPrompt, [weak](std::optional<std::string> name) {
                    auto screen = weak.lock();
                    if (screen && name && !name->empty() && screen->hasHandler("mkFile:")) {
                        screen->call("mkFile:", Value(*name));
                    }
                });
            break;
        }
        case Layout::kSort:
            browser_->showSortMenu();
            break;
        default:
            break;
    }
    // A tool button always arrives here with settings false, because the settings tag is in
    // sections_ and returned above. So the content area goes back to x 0 and the tree view is
    // hidden.
    placeForSettings(tag == kSettingsSection);
}

// With settings shown, the tree view is visible and raised above the content, and the content area
// starts at x 298 to the right of the panel. Otherwise it starts at 0; moveLeft keeps its width
// and height.
void MyKelvoViewController::placeForSettings(bool settings) {
    QWidget* root = view();
    if (treeView_) {
        View::setAlpha(treeView_, settings ? 1 : 0);
        if (settings) {
            treeView_->raise();
        }
    }
    bool landscape = isLandscape(current_);
    ScrollView* content = Layout::content(root);
    QRect frame = View::frame(content);
    frame.moveLeft(settings ? Layout::kSettingsPanelWidth : 0);
    View::setFrame(content, frame);
    Label* title = Layout::title(root);
    View::setOrigin(title, Layout::titleX(landscape, settings), title->y());
    // the area's mask is drawn from where its parts were: the moved title would be cut off
    maskTitleArea();
}

// An answer that is not an array only removes the loading overlay. Otherwise the browser shows the
// root and the tools come back.
void MyKelvoViewController::myKelvoList(const Json& records) {
    if (!records.is_array()) {
        IZENTCommon::unLoading(std::nullopt, 0);
        return;
    }
    browser_->showRoot(records);
    showTools(true);
}

// Skipped while viewDidLoad is still building, before the tree view and the browser both exist.
void MyKelvoViewController::reLayoutWindow() {
    if (treeView_ && browser_) {
        browser_->redraw();
    }
}

// Nothing happens for a tag without a section in the table.
void MyKelvoViewController::redrawSection() {
    if (const MainSection* shown = section(currentBtn_)) {
        shown->turn(current_);
    }
}

// Accepts orientations 1 to 4 only. Landscape sets a size of 1024 by 768 and portrait 768 by 1024.
// The table's frames are applied first, so the settings shift and the title mask are redone
// afterwards, and the shown section redraws last.
void MyKelvoViewController::changeScr(int orientation) {
    if (orientation < 1 || orientation > 4) {
        return;
    }
    current_ = orientation;
    bool landscape = isLandscape(orientation);
    currentWidth_ = landscape ? 1024 : 768;
    currentHeight_ = landscape ? 768 : 1024;
    QWidget* root = view();
    Layout::apply(root, landscape);
    if (viewer_) {
        viewer_->changeScr(current_);
    }
    if (browser_) {
        browser_->changeScr(current_);
    }
    placeForSettings(currentBtn_ == kSettingsSection);
    if (treeView_) {
        treeView_->changeScr(orientation);
    }
    maskTitleArea();
    redrawSection();
}

void MyKelvoViewController::playShowScrollViewDownload() {
    QWidget* page = viewer_->view();
    // Added again so the page lies above every element added since it was first shown.
    View::addSubview(view(), page);  // over everything drawn since
    viewer_->changeScr(current_);
    // A page left at y 0 is first moved to the screen's bottom edge, for example 1024 in portrait,
    // so that it slides up instead of appearing in place.
    if (page->y() == 0) {
        View::setOrigin(page, page->x(), currentHeight_);
    }
    View::animate(page, kViewerSlideSeconds, [page] {
        View::setOrigin(page, 0, 0);
        View::setAlpha(page, 1);
    });
}

// Slides the page down to the current height while fading it out. The list is saved from the event
// loop after this returns.
void MyKelvoViewController::playHiddenScrollViewDownload() {
    QWidget* page = viewer_->view();
    int height = currentHeight_;
    View::animate(page, kViewerSlideSeconds, [page, height] {
        View::setOrigin(page, 0, height);
        View::setAlpha(page, 0);
    });
    std::weak_ptr<Target> weak = weak_from_this();
    QTimer::singleShot(0, view(), [weak] {
        if (auto self = std::static_pointer_cast<MyKelvoViewController>(weak.lock())) {
            self->saveList2File();
        }
    });
}

// Saves are throttled: a call within kSaveIntervalSeconds of the last one (that interval included)
// does nothing and does not move pressed_.
void MyKelvoViewController::saveList2File() {
    const double time = now();
    if (time - pressed_ <= kSaveIntervalSeconds) {
        return;
    }
    pressed_ = time;
    saveViewerList();
}

// Writes the viewer's whole list to the local viewer list file and logs the result. Without a
// viewer nothing is written.
void MyKelvoViewController::saveViewerList() {
    if (!viewer_) {
        return;
    }
    const bool saved =
        ViewerListFile::save(LocalStore::current().viewerListFile(), *viewer_->dataArray());
    Log::line(saved ? "保存成功" : "保存失败");
}

// Appends the saved records after whatever the viewer already holds, then keepFirstOfEachName
// trims the merged list. A missing or unreadable file adds nothing.
void MyKelvoViewController::initBackView() {
    Json& list = *viewer_->dataArray();
    if (auto saved = ViewerListFile::load(LocalStore::current().viewerListFile())) {
        for (auto& record : *saved) {
            list.push_back(std::move(record));
        }
    }
    ViewerListFile::keepFirstOfEachName(list);
}

// Replaces the viewer's list with a fresh history scan and writes it out straight away, without
// the throttle of saveList2File.
void MyKelvoViewController::reloadBackView() {
    *viewer_->dataArray() = LocalStore::current().historyScan();
    // the next start reads the list without what was just deleted
    saveViewerList();
}

// The answer comes back through the "alertView:clickedButtonAtIndex:" handler as text. The alert
// holds only a weak pointer, so it does not keep the screen alive.
void MyKelvoViewController::logout() {
    std::weak_ptr<Target> self = shared_from_this();
    auto* alert =
        new AlertView("", kSignOutQuestion, {"取消", "确定"}, [self](int index, const QString&) {
            if (auto screen = self.lock()) {
                screen->call("alertView:clickedButtonAtIndex:", Value(std::to_string(index)));
            }
        });
    alert->show();
}

// Only the second button, index 1, signs out. Index 0 or an unparsed -1 does nothing.
void MyKelvoViewController::alertViewClickedButtonAtIndex(int alert, int index) {
    if (alert != kSignOutAlert || index != 1) {
        return;
    }
    signOut();
}

// If the login screen is gone, nothing is sent.
void MyKelvoViewController::signOut() {
    // the login screen beneath ends this screen and the account's session
    if (auto login = login_.lock()) {
        login->call(kLoginSignOut, Value());
    }
}

}  // namespace kelvo
