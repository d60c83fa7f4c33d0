/*
 * Shows one file download as an overlay page that ends by opening the file, pausing or cancelling.
 * create() builds the page and starts it; a repeating timer then reads the partial and complete
 * files LocalStore gives for the name and updates the overlay until the complete file appears.
 * Buttons and the download's answer arrive as named calls. The page shares its list of records
 * with its owner, and both cancellation and the finish look the file up in it.
 */
#include "ui/viewer/FileDownloadView.h"

#include <filesystem>
#include <system_error>

#include "app/IZENTCommon.h"
#include "app/Presenter.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/kit/adapters/Timer.h"
#include "ui/kit/desktop/DesktopNotifier.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/FileDownloadViewLayout.h"

namespace kelvo {

namespace {

using Layout = FileDownloadViewLayout;

// Example: "a/b/report.pdf" gives "report.pdf"; a name without '/' is returned whole.
std::string lastPathComponent(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// -1 when the file is absent (or is no regular file).
int64_t fileSize(const std::optional<std::string>& path) {
    // The error_code forms throw nothing; a zero-length file gives 0 and still counts as present.
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) {
        return -1;
    }
    auto size = std::filesystem::file_size(*path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// The page's view: the overlay covers whatever it is made on whenever that is resized, so
// the page puts its parts back in place after every resize.
class PageWidget : public QWidget {
  public:
    explicit PageWidget(std::function<void()> resized) : resized_(std::move(resized)) {}

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        resized_();
    }

  private:
    std::function<void()> resized_;
};

}  // namespace

std::shared_ptr<FileDownloadView> FileDownloadView::create(const Json& record,
                                                           const std::shared_ptr<Target>& parent,
                                                           std::shared_ptr<Json> dataArray,
                                                           int index, int current) {
    // start() needs shared_from_this and weak_from_this, which only work once a shared_ptr owns
    // the page, so it cannot run in the constructor.
    std::shared_ptr<FileDownloadView> page(
        new FileDownloadView(record, parent, std::move(dataArray), index, current));
    page->start();
    return page;
}

FileDownloadView::FileDownloadView(const Json& record, const std::shared_ptr<Target>& parent,
                                   std::shared_ptr<Json> dataArray, int index, int current)
    : dictData_(record),
      target_(parent),
      dataArray_(std::move(dataArray)),
      index_(index),
      current_(current) {
    // Only the last path component is kept; a record without a string "name" leaves name_ empty.
    if (record.is_object() && record.contains("name") && record["name"].is_string()) {
        name_ = lastPathComponent(record["name"].get<std::string>());
    }
    handle("handleTimer:", [this](const Value&) { handleTimer(); });
    handle("setProcess", [this](const Value&) { setProcess(); });
    handle("stop:", [this](const Value&) { stop(); });
    handle("play:", [this](const Value&) { play(); });
    handle("close:", [this](const Value&) { close(); });
    handle(std::string(kCallBack) + ":", [this](const Value& result) { downloaded(result); });
}

FileDownloadView::~FileDownloadView() = default;

QWidget* FileDownloadView::loadView() {
    auto* page = new PageWidget([this] {
        // A resize before the view is loaded has nothing to lay out.
        if (isViewLoaded()) {
            Layout::apply(view(), current_);
        }
    });
    page->resize(ViewController::isLandscape(current_) ? QSize(1024, 748) : QSize(768, 1004));
    return page;
}

void FileDownloadView::viewDidLoad() {
    Layout::build(view(), current_);
    // one action per button: what the pause/start button does depends on the state
    Layout::button(view(), Layout::kPauseButton)->addAction([this] {
        // After a confirmed cancel, actionsCleared_ makes both buttons inert.
        if (!actionsCleared_) {
            call(paused_ ? "play:" : "stop:", Value());
        }
    });
    Layout::button(view(), Layout::kCloseButton)->addAction([this] {
        if (!actionsCleared_) {
            call("close:", Value());
        }
    });
}

ProgressHud* FileDownloadView::hud() {
    return Layout::overlay(view());
}

bool FileDownloadView::isTicking() const {
    // True only while a timer exists and has not been invalidated.
    return timer_ && timer_->isValid();
}

void FileDownloadView::start() {
    ProgressHud* overlay = hud();
    LocalStore store = LocalStore::current();
    auto partial = store.partialFile(name_);
    // A name the pool already downloads keeps its transfer; the overlay only gets the name and is
    // shown.
    if (!FileDownloadPool::pool()->containsFile(name_)) {
        // A partial file from before, even an empty one, shows as paused instead of restarting;
        // with none, the download starts now.
        if (fileSize(partial) >= 0) {
            overlay->setMode(ProgressHud::Mode::Determinate);
            overlay->setLabelText(kUnknownProgress);
            showPaused(true);
        } else {
            overlay->setLabelText(kConnecting);
            startDownload();
        }
    }
    overlay->setDetailsLabelText(QString::fromStdString(name_));
    overlay->show(true);
    Layout::apply(view(), current_);  // showing spreads the overlay over the page
    if (!partial) {
        // a name that can have no place in the document folder never gets a file to watch;
        // the download refuses it with its own message
        return;
    }
    startTimer();
}

void FileDownloadView::startDownload() {
    auto download = FileDownloadPool::pool()->get();
    // The download's answer reaches the kCallBack handler through the target set here.
    download->setTarget(shared_from_this());
    info_ = FileInfo::fromDictNeedRease(dictData_);
    download->fileDownload(info_, kCallBack);
}

void FileDownloadView::startTimer() {
    // the page's own clock, not an answer: it runs after the view went too, to stop itself
    std::weak_ptr<Target> weak = weak_from_this();
    // Capturing only a weak pointer, the repeating timer never keeps the page alive, and a page
    // that is gone makes the tick do nothing.
    timer_ = Timer::scheduled(kTickSeconds, true, [weak] {
        if (auto self = std::static_pointer_cast<FileDownloadView>(weak.lock())) {
            self->handleTimer();
        }
    });
}

void FileDownloadView::stopTimer() {
    if (timer_) {
        timer_->invalidate();
    }
}

void FileDownloadView::showPaused(bool paused) {
    paused_ = paused;
    Layout::button(view(), Layout::kPauseButton)
        ->setImage(paused ? Layout::kStartPicture : Layout::kPausePicture);
}

void FileDownloadView::handleTimer() {
    if (!isViewLoaded() || !ViewController::widgetsUsable()) {
        // the page went with its pager while a download still holds it: nothing to show
        stopTimer();
        return;
    }
    // The complete file decides: until it exists, each tick only refreshes the progress.
    auto complete = LocalStore::current().completeFile(name_);
    if (fileSize(complete) < 0) {
        setProcess();
        return;
    }
    finish(*complete);
}

void FileDownloadView::finish(const std::string& complete) {
    ProgressHud* overlay = hud();
    overlay->setProgress(1.0);
    overlay->setLabelText(kFinished);
    stopTimer();
    // Without a living owner the overlay shows finished but the view stays.
    if (auto owner = target_.lock()) {
        // The position is looked up again, since cancellations may have shortened the shared list.
        Json place{{"index", positionInList()}, {"name", lastPathComponent(complete)}};
        IZENTCommon::doDelegate(owner, "openWithIndex:name:", place);
        View::removeFromSuperview(view());
    }
}

void FileDownloadView::downloaded(const Value& result) {
    // Anything other than a text answer counts as a failure, as does the text kFailed.
    const bool succeeded = result.isText() && result.text() != kFailed;
    DesktopNotifier::transferEnded(DesktopNotifier::Transfer::Download, succeeded,
                                   QString::fromStdString(name_));
}

int FileDownloadView::positionInList() const {
    if (dataArray_ && dataArray_->is_array()) {
        for (std::size_t i = 0; i < dataArray_->size(); ++i) {
            const Json& entry = (*dataArray_)[i];
            // Example: with records a, b, c and name_ c this returns 2; no match falls back to
            // index_.
            if (entry.is_object() && entry.value("name", Json()) == Json(name_)) {
                return static_cast<int>(i);
            }
        }
    }
    return index_;
}

double FileDownloadView::total() const {
    if (!dictData_.is_object() || !dictData_.contains("size")) {
        return 0;
    }
    return static_cast<double>(FileInfo::sizeValue(dictData_["size"]));
}

std::uint64_t FileDownloadView::hashStepsOf(const std::string& name) {
    for (const auto& download : FileDownloadPool::pool()->pools()) {
        // The first pool download for the name gives the count; none gives 0.
        if (download->fileList() && download->fileList()->name() == name) {
            return download->hashSteps();
        }
    }
    return 0;
}

void FileDownloadView::setProcess() {
    // Without a partial file the overlay keeps what it showed.
    int64_t size = fileSize(LocalStore::current().partialFile(name_));
    if (size < 0) {
        return;
    }
    ProgressHud* overlay = hud();
    double whole = total();
    if (whole > 0) {
        // Example: 512 of 2048 bytes gives 0.25 and the label "25.00 %".
        overlay->setProgress(static_cast<double>(size) / whole);
        overlay->setLabelText(percentText(static_cast<double>(size) / whole));
    } else {
        // a record without a size gives no quotient: the overlay spins instead
        overlay->setMode(ProgressHud::Mode::Busy);
        overlay->setLabelText(kUnknownProgress);
    }
    overlay->setDetailsLabelText(
        shortName(QString::fromStdString(name_), kDetailsCharacters, kDetailsCharacters));

    auto now = std::chrono::steady_clock::now();
    // A change in the hash step count counts as progress, so hashing a file that no longer grows
    // does not look stalled.
    if (const std::uint64_t steps = hashStepsOf(name_); steps != lastHashSteps_) {
        lastHashSteps_ = steps;
        lastTime_ = now;
    }
    // Growth resets the clock only past zero bytes, so an empty partial file never starts a stall
    // count.
    if (lastSize_ < size) {
        lastSize_ = size;
        if (lastSize_ > 0) {
            lastTime_ = now;
        }
    }
    // A default time_point means no progress was ever seen. A size unchanged for longer than
    // kStallSeconds drops the download from the pool and shows paused; lastSize_ = -1 makes any
    // size after a restart count as growth.
    if (lastSize_ > 0 && lastTime_ != std::chrono::steady_clock::time_point{} &&
        size == lastSize_ && now - lastTime_ > kStallSeconds) {
        if (whole > 0) {
            overlay->setMode(ProgressHud::Mode::Determinate);
            overlay->setProgress(static_cast<double>(size) / whole);
        }
        showPaused(true);
        FileDownloadPool::pool()->removeDownload(name_);
        stopTimer();
        lastSize_ = -1;
    }
}

void FileDownloadView::stop() {
    // Determinate only with a known size; a sizeless record keeps its busy spinner.
    if (total() > 0) {
        hud()->setMode(ProgressHud::Mode::Determinate);
    }
    showPaused(true);
    FileDownloadPool::pool()->removeDownload(name_);
    stopTimer();
    setProcess();
}

void FileDownloadView::play() {
    hud()->setMode(ProgressHud::Mode::Busy);
    showPaused(false);
    startDownload();
    startTimer();
}

void FileDownloadView::close() {
    std::weak_ptr<Target> weak = weak_from_this();
    // Only a false flag, on a page still alive, goes on to cancelConfirmed.
    Presenter::current().ask(kCancelQuestion, "取消", {"确定"}, [weak](bool cancelled) {
        auto self = std::static_pointer_cast<FileDownloadView>(weak.lock());
        if (self && !cancelled) {
            self->cancelConfirmed();
        }
    });
}

void FileDownloadView::cancelConfirmed() {
    // Every pool download under this name is cancelled, not only the first.
    for (const auto& download : FileDownloadPool::pool()->pools()) {
        if (download->fileList() && download->fileList()->name() == name_) {
            download->cancleDownload();
        }
    }
    actionsCleared_ = true;
    stopTimer();
    LocalStore store = LocalStore::current();
    // Partial data and its info file go only while no complete file exists, so a finished download
    // keeps its file; removal errors are ignored.
    if (fileSize(store.completeFile(name_)) < 0) {
        std::error_code error;
        for (const auto& path : {store.partialFile(name_), store.fileInfoFile(name_)}) {
            if (path) {
                std::filesystem::remove(*path, error);
            }
        }
    }
    ProgressHud* overlay = hud();
    overlay->setProgress(0);
    overlay->setLabelText(kCancelled);
    if (auto owner = target_.lock()) {
        if (dataArray_ && dataArray_->is_array()) {
            for (std::size_t i = 0; i < dataArray_->size(); ++i) {
                const Json& entry = (*dataArray_)[i];
                if (entry.is_object() && entry.value("name", Json()) == Json(name_)) {
                    // The record leaves the shared list and the owner redraws from the gap:
                    // erasing index 2 sends showViewAtIndex 2 and reloadFromIndex 3.
                    dataArray_->erase(i);
                    int at = static_cast<int>(i);
                    IZENTCommon::doDelegate(
                        owner, "showViewAtIndex:isShow:", Json{{"index", at}, {"isShow", true}});
                    IZENTCommon::doDelegate(owner, "reloadFromIndex:", Json(at + 1));
                    break;
                }
            }
        }
    }
    // Unlike finish(), the view goes even without an owner.
    View::removeFromSuperview(view());
}

void FileDownloadView::setCurrent(int orientation) {
    current_ = orientation;
    // Keeps the page's position and swaps only its size: 1024 x 748 in landscape, 768 x 1004
    // otherwise.
    View::setFrame(view(), ViewController::isLandscape(orientation)
                               ? QRect(view()->pos(), QSize(1024, 748))
                               : QRect(view()->pos(), QSize(768, 1004)));
    Layout::apply(view(), orientation);
}

QString FileDownloadView::shortName(const QString& name, std::size_t limit, std::size_t cut) {
    // Counted in code points, so no character is split: 25 letters with limit 20 and cut 15 give
    // the first 15 and "...".
    std::u32string letters = name.toStdU32String();
    if (letters.size() <= limit) {
        return name;
    }
    return QString::fromStdU32String(letters.substr(0, cut)) + "...";
}

QString FileDownloadView::percentText(double progress) {
    // progress is a fraction, so 0.256 gives "25.60 %"; "%%" prints the sign.
    return QString::asprintf("%.2f %%", progress * 100);
}

}  // namespace kelvo
