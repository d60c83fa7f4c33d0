/*
 * Uploads local files and folders into one service folder as a queue of steps that run one at a
 * time. planNext turns each chosen path into Step entries, pausing on an AlertView when its name
 * is already in shown_. planFolder adds a folder's contents depth-first, and runNext then issues
 * one createFolder or uploadFileWithPath per step. Each service answer comes back through the
 * handlers install registers, which call stepDone or stepFailed and so runNext again; a
 * replacement goes through upload, delete and rename before it counts. nextStep_ stays one past
 * the step in flight, and finish clears the single running instance held by current().
 */
#include "ui/main/DesktopUpload.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QStringList>

#include "app/Log.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "files/RemoteName.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadErrorText.h"
#include "ui/kit/desktop/DesktopNotifier.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/ProgressHud.h"

namespace kelvo {

namespace fs = std::filesystem;

namespace {

// The one running upload: start refuses a second upload while this is set, and finish resets it.
std::shared_ptr<DesktopUpload>& current() {
    static std::shared_ptr<DesktopUpload> upload;
    return upload;
}

// True for one to three decimal digits, so "42" is a percentage while "1000", "" and "success" are
// not.
bool isPercentage(const std::string& status) {
    return !status.empty() && status.size() <= 3 &&
           std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A record shaped like a listing entry, so taken() and FileInfo treat names planned here the same
// as names the service listed.
Json recordOf(const std::string& name, const char* type, const std::string& folder) {
    return Json{{"name", name}, {"type", type}, {"parent", ListingParser::parentOf(folder)}};
}

}  // namespace

std::shared_ptr<DesktopUpload> DesktopUpload::start(std::vector<std::string> paths,
                                                    std::string folder, std::vector<Json> shown,
                                                    QWidget* view, Done done) {
    // A second upload while one runs only shows the busy alert and returns null; the caller's done
    // never runs.
    if (current()) {
        auto* alert = new AlertView(kBusy, "", {"好"}, {});
        alert->show();
        return nullptr;
    }
    // Built with new rather than make_shared because the constructor is private.
    std::shared_ptr<DesktopUpload> upload(new DesktopUpload(
        std::move(paths), std::move(folder), std::move(shown), view, std::move(done)));
    // Handlers go in before planning, so any answer, even to the first step, finds them.
    upload->install();
    // Set before planNext, since planning may reach finish at once (every path skipped), which
    // resets it.
    current() = upload;
    upload->planNext();
    return upload;
}

std::shared_ptr<DesktopUpload> DesktopUpload::running() {
    return current();
}

DesktopUpload::DesktopUpload(std::vector<std::string> paths, std::string folder,
                             std::vector<Json> shown, QWidget* view, Done done)
    : paths_(std::move(paths)),
      folder_(std::move(folder)),
      shown_(std::move(shown)),
      view_(view),
      done_(std::move(done)) {}

void DesktopUpload::install() {
    handle("uploaded:", [this](const Value& value) { uploaded(value.text()); });
    handle("folderMade:", [this](const Value&) { stepDone(); });
    handle("deleted:", [this](const Value&) {
        // the old entry went: the new content takes its name
        const Step& step = steps_[nextStep_ - 1];
        // steps_[nextStep_ - 1] is still the step in flight; the record rebuilt from sentName_ and
        // step.into names the content just sent, and RemoteName::stem of the step's name is passed
        // as its new name.
        auto sent = FileInfo::fromDictNeedRease(recordOf(sentName_, "File", step.into));
        FileManager::manager(shared_from_this())
            ->fileRename(*sent, RemoteName::stem(step.name), "renamed");
    });
    handle("renamed:", [this](const Value&) { stepDone(); });
    // Any refusal of the service, whether for a folder, an upload, a delete or a rename, fails the
    // current step with the unescaped text.
    handle(FileManager::kFailedHandler,
           [this](const Value& value) { stepFailed(UploadErrorText::unescape(value.text())); });
}

QString DesktopUpload::existsTitle(const std::string& name) {
    return QString("“%1” 已存在").arg(QString::fromStdString(name));
}

// For example, a tally of 3 sent, 1 skipped and 0 failed with one note gives two lines: the
// counts, then that note.
QString DesktopUpload::summary(const Tally& tally) {
    QStringList lines;
    lines << QString("已上传 %1 个, 跳过 %2 个, 失败 %3 个")
                 .arg(tally.sent)
                 .arg(tally.skipped)
                 .arg(tally.failed);
    for (const std::string& note : tally.notes) {
        lines << QString::fromStdString(note);
    }
    return lines.join('\n');
}

// A linear scan over shown_, which holds the service's entries plus every name planned so far;
// records that are not objects never match.
bool DesktopUpload::taken(const std::string& name) const {
    return std::any_of(shown_.begin(), shown_.end(), [&](const Json& record) {
        return record.is_object() && record.value("name", "") == name;
    });
}

void DesktopUpload::planNext() {
    // Paths are consumed through nextPath_, so a call that returns to ask a question resumes at
    // the next path when the alert's callback calls planNext again.
    while (nextPath_ < paths_.size()) {
        const std::string local = paths_[nextPath_++];
        std::error_code error;
        // a path the user named is followed when it is a link: it was chosen
        const fs::file_status status = fs::status(local, error);
        const std::string name = fs::path(local).filename().string();
        // fs::status with an error_code does not throw; a missing path, a broken link or a device
        // ends here and is only counted as skipped.
        if (error || !(fs::is_regular_file(status) || fs::is_directory(status))) {
            skip("不是可读的文件或文件夹", local);
            continue;
        }
        // Checked before the conflict, so the user is never asked about a name the service
        // refuses.
        if (!RemoteName::accepts(name)) {
            skip("名称不被服务接受", local);
            continue;
        }
        const bool isFolder = fs::is_directory(status);
        // Once a choice for all is made, a taken name is planned with it without asking; an
        // untaken name is planned with no choice at all.
        if (taken(name) && !forAll_) {
            ask(local, name, isFolder);
            return;
        }
        plan(local, name, isFolder, taken(name) ? forAll_ : std::nullopt);
    }
    // Counted once every path is planned, for the "n/m" in the overlay; folder steps are not
    // counted.
    files_ = static_cast<std::size_t>(
        std::count_if(steps_.begin(), steps_.end(), [](const Step& step) { return !step.folder; }));
    runNext();
}

void DesktopUpload::ask(const std::string& local, const std::string& name, bool isFolder) {
    // The alert's callback keeps the upload alive until it is answered.
    auto self = std::static_pointer_cast<DesktopUpload>(shared_from_this());
    auto* alert = new AlertView(
        existsTitle(name), kExistsMessage,
        {kSkip, kReplace, kKeepBoth, kSkipAll, kReplaceAll, kKeepBothAll},
        [self, local, name, isFolder](int index, const QString&) {
            static constexpr Choice kChoices[] = {Choice::Skip, Choice::Replace, Choice::KeepBoth};
            // Buttons 0 to 2 are the single choices and 3 to 5 the same choices for all, so index
            // % 3 picks one: index 4 (replace all) gives 4 % 3 = 1, Replace, and also sets
            // forAll_.
            const Choice choice = kChoices[std::clamp(index, 0, 5) % 3];
            if (index >= 3) {
                self->forAll_ = choice;
            }
            self->plan(local, name, isFolder, choice);
            self->planNext();
        });
    alert->show();
}

void DesktopUpload::plan(const std::string& local, const std::string& name, bool isFolder,
                         std::optional<Choice> choice) {
    // With no choice (the name is untaken), none of the branches below apply and the entry goes up
    // under its own name.
    if (choice == Choice::Skip) {
        skip("同名的项已存在", local);
        return;
    }
    std::string target = name;
    Json replaces;
    if (choice == Choice::KeepBoth) {
        // The free name is searched for among shown_, so two kept copies in one run get different
        // names.
        target = RemoteName::freeName(name, [this](const std::string& n) { return taken(n); });
    } else if (choice == Choice::Replace && !isFolder) {
        // The last matching record is kept as the entry to delete after the upload.
        for (const Json& record : shown_) {
            if (record.is_object() && record.value("name", "") == name) {
                replaces = record;
            }
        }
        // A replacement ends in a rename to this name; where RemoteName::renamable refuses it, the
        // file is skipped before any step or shown_ entry is added.
        if (!RemoteName::renamable(name)) {
            skip("无法替换 (改名会改变扩展名)", local);
            return;
        }
    }
    // the new name is taken from here on: a later path of the same name sees it
    shown_.push_back(recordOf(target, isFolder ? "Folder" : "File", folder_));
    if (!isFolder) {
        // sentName_ is chosen only when the step runs; replaces carries the record to delete
        // afterwards.
        steps_.push_back({false, local, folder_, target, replaces});
        return;
    }
    // a folder that is replaced takes what is put into it
    if (choice != Choice::Replace) {
        steps_.push_back({true, local, folder_, target, Json()});
    }
    // The contents go into the folder's path on the service, whether it is new or already existed;
    // their names are not checked against what that folder holds.
    planFolder(local, FileUpload::fullPath(folder_, target));
}

void DesktopUpload::planFolder(const std::string& local, const std::string& into) {
    std::error_code error;
    // With skip_permission_denied, a folder denied for reading yields an empty listing rather than
    // an error, so nothing inside it is planned; other open errors skip it.
    fs::directory_iterator entries(local, fs::directory_options::skip_permission_denied, error);
    if (error) {
        skip("无法读取文件夹", local);
        return;
    }
    std::vector<fs::directory_entry> sorted;
    for (const fs::directory_entry& entry : entries) {
        sorted.push_back(entry);
    }
    // Sorted by path, so the order in which things go up does not depend on the directory's own
    // order.
    std::sort(sorted.begin(), sorted.end());
    for (const fs::directory_entry& entry : sorted) {
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        // Tested first and without following the link, so a link to a folder is never descended
        // into; kind only absorbs errors, and an entry whose type cannot be read falls through to
        // the last branch.
        if (entry.is_symlink(kind)) {
            skip("符号链接不上传", path);
        } else if (!RemoteName::accepts(name)) {
            skip("名称不被服务接受", path);
        } else if (entry.is_directory(kind)) {
            // The folder's step comes before the steps of its contents, so its creation is
            // requested before anything goes into it.
            steps_.push_back({true, path, into, name, Json()});
            planFolder(path, FileUpload::fullPath(into, name));
        } else if (entry.is_regular_file(kind)) {
            steps_.push_back({false, path, into, name, Json()});
        } else {
            skip("不是普通文件", path);
        }
    }
}

void DesktopUpload::runNext() {
    while (nextStep_ < steps_.size()) {
        const Step& step = steps_[nextStep_++];
        // A step is lost when its target folder is an unmade folder or lies below one; the "/"
        // keeps "a/bc" from matching an unmade "a/b".
        const bool lost = std::any_of(unmade_.begin(), unmade_.end(), [&](const std::string& f) {
            return step.into == f || step.into.rfind(f + "/", 0) == 0;
        });
        if (lost) {
            // its folder could not be made: said once, there
            if (step.folder) {
                // Recorded so that its own contents are lost too, without notes of their own.
                unmade_.insert(FileUpload::fullPath(step.into, step.name));
            } else {
                ++filesDone_;
                // Counted as failed here, but noted only once, for the folder that failed.
                ++tally_.failed;
            }
            continue;
        }
        if (step.folder) {
            FileManager::manager(shared_from_this())
                ->createFolder(FileUpload::fullPath(step.into, step.name), "folderMade");
            // Returns to wait: "folderMade:" or the failure handler continues the queue.
            return;
        }
        // replacing: the content goes up beside the old entry first
        sentName_ = step.replaces.is_null()
                        ? step.name
                        : RemoteName::freeName(step.name,
                                               [this](const std::string& n) { return taken(n); });
        showProgress(0);
        FileUpload::upload(shared_from_this())
            ->uploadFileWithPath(step.local, sentName_, step.into, "uploaded");
        return;
    }
    finish();
}

void DesktopUpload::uploaded(const std::string& status) {
    // Answers that arrive with no upload in flight, or while a folder step runs, are ignored.
    if (nextStep_ == 0 || steps_[nextStep_ - 1].folder) {
        return;
    }
    // These statuses neither move the progress nor end the step.
    if (status == "-1" || status == "0" || status == "101" || status == "102") {
        return;
    }
    if (isPercentage(status)) {
        // For example, "42" sets the bar to 0.42.
        showProgress(std::stoi(status) / 100.0);
        return;
    }
    // Any other text is taken as the service's refusal, in escaped form.
    if (status != "success") {
        stepFailed(UploadErrorText::unescape(status));
        return;
    }
    const Step& step = steps_[nextStep_ - 1];
    if (step.replaces.is_null()) {
        stepDone();
        return;
    }
    // The old entry is deleted only after a successful upload; its answer leads to "deleted:",
    // then "renamed:" and stepDone.
    auto old = FileInfo::fromDictNeedRease(step.replaces);
    FileManager::manager(shared_from_this())->fileDelete(*old, "deleted");
}

void DesktopUpload::stepDone() {
    // Folder steps count neither as sent nor toward filesDone_.
    const Step& step = steps_[nextStep_ - 1];
    if (!step.folder) {
        ++filesDone_;
        ++tally_.sent;
    }
    runNext();
}

void DesktopUpload::stepFailed(const std::string& why) {
    // A failure that arrives before any step was started has no step to charge.
    if (nextStep_ == 0) {
        return;
    }
    const Step& step = steps_[nextStep_ - 1];
    const std::string remote = FileUpload::fullPath(step.into, step.name);
    tally_.notes.push_back(remote + ": " + why);
    if (step.folder) {
        // Everything planned into it or below it is then failed in runNext without being sent.
        unmade_.insert(remote);
    } else {
        ++filesDone_;
        ++tally_.failed;
    }
    Log::line("上传失败: " + remote + ": " + why);
    runNext();
}

// Skips happen only while planning, so every skip note is recorded before the first step runs.
void DesktopUpload::skip(const std::string& why, const std::string& path) {
    ++tally_.skipped;
    tally_.notes.push_back(path + ": " + why + ", 已跳过");
}

void DesktopUpload::showProgress(double progress) {
    // view_ is a QPointer, so a view closed in the meantime just shows no overlay.
    if (!view_) {
        return;
    }
    if (!hud_) {
        hud_ = new ProgressHud(view_);
        hud_->setMode(ProgressHud::Mode::Determinate);
        hud_->show(true);
    }
    const Step& step = steps_[nextStep_ - 1];
    // For example, the third of ten files reads "正在上传 3/10", since filesDone_ counts the files
    // finished before this one.
    hud_->setLabelText(QString("%1 %2/%3").arg(kUploading).arg(filesDone_ + 1).arg(files_));
    hud_->setDetailsLabelText(QString::fromStdString(step.name));
    hud_->setProgress(progress);
}

void DesktopUpload::finish() {
    if (hud_) {
        hud_->hide(true);
        hud_->deleteLater();
    }
    // The tally and the callback are taken out first, because resetting current() may free this
    // object.
    const Tally tally = tally_;
    Done done = std::move(done_);
    // the last reference may be this one: the upload is over before anything else runs
    auto keep = current();
    current().reset();
    // The notification counts as successful only when no file failed; skips do not count against
    // it.
    DesktopNotifier::transferEnded(DesktopNotifier::Transfer::Upload, tally.failed == 0,
                                   summary(tally));
    if (done) {
        done(tally);
    }
}

}  // namespace kelvo
