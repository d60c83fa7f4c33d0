/*
 * Runs the file viewer: a horizontal pager with one page per entry of a shared JSON list of file
 * records, plus page dots, a title, a top bar and an open-with menu. addRecord() and
 * addToBackground() put records at the front of the list. showViewAtIndex() then builds the page
 * for an index when it is needed, choosing a local file page, an album page or a FileDownloadView,
 * and pages are unloaded again after a scroll settles. Messages arrive as named callbacks
 * registered in the constructor. The list pointer is shared with each download page so that page
 * can find its own position.
 */
#include "ui/viewer/FileViewController.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>

#include "app/AtomicFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "files/FileType.h"
#include "transfer/PhotoLibrary.h"
#include "ui/kit/desktop/DocumentFile.h"
#include "ui/kit/desktop/OpenWithMenu.h"
#include "ui/kit/documents/MoviePlayer.h"
#include "ui/kit/documents/OfficeConverter.h"
#include "ui/kit/gestures/SwipeRecognizer.h"
#include "ui/kit/gestures/TapRecognizer.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/PageControl.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/DocumentPage.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/FileViewLayout.h"
#include "ui/viewer/ImagePage.h"
#include "ui/viewer/MediaPage.h"
#include "ui/viewer/UnsupportedPage.h"

namespace kelvo {

namespace {

using Layout = FileViewLayout;

// Returns the text after the last '/', or the whole name when there is none. For example,
// "a/b.pdf" gives "b.pdf", and a trailing slash gives an empty string.
std::string lastComponent(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

QString lastComponent(const QString& path) {
    int slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Empty when the record is not an object, or its name is missing or not a string. Callers treat an
// empty name as an unusable record.
std::string nameOf(const Json& record) {
    if (record.is_object() && record.contains("name") && record["name"].is_string()) {
        return record["name"].get<std::string>();
    }
    return {};
}

std::string urlOf(const Json& record) {
    if (record.is_object() && record.contains("url") && record["url"].is_string()) {
        return record["url"].get<std::string>();
    }
    return {};
}

// Where the open-with menu points: at the top bar's button, or over the unsupported page's.
QRect openWithAnchor(QSize page, bool fromTopBar) {
    // On a page 1024 wide, the top-bar anchor starts at x 905 and 158 above the page top, so the
    // menu opens from the button downward.
    return fromTopBar ? QRect(page.width() - 119, -158, 300, 200)
                      : QRect((page.width() - 300) / 2, (page.height() - 40) / 2 + 70, 300, 200);
}

// Anything but an array counts as zero entries, so a non-array list gives no pages instead of
// failing.
int entryCount(const Json& list) {
    return list.is_array() ? static_cast<int>(list.size()) : 0;
}

}  // namespace

// This is the only way shown to make a viewer. It must be owned by a shared_ptr, because makePage,
// wirePage and the callbacks use shared_from_this and weak_from_this.
std::shared_ptr<FileViewController> FileViewController::initWithParent(
    const std::shared_ptr<Target>& parent) {
    std::shared_ptr<FileViewController> viewer(new FileViewController(parent));
    viewer->view();  // the pager and its pages exist from the start
    return viewer;
}

// The list starts empty and is shared by pointer with every download page. size_ follows the
// orientation code read at construction.
FileViewController::FileViewController(const std::shared_ptr<Target>& parent)
    : target_(parent),
      dataArray_(std::make_shared<Json>(Json::array())),
      current_(ViewController::interfaceOrientation()),
      size_(Layout::pageSize(ViewController::isLandscape(current_))) {
    // Each handler checks the shape of the value and drops a message whose fields are missing or
    // of the wrong type, so a malformed callback does nothing.
    handle("changeScr:", [this](const Value& value) {
        if (value.json().is_number_integer()) {
            changeScr(value.json().get<int>());
        }
    });
    handle("showViewAtIndex:isShow:", [this](const Value& value) {
        const Json& place = value.json();
        if (place.is_object() && place.value("index", Json()).is_number_integer()) {
            const Json show = place.value("isShow", Json(false));
            // isShow may be a boolean or a number; any non-zero number counts as true, and a
            // missing key as false. For example, {"index": 2, "isShow": 1} shows page 2.
            bool isShow =
                show.is_boolean() ? show.get<bool>() : show.is_number() && show.get<double>() != 0;
            showViewAtIndex(place["index"].get<int>(), isShow);
        }
    });
    handle("openWithIndex:name:", [this](const Value& value) {
        const Json& place = value.json();
        if (place.is_object() && place.value("index", Json()).is_number_integer() &&
            place.value("name", Json()).is_string()) {
            openWithIndex(place["index"].get<int>(), place["name"].get<std::string>());
        }
    });
    handle("reloadToIndex:", [this](const Value& value) {
        if (value.json().is_number_integer()) {
            reloadToIndex(value.json().get<int>());
        }
    });
    handle("reloadFromIndex:", [this](const Value& value) {
        if (value.json().is_number_integer()) {
            reloadFromIndex(value.json().get<int>());
        }
    });
    handle("removeAllView", [this](const Value&) { removeAllView(); });
    handle("returnParent", [this](const Value&) { returnParent(); });
    handle("openWith", [this](const Value&) { openWith(); });
    handle("openWith2", [this](const Value&) { openWith2(); });
}

FileViewController::~FileViewController() {
    if (videoPlayer_ && ViewController::widgetsUsable()) {
        delete videoPlayer_.data();
    }
    if (ViewController::widgetsUsable()) {
        pages_.reset();
    } else if (pages_) {
        // Qt took the widgets down with the application: nothing of them may be touched
        (void)pages_.release();
    }
}

QWidget* FileViewController::loadView() {
    auto* view = new QWidget;
    view->setGeometry(Layout::viewFrame(ViewController::isLandscape(current_)));
    return view;
}

// Order matters. Layout::build must create the pager and dots before they are looked up by tag,
// and pages_ needs the pager's content view.
void FileViewController::viewDidLoad() {
    QWidget* root = view();
    Layout::build(root, ViewController::isLandscape(current_));
    ScrollView* pager = scrollViewDownload();
    pages_ = std::make_unique<ViewerPageList>(pager->contentView());
    // Width 0 because the list is still empty; showViewAtIndex widens it to the entry count times
    // the page width.
    pager->setContentSize(QSize(0, size_.height()));
    pager->onScroll([this] { scrollViewDidScroll(); });
    pager->onDidEndDecelerating([this] { scrollViewDidEndDecelerating(); });
    pageControlDownload()->onValueChanged([this] { pageTurn(); });
    Layout::button(root, Layout::kBackButton)->addAction([this] { call("returnParent", {}); });
    installKeys();
    Layout::button(root, Layout::kOpenWith)->addAction([this] { call("openWith2", {}); });
    new SwipeRecognizer(root, SwipeRecognizer::Down,
                        [this](SwipeRecognizer&) { handleSwipeFrom(); });
}

ScrollView* FileViewController::scrollViewDownload() const {
    return Layout::pager(const_cast<FileViewController*>(this)->view());
}

PageControl* FileViewController::pageControlDownload() const {
    return Layout::pageDots(const_cast<FileViewController*>(this)->view());
}

MoviePlayer* FileViewController::videoPlayer() const {
    return videoPlayer_;
}

OpenWithMenu* FileViewController::documentInteractionController() const {
    return openWithMenu_;
}

QWidget* FileViewController::hintOverlay() const {
    return View::viewWithTag(const_cast<FileViewController*>(this)->view(), Layout::kHint);
}

void FileViewController::setDataArray(const Json& list) {
    *dataArray_ = list.is_array() ? list : Json::array();
}

// The old width is kept before size_ changes, because the pages were laid out at multiples of it.
// Everything that does not move pages is redone even for the same code, so a repeated code still
// refreshes the content size and the hint picture.
void FileViewController::changeScr(int orientation) {
    bool same = orientation == current_;
    int oldWidth = size_.width();
    current_ = orientation;
    // Read before the relayout so the same page stays in view. For example, page 3 at a new width
    // of 768 gives offset 2304.
    int page = pageControlDownload()->currentPage();
    bool landscape = ViewController::isLandscape(orientation);
    size_ = Layout::pageSize(landscape);
    QWidget* root = view();
    Layout::apply(root, landscape);
    scrollViewDownload()->setContentSize(
        QSize(entryCount(*dataArray_) * size_.width(), size_.height()));
    if (QWidget* hint = hintOverlay()) {
        if (QWidget* picture = hint->findChild<ImageView*>()) {
            // Centres the 435-wide hint picture; on a page 768 wide it lands at x 166.
            View::setOrigin(picture, (size_.width() - 435) / 2, 50);
        }
    }
    if (same) {
        return;
    }
    // The pages were placed at multiples of the width they had, whichever orientation that
    // was (turning upside down keeps the width).
    pages_->relayout(oldWidth, size_, orientation);
    scrollViewDownload()->setContentOffset(QPoint(size_.width() * page, 0));
}

// Moves the view right so that only kHiddenInset of its width stays within the page width, and
// makes it transparent. addToBackground and the key shortcuts test this alpha of 0 to know the
// viewer is out of sight.
void FileViewController::hide() {
    QWidget* root = view();
    View::setFrame(root, QRect(size_.width() - kHiddenInset, 0, root->width(), root->height()));
    View::setAlpha(root, 0);
}

void FileViewController::showViewAtIndex(int index, bool show) {
    int count = entryCount(*dataArray_);
    // The dot count and content width are refreshed before any index check, so even an ignored
    // call keeps them in step with the list.
    pageControlDownload()->setNumberOfPages(count);
    ScrollView* pager = scrollViewDownload();
    pager->setContentSize(QSize(count * size_.width(), pager->contentSize().height()));
    // A negative index, or one past the end, is ignored. With an empty list only a negative index
    // is ignored; any other index hides the viewer.
    if ((count > 0 && index > count - 1) || index < 0) {
        return;
    }
    if (count == 0) {
        hide();
        return;
    }
    const Json record = (*dataArray_)[index];
    std::string name = nameOf(record);
    if (name.empty()) {
        Log::line("浏览列表的记录没有名称: " + record.dump());
        return;
    }
    // A page already built for this index and name is reused and scrolled to when shown. Only a
    // download page asked to be shown is taken out and built again.
    if (const ViewerPageList::Page* found = pages_->find(index, name, size_.width())) {
        if (show && found->isDownload()) {
            // rebuilt below: a finished download becomes the file's own page
            pages_->removeFromPager(*found);
        } else {
            if (show) {
                showPage(index, name);
            }
            return;
        }
    }
    // A record that yields no page view gets no page.
    ViewerPageList::Page page = makePage(index, record, name);
    if (!page.view) {
        return;
    }
    attachTap(page.view);
    // Pages sit at multiples of the page width, so index 2 on a page 1024 wide starts at x 2048.
    View::setFrame(page.view, QRect(index * size_.width(), 0, size_.width(), size_.height()));
    pages_->append(page);
    if (show) {
        showPage(index, name);
        showHint();
    }
    pages_->addToPager(page);
    // Building the first page also builds the second, unshown. With a single entry, that call
    // returns at the index check.
    if (index == 0) {
        showViewAtIndex(1, false);
    }
}

// Records the shown name, which gestureRecognizerShouldBegin and the open-with menu read.
void FileViewController::showPage(int index, const std::string& name) {
    scrollViewDownload()->setContentOffset(QPoint(index * size_.width(), 0));
    Layout::title(view())->setText(QString::fromStdString(lastComponent(name)));
    shownName_ = name;
}

ViewerPageList::Page FileViewController::makePage(int index, const Json& record,
                                                  const std::string& name) {
    ViewerPageList::Page page;
    page.name = name;
    QString url = QString::fromStdString(urlOf(record));
    if (auto file = localFile(name)) {
        page.view = open(*file);
    } else if (isAlbumAddress(url) || QString::fromStdString(name).startsWith("asset.")) {
        if (url.isEmpty()) {
            url = "assets-library://asset/" + QString::fromStdString(name);
        }
        page.view = open(url);
    } else {
        auto download =
            FileDownloadView::create(record, shared_from_this(), dataArray_, index, current_);
        // Kept by name so unloadPages spares the page while it downloads, and openWithIndex can
        // forget it once the file is there. A second download for the same name replaces the first
        // in the map.
        downloadList_[name] = download;
        page.download = download;
        page.view = download->view();
    }
    return page;
}

// A name starting with '/' is first tried as it stands. If that is not accepted, its last
// component is tried in the document folder, then history, then iphoto, and the first path
// DocumentFile::checked accepts wins.
std::optional<QString> FileViewController::localFile(const std::string& name) {
    std::string fileName = lastComponent(name);
    if (!Paths::isSafeName(fileName) || Paths::isReservedName(fileName)) {
        // the client's own files are never shown as an entry's file; the download page
        // refuses such a name with its message
        return std::nullopt;
    }
    if (!name.empty() && name.front() == '/') {
        if (auto inside = DocumentFile::checked(QString::fromStdString(name))) {
            return inside;
        }
    }
    std::string folder = IZENTCommon::documentFolder();
    for (const std::string& below : {folder, folder + "/history", folder + "/iphoto"}) {
        auto path = Paths::join(below, fileName);
        // A join the helper refuses is skipped, and the search goes on with the next folder.
        if (!path) {
            continue;
        }
        if (auto inside = DocumentFile::checked(QString::fromStdString(*path))) {
            return inside;
        }
    }
    return std::nullopt;
}

bool FileViewController::isAlbumAddress(const QString& path) {
    return path.startsWith("assets-library:") || path.startsWith("asset.");
}

bool FileViewController::isImageName(const QString& name) {
    std::string text = name.toStdString();
    return FileType::isImageFile(text) || PhotoLibrary::isPictureName(text);
}

bool FileViewController::isDocumentName(const QString& name) {
    return FileType::isDocFile(name.toStdString()) || OfficeConverter::isOfficeDocument(name) ||
           name.toLower().endsWith(".htm");
}

// The order settles overlaps. Any name whose lowercase form ends in "mp3" is audio before the
// movie check, and images and album addresses come before documents. Anything not known as a
// document falls to the unsupported page.
ViewerPage* FileViewController::open(const QString& path) {
    QString name = lastComponent(path);
    ViewerPage* page = nullptr;
    if (name.toLower().endsWith("mp3")) {
        page = new MediaPage(path, true, size_, current_);
    } else if (FileType::isMoviesFile(name.toStdString())) {
        page = new MediaPage(path, false, size_, current_);
    } else if (isImageName(name) || isAlbumAddress(path)) {
        page = new ImagePage(path, size_);
    } else if (!isDocumentName(name)) {
        page = unSupported(path);
    } else {
        page = new DocumentPage(path, size_);
    }
    // Wired before it is returned, so its play or open-with button works as soon as the page is
    // shown.
    wirePage(page);
    return page;
}

ViewerPage* FileViewController::unSupported(const QString& path) {
    return new UnsupportedPage(path, size_);
}

// The actions capture the viewer weakly, and a media page through a QPointer. A press after either
// is gone does nothing instead of reaching a freed object.
void FileViewController::wirePage(ViewerPage* page) {
    std::weak_ptr<Target> weak = weak_from_this();
    if (auto* media = qobject_cast<MediaPage*>(page)) {
        QPointer<MediaPage> guard(media);
        media->playButton()->addAction([weak, guard] {
            auto self = std::static_pointer_cast<FileViewController>(weak.lock());
            if (self && guard) {
                self->openMove(guard->path());  // doOpenMove:
            }
        });
    } else if (auto* unsupported = qobject_cast<UnsupportedPage*>(page)) {
        unsupported->openWithButton()->addAction([weak] {
            if (auto self = weak.lock()) {
                self->call("openWith", {});
            }
        });
    }
}

// A tap on a page toggles the top bar through handleLongPress, after setShouldBegin has filtered
// it. Both take the position in the viewer's own view, so their checks share one coordinate space.
void FileViewController::attachTap(QWidget* page) {
    std::weak_ptr<Target> weak = weak_from_this();
    auto* tap = new TapRecognizer(page, [weak](TapRecognizer& recognizer) {
        auto self = std::static_pointer_cast<FileViewController>(weak.lock());
        if (self) {
            self->handleLongPress(recognizer.locationIn(self->view()));
        }
    });
    tap->setShouldBegin([weak](GestureRecognizer& recognizer) {
        auto self = std::static_pointer_cast<FileViewController>(weak.lock());
        return self && self->gestureRecognizerShouldBegin(recognizer.locationIn(self->view()));
    });
}

// The hint shows once per document folder: an existing marker file stops later hints, and an
// overlay already on screen stops a second one. The marker is written after the overlay is added,
// so a failed write only lets the hint return next time.
void FileViewController::showHint() {
    std::string folder = IZENTCommon::documentFolder();
    auto marker = Paths::join(folder, kHintMarker);
    if (!marker || Paths::exists(*marker) || hintOverlay()) {
        return;
    }
    QWidget* root = view();
    auto* hint = new QWidget(root);
    View::setTag(hint, Layout::kHint);
    View::setFrame(hint, QRect(0, 0, 1024, 1024));
    auto* shade = new QWidget(hint);
    shade->setAutoFillBackground(true);
    shade->setPalette(QPalette(Qt::black));
    View::setFrame(shade, QRect(0, 0, 1024, 1024));
    View::setAlpha(shade, 0.5);
    auto* picture = new ImageView(hint);
    picture->setImage(Layout::kHintPicture);
    View::setFrame(picture, QRect((size_.width() - 435) / 2, 50, 435, 100));
    View::addSubview(root, hint);
    Paths::ensureFolder(folder);
    if (!AtomicFile::write(*marker, *marker)) {
        Log::line("无法写入提示标记: " + *marker);
    }
}

// Showing the page builds the download page at that index again as the file's own page. The
// download is then forgotten, so unloadPages no longer spares it.
void FileViewController::openWithIndex(int index, const std::string& name) {
    showViewAtIndex(index, true);
    downloadList_.erase(name);
}

// An index beyond the number of built pages is ignored. Zero and negative indexes, including the
// -1 that insertRecord passes for a new name, always reach the list.
void FileViewController::reloadToIndex(int index) {
    if (index > 0 && static_cast<int>(pages_->size()) < index) {
        return;
    }
    pages_->moveRightBefore(index, size_.width());
}

void FileViewController::reloadFromIndex(int index) {
    if (index > 0 && static_cast<int>(pages_->size()) < index) {
        return;
    }
    pages_->moveLeftAfter(index, size_.width());
}

// The list is emptied in place rather than replaced, so download pages holding the same pointer
// see it empty.
void FileViewController::removeAllView() {
    downloadList_.clear();
    *dataArray_ = Json::array();
    pages_->clear();
    pageControlDownload()->setNumberOfPages(0);
}

// Moves a record to the front. An entry of the same name is removed first, pages are shifted for
// its old position (or -1 when it is new), the record is inserted at 0, and the list is cut from
// the end to kMostEntries. For example, inserting b into [a, b, c] calls reloadToIndex(1) and
// gives [b, a, c].
void FileViewController::insertRecord(const Json& record) {
    std::string name = nameOf(record);
    int found = -1;
    for (int i = 0; i < entryCount(*dataArray_); ++i) {
        if (nameOf((*dataArray_)[i]) == name) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        dataArray_->erase(static_cast<std::size_t>(found));
    }
    reloadToIndex(found);
    dataArray_->insert(dataArray_->begin(), record);
    while (entryCount(*dataArray_) > kMostEntries) {
        dataArray_->erase(dataArray_->size() - 1);
    }
}

// A nameless record is ignored. The parent is asked to show the viewer before page 0 is built and
// shown.
void FileViewController::addRecord(const Json& record) {
    if (nameOf(record).empty()) {
        return;
    }
    insertRecord(record);
    if (auto parent = target_.lock()) {
        parent->call("playShowScrollViewDownload", {});
    }
    showViewAtIndex(0, true);
}

// Unlike addRecord, this neither shows the viewer nor scrolls to the page. Page 0 is built
// unshown, between a loading message and its timed dismissal.
void FileViewController::addToBackground(const Json& record) {
    if (nameOf(record).empty()) {
        return;
    }
    // the viewer is out of sight while a file is added in the background: the message shows
    // over the screen beneath it, never over the hidden viewer where it would stay unseen
    std::shared_ptr<Target> shownOver = shared_from_this();
    if (View::alpha(view()) == 0) {
        if (auto screen = target_.lock()) {
            shownOver = screen;
        }
    }
    IZENTCommon::sampleLoading(shownOver, std::string(kAdding));
    insertRecord(record);
    showViewAtIndex(0, false);
    IZENTCommon::unLoading(std::string(kAdded), static_cast<int>(kBackgroundMessageSeconds));
}

// Null for an index outside the list, or for a page not built yet.
QWidget* FileViewController::pageAt(int index) const {
    if (index < 0 || index >= entryCount(*dataArray_)) {
        return nullptr;
    }
    const auto* page = pages_->find(index, nameOf((*dataArray_)[index]), size_.width());
    return page ? page->view.data() : nullptr;
}

void FileViewController::scrollViewDidScroll() {
    int offset = scrollViewDownload()->contentOffset().x();
    // Integer division picks the page whose left edge has been passed, so offset 1500 on a page
    // 1024 wide gives page 1.
    pageControlDownload()->setCurrentPage(size_.width() > 0 ? offset / size_.width() : 0);
}

// The page the scroll settled on is built and shown, and only then are pages unloaded, so the page
// in view already exists.
void FileViewController::scrollViewDidEndDecelerating() {
    int index = scrollViewDownload()->contentOffset().x() / size_.width();
    showViewAtIndex(index, true);
    unloadPages();
}

void FileViewController::unloadPages() {
    // The predicate answers true for a page whose download is still held in downloadList_.
    pages_->unload([this](const ViewerPageList::Page& page) {
        for (const auto& [name, download] : downloadList_) {
            if (download == page.download) {
                return true;
            }
        }
        return false;
    });
}

void FileViewController::installKeys() {
    QWidget* root = view();
    // only while the viewer is in front and no alert waits
    auto bind = [this, root](const QKeySequence& keys, std::function<void()> act) {
        auto* shortcut = new QShortcut(keys, root);
        shortcut->setContext(Qt::WindowShortcut);
        // The check runs at each press, not at binding, because the viewer is hidden by alpha and
        // frame and its view stays alive.
        QObject::connect(shortcut, &QShortcut::activated, root, [this, root, act] {
            if (View::alpha(root) > 0 && root->isVisible() && AlertView::top() == nullptr) {
                act();
            }
        });
    };
    // A turn past the first or last page does nothing. Otherwise the dots move first, because
    // pageTurn reads the page from them.
    auto turnBy = [this](int step) {
        PageControl* dots = pageControlDownload();
        const int page = dots->currentPage() + step;
        if (page >= 0 && page < dots->numberOfPages()) {
            dots->setCurrentPage(page);
            pageTurn();
        }
    };
    bind(QKeySequence(Qt::Key_Left), [turnBy] { turnBy(-1); });
    bind(QKeySequence(Qt::Key_Right), [turnBy] { turnBy(1); });
    bind(QKeySequence(Qt::Key_Escape), [this] { call("returnParent", {}); });
    auto zoomBy = [this](int step) {
        auto* page = qobject_cast<ViewerPage*>(pageAt(pageControlDownload()->currentPage()));
        if (page) {
            page->zoom(step);
        }
    };
    // Plus and Equal both zoom in, Minus zooms out, and 0 passes step 0 to the page.
    for (const QKeySequence& in : {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}) {
        bind(in, [zoomBy] { zoomBy(1); });
    }
    bind(QKeySequence(Qt::Key_Minus), [zoomBy] { zoomBy(-1); });
    bind(QKeySequence(Qt::Key_0), [zoomBy] { zoomBy(0); });
}

void FileViewController::pageTurn() {
    int page = pageControlDownload()->currentPage();
    scrollViewDownload()->setContentOffset(QPoint(page * size_.width(), 0), true);
    // A turn by the dots settles on its page like a swipe: the page is loaded there.
    std::weak_ptr<Target> weak = weak_from_this();
    // The delay is the scroll animation plus 20 ms. The page is loaded only if the dots still show
    // it then, so in a quick series of turns to different pages only the last one loads.
    QTimer::singleShot(static_cast<int>(ScrollView::kAnimationSeconds * 1000) + 20, view(),
                       [weak, page] {
                           auto self = std::static_pointer_cast<FileViewController>(weak.lock());
                           if (self && self->pageControlDownload()->currentPage() == page) {
                               self->scrollViewDidEndDecelerating();
                           }
                       });
}

// Called for taps from attachTap. A tap below kBarTapHeight fades the top bar in or out; any alpha
// other than exactly 1 counts as hidden and fades in.
void FileViewController::handleLongPress(QPoint position) {
    if (position.y() < kBarTapHeight) {
        return;
    }
    QWidget* bar = View::viewWithTag(view(), Layout::kTopBar);
    double alpha = View::alpha(bar) == 1.0 ? 0.0 : 1.0;
    View::animate(bar, kBarFadeSeconds, [bar, alpha] { View::setAlpha(bar, alpha); });
}

// Taps above kNoTapHeight never start. On document and image pages any lower tap starts; on other
// pages, taps inside the centred kControlsBox are left to the page's own controls.
bool FileViewController::gestureRecognizerShouldBegin(QPoint position) const {
    if (position.y() < kNoTapHeight) {
        return false;
    }
    QString shown = QString::fromStdString(lastComponent(shownName_));
    if (isDocumentName(shown) || isImageName(shown)) {
        return true;
    }
    QRect controls((size_.width() - kControlsBox.width()) / 2,
                   (size_.height() - kControlsBox.height()) / 2, kControlsBox.width(),
                   kControlsBox.height());
    return !controls.contains(position);
}

// A downward swipe first removes the hint when one is shown, sliding it below the page and
// deleting it later. Only with no hint does it ask the parent to hide the viewer. The QPointer
// lets the delayed delete skip a hint already gone.
void FileViewController::handleSwipeFrom() {
    QPointer<QWidget> hint = hintOverlay();
    if (!hint) {
        if (auto parent = target_.lock()) {
            IZENTCommon::doDelegate(parent, "playHiddenScrollViewDownload");
        }
        return;
    }
    View::animate(hint, kHintSlideSeconds,
                  [hint] { View::setFrame(hint, QRect(0, 1024, 1024, 1024)); });
    QTimer::singleShot(static_cast<int>(kHintRemoveSeconds * 1000), view(), [hint] {
        if (hint) {
            hint->deleteLater();
        }
    });
}

void FileViewController::returnParent() {
    if (auto parent = target_.lock()) {
        IZENTCommon::doDelegate(parent, "playHiddenScrollViewDownload");
    }
}

void FileViewController::openWith2() {
    presentOpenWith(openWithAnchor(size_, true), true);
}

void FileViewController::openWith() {
    presentOpenWith(openWithAnchor(size_, false), false);
}

// The file is looked up by the shown entry's last name, first in the document folder, then iphoto.
// A reserved name skips the search and leaves the file empty. The menu is made on first use and
// reused.
void FileViewController::presentOpenWith(const QRect& anchor, bool fromTopBar) {
    std::string folder = IZENTCommon::documentFolder();
    std::string name = lastComponent(shownName_);
    QString file;
    // the client's own files (its stores, another file's traces) are never handed out as a
    // file of that name: a service file called "chahe.data" has no local copy
    const bool reserved = Paths::isReservedName(name);
    for (const std::string& below : {folder, folder + "/iphoto"}) {
        if (reserved) {
            break;
        }
        auto path = Paths::join(below, name);
        if (path && Paths::exists(*path)) {
            file = QString::fromStdString(*path);
            break;
        }
    }
    if (!openWithMenu_) {
        openWithMenu_ = new OpenWithMenu(view());
    }
    // OpenWith offers nothing for a file that is not the document folder's: the user then
    // sees that no application takes it
    openWithMenu_->present(
        file, anchor, view(),
        fromTopBar ? Popover::ArrowDirection::Up : Popover::ArrowDirection::Down);
}

void FileViewController::openMove(const QString& path) {
    if (videoPlayer_) {
        return;  // one player at a time
    }
    // A path that is not an existing file is read as a URL and turned into a local file path.
    QString file = QFileInfo::exists(path) ? path : QUrl(path).toLocalFile();
    auto* player = new MoviePlayer(file, view());
    videoPlayer_ = player;
    std::weak_ptr<Target> weak = weak_from_this();
    // The finish callback holds the viewer weakly, so a player that ends after the viewer is gone
    // does nothing.
    player->onFinished([weak](MoviePlayer::Finish, const QString& error) {
        if (auto self = std::static_pointer_cast<FileViewController>(weak.lock())) {
            self->moviePlayBackDidFinish(error);
        }
    });
    player->presentInDevice();
}

// Two known error texts each map to a message that is shown and then dismissed after
// kBackgroundMessageSeconds; any other end shows nothing. The player is then stopped, hidden and
// deleted later, and the pointer is cleared so openMove can start another.
void FileViewController::moviePlayBackDidFinish(const QString& error) {
    std::optional<std::string> message;
    if (error.contains("Cannot Open")) {
        message = kCannotOpen;
    } else if (error.contains("This movie format is not supported")) {
        message = kFormatRejected;
    }
    if (message) {
        IZENTCommon::sampleLoading(shared_from_this(), message);
        IZENTCommon::unLoading(message, static_cast<int>(kBackgroundMessageSeconds));
    }
    if (videoPlayer_) {
        videoPlayer_->stop();
        videoPlayer_->hide();
        videoPlayer_->deleteLater();
        videoPlayer_ = nullptr;
    }
}

}  // namespace kelvo
