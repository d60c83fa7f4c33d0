/*
 * Runs the album tab of the main screen. A Relay receives named messages from the backup run and
 * the top bar and routes them to the grid, the counts and the title. fileList2 walks the photo
 * library on a worker thread, marking each photo backed up from the backup map, the digests and
 * the run's listing. drawGrid then shows the photos of the chosen filter (0 all, 1 backed up, 2
 * not backed up). Picks, starting and stopping go through BackupRun, and its progress comes back
 * as backupStatus:, backupFailed:, backupStopped: and backupFinished:. alive_ and the walk_ ticket
 * keep late callbacks from acting on a destroyed section or on a walk that has been superseded.
 */
#include "ui/main/AlbumSection.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QString>
#include <QThreadPool>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Relay.h"
#include "app/RunLoop.h"
#include "files/LocalStore.h"
#include "transfer/BackupMap.h"
#include "transfer/BackupRun.h"
#include "transfer/PhotoDigests.h"
#include "transfer/PhotoLibrary.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/desktop/DesktopNotifier.h"
#include "ui/kit/pictures/PictureWorkers.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"
#include "ui/main/DesktopUpload.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/ImageTopView.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/Section.h"

namespace kelvo {

namespace {

using Layout = MyKelvoLayout;
namespace fs = std::filesystem;

// Tags of the three filter buttons, in filter order; both the tag and picture tables are indexed
// by filter number.
constexpr int kFilterTags[] = {Layout::kFilterAll, Layout::kFilterBacked, Layout::kFilterNotBacked};
// the filter buttons' pictures, per filter chosen
constexpr const char* kFilterPictures[3][3] = {
    {"已选全部按钮", "已备份按钮", "未备份按钮"},
    {"全部按钮", "已选已备份按钮", "未备份按钮"},
    {"全部按钮", "已备份按钮", "已选未备份按钮"},
};
// Frames of the top bar, upright at index 0 and landscape at index 1. It is made at y 0 and moved
// to y 1 on every redraw.
constexpr QRect kTopViewMade[2] = {{593, 0, 500, 51}, {849, 0, 500, 51}};
constexpr QRect kTopViewLaidOut[2] = {{593, 1, 500, 51}, {849, 1, 500, 51}};

bool shownWith(int filter, const AlbumGrid::Photo& photo) {
    // Filter 0 shows everything and filter 1 only backed-up photos. Any other filter shows photos
    // not backed up: with filter 2, (false) == backedUp holds only for photos not backed up.
    return filter == 0 || (filter == 1) == photo.backedUp;
}

// The walk of the library, on a worker thread: the photos with their backed-up state from
// the backup map and the names of the backup folder's listing.
std::optional<std::vector<AlbumGrid::Photo>> walk(const PhotoLibrary& library,
                                                  const std::string& mapPath,
                                                  const std::string& digestsPath,
                                                  const BackupRun::Listed& listed,
                                                  std::string* error) {
    auto found = library.photos(error);
    // The library's error text goes back through error, and walked uses it to choose what to show.
    if (!found) {
        return std::nullopt;
    }
    BackupMap map(mapPath);
    // a photo is read only the first time and after an edit: the digests are kept
    PhotoDigests digests(digestsPath);
    std::vector<AlbumGrid::Photo> photos;
    photos.reserve(found->size());
    for (const auto& photo : *found) {
        photos.push_back(
            {photo.address, photo.path, BackupRun::isBackedUp(photo, map, listed, digests)});
    }
    // Saved after the loop, so digests computed during this walk are kept for the next one.
    digests.save();
    return photos;
}

}  // namespace

AlbumSection::AlbumSection(SectionScreen screen)
    : screen_(std::move(screen)), relay_(std::make_shared<Relay>("AlbumSection")) {
    std::weak_ptr<bool> alive = alive_;
    // Every relay handler is wrapped in a check of alive_, since the handlers capture this and the
    // relay may outlive the section.
    auto on = [this, alive](const char* name, std::function<void(const Value&)> step) {
        relay_->on(name, [alive, step](const Value& value) {
            if (!alive.expired()) {
                step(value);
            }
        });
    };
    on("doPhoto:", [this](const Value& value) {
        // Only an integer payload is accepted; anything else is ignored.
        if (value.isJson() && value.json().is_number_integer()) {
            doPhoto(value.json().get<int>());
        }
    });
    // A backupedPhoto: message makes the section walk the library again and redraw.
    on("backupedPhoto:", [this](const Value&) { fileList2(); });
    // without the listing nothing can be told backed up: the grid is not drawn
    on("backupListFailed:",
       [](const Value& value) { IZENTCommon::unLoading(value.text(), kMessageSeconds); });
    on("backupStatus:", [this](const Value& value) { backupStatus(value.json()); });
    on("backupFailed:", [this](const Value& value) { backupFailed(value.json()); });
    on("backupStopped:", [this](const Value& value) { backupStopped(value.text()); });
    on("backupFinished:", [this](const Value& value) { backupFinished(value.json()); });

    grid_.onTap([this](const std::string& address) { addCurrentFile(address); });
    grid_.onLongPress([this](const std::string& address) { handleLongPress(address); });
    grid_.isPicked([this](const std::string& address) {
        const auto& picked = uploadList();
        return std::find(picked.begin(), picked.end(), address) != picked.end();
    });
    // Each filter button gets its picture from the row of the current filter. Its click is dropped
    // once the section is gone.
    for (int filter = 0; filter < 3; ++filter) {
        Button* button = Layout::button(screen_.view, kFilterTags[filter]);
        button->setImage(kFilterPictures[currentPhoto_][filter]);
        button->addAction([this, alive, filter] {
            if (!alive.expired()) {
                reloadPhoto(filter);
            }
        });
    }
    makeRun();
}

AlbumSection::~AlbumSection() {
    // an upload under way must not go on for a screen that is gone
    if (run_ && run_->running()) {
        run_->stop();
    }
    grid_.clear();
}

void AlbumSection::makeRun() {
    // the album folder is read from the configuration each time the section starts afresh;
    // the same folder keeps its run, whose listing may still be on its way
    PhotoLibrary library = PhotoLibrary::current();
    // A new run is made only when there is none or the configured album folder differs from the
    // current run's folder.
    if (!run_ || run_->library().folder() != library.folder()) {
        run_ = std::make_shared<BackupRun>(relay_, std::move(library));
    }
}

const std::vector<std::string>& AlbumSection::uploadList() const {
    return run_->uploadList();
}

bool AlbumSection::running() const {
    return run_->running();
}

void AlbumSection::show() {
    View::setAlpha(Layout::find(screen_.view, Layout::kPhotoFilter), 1);
    FolderGrid::emptyArea(Layout::content(screen_.view));
    ensureTopView();
    // With picks or a run under way, the existing photo view is only revealed, without reading
    // anything again.
    if (!uploadList().empty() || running()) {
        View::setAlpha(Layout::find(screen_.view, Layout::kPhotoView), 1);
        return;
    }
    // Otherwise the section starts afresh and asks the run for the backup folder's listing. The
    // grid is drawn by fileList2 when the relay's backupedPhoto: message arrives.
    makeRun();
    topView_->setCount(0);
    topView_->setTitle();
    IZENTCommon::sampleLoading(screen_.target.lock(), std::string(kReading));
    myPhotoList();
}

void AlbumSection::redraw() {
    if (topView_) {
        const bool landscape = ViewController::isLandscape(screen_.orientation());
        View::setFrame(topView_, kTopViewLaidOut[landscape ? 1 : 0]);
    }
    // walk_ is above zero only after a walk has started. The grid is then redrawn from photos_ in
    // the new orientation.
    if (walk_ > 0) {
        drawGrid();
    }
    placeMissingFolder();
}

void AlbumSection::myPhotoList() {
    IZENTCommon::sampleLoading(screen_.target.lock(), std::string(kSyncing));
    run_->myPhotoList();
}

void AlbumSection::fileList2(bool closesOverlay) {
    View::setAlpha(Layout::find(screen_.view, Layout::kPhotoView), 1);
    grid_.clear();
    // Each walk takes a new ticket; a result is applied only if its ticket is still the latest, so
    // earlier walks are dropped.
    const std::uint64_t ticket = ++walk_;
    std::weak_ptr<bool> alive = alive_;
    // Everything the worker needs is copied into the task. this is used only in the posted step,
    // after the alive check.
    PictureWorkers::pool()->start([this, alive, ticket, closesOverlay, library = run_->library(),
                                   mapPath = LocalStore::current().backupMapFile(),
                                   digestsPath = PhotoDigests::currentPath(),
                                   listed = BackupRun::listedOf(run_->myPhoto())] {
        std::string error;
        auto photos = kelvo::walk(library, mapPath, digestsPath, listed, &error);
        RunLoop::main().post(
            [this, alive, ticket, closesOverlay, photos = std::move(photos), error] {
                if (!alive.expired() && ticket == walk_) {
                    walked(photos, error, closesOverlay);
                }
            });
    });
    ensureTopView();
}

void AlbumSection::walked(std::optional<std::vector<AlbumGrid::Photo>> photos,
                          const std::string& error, bool closesOverlay) {
    // Failures are tried in order: a missing folder gets a label in the grid area, a permission
    // error gets an alert, and anything else a message for kMessageSeconds.
    if (!photos) {
        Log::line("相册访问失败 =" + error);
        if (auto missing = missingFolderText(error, run_->library().folder())) {
            IZENTCommon::unLoading(std::nullopt, 0);
            showMissingFolder(*missing);
            return;
        }
        if (auto alert = deniedAlert(error)) {
            IZENTCommon::unLoading(std::nullopt, 0);
            IZENTCommon::alert(*alert);
        } else {
            IZENTCommon::unLoading(std::string(kAccessFailed), kMessageSeconds);
        }
        return;
    }
    photos_ = std::move(*photos);
    removeMissingFolder();
    drawGrid();
    // afterRun passes false so the run's message stays up while the grid is redrawn.
    if (closesOverlay) {
        IZENTCommon::unLoading(std::nullopt, 0);
    }
}

void AlbumSection::drawGrid() {
    std::vector<AlbumGrid::Photo> shown;
    for (const auto& photo : photos_) {
        // Only the grid is filtered; showCounts still counts every photo.
        if (shownWith(currentPhoto_, photo)) {
            shown.push_back(photo);
        }
    }
    grid_.draw(Layout::photoContent(screen_.view), std::move(shown),
               ViewController::isLandscape(screen_.orientation()));
    showCounts();
}

void AlbumSection::showCounts() {
    int backedUp = 0;
    for (const auto& photo : photos_) {
        backedUp += photo.backedUp ? 1 : 0;
    }
    // Counts over all photos, whatever the filter: with 10 photos of which 3 are backed up, the
    // label gets 3 and 7.
    auto* label = qobject_cast<Label*>(Layout::find(screen_.view, Layout::kPhotoStatus));
    label->setText(
        QString::fromStdString(counts(backedUp, static_cast<int>(photos_.size()) - backedUp)));
}

std::string AlbumSection::counts(int backedUp, int notBackedUp) {
    // kCounts takes the backed-up number as %1 and the not-backed-up number as %2.
    return QString(kCounts).arg(backedUp).arg(notBackedUp).toStdString();
}

std::optional<std::string> AlbumSection::deniedAlert(const std::string& error) {
    // the album folder is there but its owner does not let this user read it
    if (error.find("Permission denied") != std::string::npos ||
        error.find("Global denied access") != std::string::npos) {
        return std::string(kAccessDenied);
    }
    return std::nullopt;
}

std::optional<std::string> AlbumSection::missingFolderText(const std::string& error,
                                                           const std::string& folder) {
    // Only a "No such file or directory" error counts as a missing folder; the folder is put into
    // kNoAlbumFolder.
    if (error.find("No such file or directory") == std::string::npos) {
        return std::nullopt;
    }
    return QString::fromUtf8(kNoAlbumFolder).arg(QString::fromStdString(folder)).toStdString();
}

void AlbumSection::removeMissingFolder() {
    ScrollView* area = Layout::photoContent(screen_.view);
    // Deleting null does nothing, so this is harmless when no label is present.
    delete area->contentView()->findChild<Label*>(kMissingFolderName);
}

void AlbumSection::placeMissingFolder() {
    ScrollView* area = Layout::photoContent(screen_.view);
    if (auto* label = area->contentView()->findChild<Label*>(kMissingFolderName)) {
        // as wide as the area in either orientation
        const int width = std::max(0, area->width() - 2 * kMissingFolderMargin);
        View::setFrame(label,
                       QRect(kMissingFolderMargin, kMissingFolderTop, width, kMissingFolderHeight));
    }
}

void AlbumSection::showMissingFolder(const std::string& text) {
    Log::line(text);
    // Photos are cleared so that a later redraw draws nothing and the counts read zero.
    photos_.clear();
    grid_.clear();
    removeMissingFolder();
    ScrollView* area = Layout::photoContent(screen_.view);
    auto* label = new Label(QString::fromStdString(text), area->contentView());
    label->setObjectName(kMissingFolderName);
    label->setWordWrap(true);
    label->setFontSize(kMissingFolderFontSize, true);
    label->setTextColor(Qt::gray);
    label->setTextAlignment(Qt::AlignCenter);
    placeMissingFolder();
    label->show();
    showCounts();
}

void AlbumSection::ensureTopView() {
    if (topView_) {
        return;
    }
    const bool landscape = ViewController::isLandscape(screen_.orientation());
    // The top bar is a child of the photo filter view and sends its button messages, such as
    // doPhoto:, to this section's relay.
    topView_ = new ImageTopView(Layout::find(screen_.view, Layout::kPhotoFilter));
    topView_->initWithTarget(relay_);
    View::setFrame(topView_, kTopViewMade[landscape ? 1 : 0]);
    topView_->setCount(0);
    topView_->setTitle();
    topView_->show();
}

void AlbumSection::setTitle(bool running) {
    // The count is the size of the upload list. setTitle2 is the title shown while a run is going.
    topView_->setCount(static_cast<int>(uploadList().size()));
    if (running) {
        topView_->setTitle2();
    } else {
        topView_->setTitle();
    }
}

void AlbumSection::reloadPhoto(int filter) {
    // Choosing the current filter or one outside 0 to 2 does nothing. A running upload is stopped
    // before the switch.
    if (filter == currentPhoto_ || filter < 0 || filter > 2) {
        return;
    }
    if (running()) {
        stopRun();
    }
    IZENTCommon::sampleLoading(screen_.target.lock(), std::string(kSwitching));
    std::weak_ptr<bool> alive = alive_;
    // The switch happens kSwitchSeconds later, after the loading message is up.
    RunLoop::main().postDelayed(kSwitchSeconds, [this, alive, filter] {
        if (!alive.expired()) {
            reloadPhotoed(filter);
        }
    });
}

void AlbumSection::reloadPhotoed(int filter) {
    for (int i = 0; i < 3; ++i) {
        Layout::button(screen_.view, kFilterTags[i])->setImage(kFilterPictures[filter][i]);
    }
    currentPhoto_ = filter;
    // Switching filters clears the picks and puts the select-all button back in its select-all
    // state.
    run_->setUploadList({});
    ensureTopView();
    View::setTag(topView_->selectAllButton(), ImageTopView::kSelectAllTag);
    topView_->selectAllButton()->setBackgroundImage(ImageTopView::kSelectAllPicture);
    setTitle(false);
    fileList2();
}

void AlbumSection::addCurrentFile(const std::string& address) {
    run_->addCurrentFile(address);
    // Refreshing the cell redraws its selection mark from the isPicked hook, which reads the run's
    // upload list.
    grid_.refresh(address);
    setTitle(running());
}

void AlbumSection::doPhoto(int tag) {
    // The select and unselect tags toggle the picks; any other tag starts or stops the run.
    if (tag == ImageTopView::kSelectAllTag || tag == ImageTopView::kUnselectAllTag) {
        selectAll(tag);
    } else {
        startOrStop();
    }
}

void AlbumSection::selectAll(int tag) {
    // Acts only under filter 2, where the grid holds only photos not backed up; taps on backed-up
    // photos are ignored anyway.
    if (currentPhoto_ != 2) {
        return;
    }
    Button* button = topView_->selectAllButton();
    std::vector<std::string> picked;
    if (tag == ImageTopView::kSelectAllTag) {
        // Select-all picks every photo the grid shows, and unselect leaves the list empty. In both
        // cases the button flips to the other state.
        for (const auto& photo : grid_.photos()) {
            picked.push_back(photo.address);
        }
        button->setBackgroundImage(ImageTopView::kUnselectAllPicture);
        View::setTag(button, ImageTopView::kUnselectAllTag);
    } else {
        button->setBackgroundImage(ImageTopView::kSelectAllPicture);
        View::setTag(button, ImageTopView::kSelectAllTag);
    }
    run_->setUploadList(std::move(picked));
    grid_.refreshAll();
    setTitle(running());
}

void AlbumSection::startOrStop() {
    // Nothing picked and no run going: the user is told and nothing starts.
    if (uploadList().empty() && !running()) {
        IZENTCommon::alert(kNothingPicked);
        return;
    }
    if (topView_->offersStart() && DesktopUpload::running()) {
        // one uploader serves the program: the files from the desktop go first
        IZENTCommon::alert(DesktopUpload::kBusy);
        return;
    }
    // A top bar not offering start means a run is going. It is stopped, the overlay closes and the
    // grid is rebuilt.
    if (!topView_->offersStart()) {
        stopRun();
        IZENTCommon::unLoading(std::nullopt, 0);
        afterRun(true);
        return;
    }
    std::vector<PhotoLibrary::Photo> known;
    known.reserve(photos_.size());
    for (const auto& photo : photos_) {
        // Every walked photo is passed, not only those shown. The name is the file name of the
        // path: "/a/b/IMG_1.jpg" gives "IMG_1.jpg".
        known.push_back({fs::path(photo.path).filename().string(), photo.path, photo.address});
    }
    run_->knowPhotos(std::move(known));
    run_->start();
    setTitle(true);
    showUploading();
}

void AlbumSection::showUploading() {
    // over the grid alone: the toolbar's stop button stays usable
    if (QtPresenter* presenter = QtPresenter::installed()) {
        presenter->sampleLoadingOver(Layout::photoContent(screen_.view), std::string(kUploading));
    } else {
        IZENTCommon::sampleLoading(screen_.target.lock(), std::string(kUploading));
    }
}

void AlbumSection::stopRun() {
    run_->stop();
    // Taking the progress away hides the bar on the photo that was uploading.
    grid_.setProgress(std::nullopt, 0);
    setTitle(false);
}

void AlbumSection::afterRun(bool rebuild) {
    setTitle(false);
    grid_.setProgress(std::nullopt, 0);
    // The grid is rebuilt only under filter 2 while the album section is showing, so photos just
    // backed up drop out of the not-backed-up grid.
    if (rebuild && currentPhoto_ == 2 && screen_.section() == kAlbumSection) {
        // the run's message stays up while the grid is made again
        fileList2(false);
    }
}

void AlbumSection::backupStatus(const Json& status) {
    if (!status.is_object()) {
        return;
    }
    const std::string photo = status.value("photo", "");
    const std::string text = status.value("status", "");
    // "-1" shows an empty bar, and "success" fills the bar, marks the photo backed up and updates
    // counts and title. Other values are taken as percentages of one to three digits, except 0,
    // 101 and 102. For example, "45" gives 0.45, "250" is capped to 1.0, and "abc" or "1000" are
    // ignored.
    if (text == "-1") {
        grid_.setProgress(photo, 0);
    } else if (text == "success") {
        grid_.setProgress(photo, 1);
        grid_.setBackedUp(photo);
        for (auto& shown : photos_) {
            if (shown.address == photo) {
                shown.backedUp = true;
            }
        }
        showCounts();
        topView_->setCount(static_cast<int>(uploadList().size()) - 1);
        topView_->setTitle2();
        // After success the bar is taken away, leaving only the backed-up mark.
        grid_.setProgress(std::nullopt, 0);
    } else if (!text.empty() && text.size() <= 3 &&
               text.find_first_not_of("0123456789") == std::string::npos && text != "0" &&
               text != "101" && text != "102") {
        grid_.setProgress(photo, std::min(100, std::stoi(text)) / 100.0);
    }
}

// the run goes on with the next photo: the desktop hears of the photo with the run's end
void AlbumSection::backupFailed(const Json& failure) {
    const std::string photo = failure.is_object() ? failure.value("photo", "") : std::string();
    // The photo's cell shows the unreadable text from now on, and its progress bar goes.
    grid_.setUnreadable(photo);
    grid_.setProgress(std::nullopt, 0);
    setTitle(running());
}

void AlbumSection::backupStopped(const std::string& why) {
    // The duplicate message stays up for kDuplicateSeconds. The desktop is told the backup ended
    // without success, and the grid is not rebuilt.
    const bool duplicate = why == BackupRun::kDuplicateMessage;
    IZENTCommon::unLoading(why, duplicate ? kDuplicateSeconds : kMessageSeconds);
    DesktopNotifier::transferEnded(DesktopNotifier::Transfer::Backup, false,
                                   QString::fromStdString(why));
    afterRun(false);
}

void AlbumSection::backupFinished(const Json& result) {
    IZENTCommon::unLoading(std::string(kFinished), kMessageSeconds);
    DesktopNotifier::transferEnded(DesktopNotifier::Transfer::Backup, true, finishedText(result));
    // A finished run rebuilds the grid, if afterRun's conditions hold, so new backed-up marks and
    // counts show.
    afterRun(true);
}

QString AlbumSection::finishedText(const Json& result) {
    const auto count = [&result](const char* key) -> std::size_t {
        // The size of the array under that key, or zero when the key is missing or not an array.
        return result.is_object() && result.contains(key) && result[key].is_array()
                   ? result[key].size()
                   : 0;
    };
    const std::size_t uploaded = count("uploaded");
    const std::size_t failed = count("failed");
    // A single upload with no failures reports just that entry's text. Otherwise the summary
    // carries the upload count, with the failure count appended when there are failures, for
    // example 3 and 1.
    if (uploaded == 1 && failed == 0 && result["uploaded"][0].is_string()) {
        return QString::fromStdString(result["uploaded"][0].get<std::string>());
    }
    QString text = QStringLiteral("已备份 %1 张照片").arg(uploaded);
    if (failed > 0) {
        text += QStringLiteral("，%1 张无法读取").arg(failed);
    }
    return text;
}

void AlbumSection::handleLongPress(const std::string& address) {
    auto key = BackupMap::photoKey(address);
    FolderBrowser* browser = screen_.browser ? screen_.browser() : nullptr;
    // Nothing happens when the address yields no key or no browser is available. Otherwise the
    // file is downloaded through the browser's actions under that key.
    if (!key || !browser) {
        return;
    }
    browser->actions().beforeDownloadFile(Json{{"name", *key}, {"url", address}});
}

}  // namespace kelvo
