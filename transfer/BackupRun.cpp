/*
 * Backs up the picked album photos one at a time into BackupFolder::path(). start indexes the
 * library and posts doUploadPhoto. Each photo is named, uploaded through FileUpload and reported
 * through "uploaded:" statuses. On success, the file is looked up again through the relay, the
 * photo is recorded and the next pick follows. When no picks remain, finish reads the root's
 * recent uploads, merges and writes them back, then reports "backupFinished". run_ grows on every
 * start, stop and halt, and on a failure while finishing. Relay answers from an earlier run are
 * dropped because of it.
 */
#include "transfer/BackupRun.h"

#include <algorithm>
#include <cctype>

#include "app/AccountSession.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Md5.h"
#include "app/Relay.h"
#include "app/RunLoop.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "service/DeviceAddress.h"
#include "transfer/BackupFolder.h"
#include "transfer/BackupRecentUploads.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadErrorText.h"

namespace kelvo {

namespace {

// The service may write a digest in capitals.
bool sameDigest(const std::string& a, const std::string& b) {
    // Digests of different length never match. The rest compares letter by letter, ignoring case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// True for a non-empty status made only of digits, so "-1" does not count.
bool isPercentage(const std::string& status) {
    return !status.empty() && status.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

BackupRun::BackupRun(std::shared_ptr<Target> target, PhotoLibrary library)
    : target_(std::move(target)),
      library_(std::move(library)),
      map_(BackupMap::current()),
      clock_([] { return std::time(nullptr); }) {
    handle("backupedPhoto:", [this](const Value& value) {
        // An answer that is not a JSON array keeps the listing already held, and the target is
        // told about that listing either way.
        if (value.isJson() && value.json().is_array()) {
            myPhoto_ = value.json();
        }
        report("backupedPhoto", Value(myPhoto_));
    });
    handle("uploaded:", [this](const Value& value) { uploaded(value.text()); });
    // only the listing of myPhotoList is asked with the run itself as the target
    handle(FileManager::kFailedHandler, [this](const Value& value) {
        if (target_ && target_->hasHandler("backupListFailed:")) {
            report("backupListFailed", value);
        }
    });
}

std::shared_ptr<Relay> BackupRun::makeRelay() {
    // The relay holds the run weakly and remembers the run number at its creation, so it neither
    // keeps the run alive nor reaches a later run.
    std::weak_ptr<BackupRun> weak = std::static_pointer_cast<BackupRun>(shared_from_this());
    const std::uint64_t run = run_;
    auto relay = std::make_shared<Relay>("BackupRun");
    // an answer to a request of a stopped run must not touch the run started after it
    auto forward = [weak, run](void (BackupRun::*step)(const Value&)) {
        return [weak, run, step](const Value& value) {
            auto self = weak.lock();
            if (self && self->run_ == run) {
                ((*self).*step)(value);
            }
        };
    };
    relay->on("updateAgain:", forward(&BackupRun::updateAgain));
    relay->on("setRecentlyFile:", forward(&BackupRun::writeRecentUploads));
    // the file manager answers the write of the recent uploads under the name "null"
    relay->on("null:", forward(&BackupRun::recentUploadsWritten));
    relay->on(FileManager::kFailedHandler, forward(&BackupRun::requestFailed));
    return relay;
}

// Only acts while finishing. A missing FileInfo gives an empty Json, which merge treats as no root
// list.
void BackupRun::writeRecentUploads(const Value& value) {
    if (!finishing_) {
        return;
    }
    auto info = value.object<FileInfo>();
    auto entries = BackupRecentUploads::merge(
        info ? info->update() : Json(), FileUpload::upload(shared_from_this())->recentlyFiles());
    FileManager::manager(relay_)->setRecentlyFile(entries);
}

// Ends the finishing phase and reports the names uploaded this run and the addresses that failed.
void BackupRun::recentUploadsWritten(const Value&) {
    if (!finishing_) {
        return;
    }
    finishing_ = false;
    Json failed = Json::array();
    for (const auto& address : failed_) {
        failed.push_back(address);
    }
    report("backupFinished", Value(Json{{"uploaded", uploadedNames_}, {"failed", failed}}));
}

// A failure while finishing bumps run_, so later relay answers are ignored. A failure during an
// upload halts the run. Any other failure is ignored.
void BackupRun::requestFailed(const Value& value) {
    const std::string text = value.text();
    if (finishing_) {
        // the photos are on the service; only the recent uploads could not be written back
        finishing_ = false;
        ++run_;
        report("backupStopped", Value(text));
    } else if (running_ && current_) {
        halt(text);
    }
}

void BackupRun::report(const std::string& handler, const Value& value) {
    IZENTCommon::doDelegate(target_, handler, value);
}

// The listing is answered to "backupedPhoto:".
void BackupRun::myPhotoList() {
    auto manager = FileManager::manager(shared_from_this());
    // the last listing seen may be older than what another device backed up since
    manager->chahe().erase(BackupFolder::path());
    manager->fileList(BackupFolder::path(), "backupedPhoto");
}

// Each record with a string name maps that name to its md5, or to "" when the md5 is missing or is
// not a digest. A later record with the same name replaces an earlier one.
BackupRun::Listed BackupRun::listedOf(const Json& myPhoto) {
    Listed listed;
    for (const Json& record : myPhoto) {
        if (record.is_object() && record.contains("name") && record["name"].is_string()) {
            const Json& md5 = record.contains("md5") ? record["md5"] : Json();
            listed[record["name"].get<std::string>()] =
                md5.is_string() && Md5::isDigest(md5.get<std::string>()) ? md5.get<std::string>()
                                                                         : "";
        }
    }
    return listed;
}

// A photo counts as backed up when its content key or its address key maps to a name in the
// listing. That listing entry's md5 must also be empty or equal to the photo's digest. For
// example, if "AB12.JPG" maps to a listed name whose md5 differs from the file's digest, the
// address key fails. Then only a content-key match can still hold.
bool BackupRun::isBackedUp(const PhotoLibrary::Photo& photo, const BackupMap& map,
                           const Listed& listed, PhotoDigests& digests) {
    auto digest = digests.of(photo.path);
    if (!digest) {
        return false;  // unreadable: nothing can say what it holds
    }
    const auto holds = [&](const std::optional<std::string>& key) {
        auto name = key ? map.name(*key) : std::nullopt;
        auto found = name ? listed.find(*name) : listed.end();
        return found != listed.end() &&
               (found->second.empty() || sameDigest(found->second, *digest));
    };
    return holds(BackupMap::contentKey(*digest, photo.address)) ||
           holds(BackupMap::photoKey(photo.address));
}

// Photos indexed by the current run are preferred over a fresh library lookup. Digests worked out
// here are saved before returning.
bool BackupRun::isBackedUp(const std::string& address) const {
    std::optional<PhotoLibrary::Photo> photo;
    if (auto known = index_.find(address); known != index_.end()) {
        photo = known->second;
    } else {
        photo = library_.find(address);
    }
    if (!photo) {
        return false;
    }
    PhotoDigests digests = PhotoDigests::current();
    const bool backedUp = isBackedUp(*photo, map_, listedOf(myPhoto_), digests);
    digests.save();
    return backedUp;
}

// When the library cannot list its photos, the result is empty and error is left to the library to
// fill.
std::vector<std::string> BackupRun::notBackedUp(std::string* error) const {
    std::vector<std::string> addresses;
    if (auto photos = library_.photos(error)) {
        PhotoDigests digests = PhotoDigests::current();
        const Listed listed = listedOf(myPhoto_);
        for (const auto& photo : *photos) {
            if (!isBackedUp(photo, map_, listed, digests)) {
                addresses.push_back(photo.address);
            }
        }
        digests.save();
    }
    return addresses;
}

// Toggles the pick: a picked address is removed, and an unpicked one is appended.
void BackupRun::addCurrentFile(const std::string& address) {
    auto found = std::find(uploadList_.begin(), uploadList_.end(), address);
    if (found != uploadList_.end()) {
        uploadList_.erase(found);
    } else {
        uploadList_.push_back(address);
    }
}

// Returns false only when nothing is picked. A running run returns true without restarting.
bool BackupRun::start() {
    if (uploadList_.empty() || running_) {
        return !uploadList_.empty();
    }
    // The new run number is captured by the new relay, so answers meant for the previous relay no
    // longer count.
    ++run_;
    relay_ = makeRelay();
    running_ = true;
    // the records of the uploads name the public address: asked now, known by the first end
    DeviceAddress::lookUp();
    // the run belongs to the account signed in now: signing out stops it
    std::weak_ptr<Target> weak = weak_from_this();
    AccountSession::current()->onEnd([weak, run = run_] {
        auto self = std::static_pointer_cast<BackupRun>(weak.lock());
        // Only the run that registered this callback is stopped, not one started after it.
        if (self && self->run_ == run) {
            self->stop();
        }
    });
    finishing_ = false;
    uploadedNames_.clear();
    failed_.clear();
    map_.load();
    index_.clear();
    // A photo list handed in through known_ is used once. Otherwise the library is asked again.
    auto photos = known_ ? std::move(known_) : library_.photos();
    known_.reset();
    if (photos) {
        for (auto& photo : *photos) {
            // emplace keeps the first photo for an address that appears twice.
            index_.emplace(photo.address, std::move(photo));
        }
    }
    next();
    return true;
}

void BackupRun::next() {
    auto self = std::static_pointer_cast<BackupRun>(shared_from_this());
    // Posting to the main run loop lets the current answer finish before the next upload starts.
    // The captured pointer keeps the run alive until then.
    RunLoop::main().post([self] { self->doUploadPhoto(); });
}

// Cancels the upload and keeps the listing, but reports nothing to the target.
void BackupRun::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    ++run_;
    current_.reset();
    FileUpload::upload(shared_from_this())->cancel();
    saveListing();
}

// The in-memory listing, including records added this run, replaces the cached one under the
// backup path and is saved.
void BackupRun::saveListing() {
    auto manager = FileManager::manager(shared_from_this());
    manager->chahe()[BackupFolder::path()] = myPhoto_;
    manager->saveChahe();
}

void BackupRun::removePicked(const std::string& address) {
    auto found = std::find(uploadList_.begin(), uploadList_.end(), address);
    if (found != uploadList_.end()) {
        uploadList_.erase(found);
    }
}

// A name counts as taken if the map holds it or any listed record has it.
bool BackupRun::nameTaken(const std::string& name) const {
    if (map_.holdsName(name)) {
        return true;
    }
    return std::any_of(myPhoto_.begin(), myPhoto_.end(), [&](const Json& record) {
        return record.is_object() && record.value("name", "") == name;
    });
}

// "a.JPG", when taken, becomes "a (2).JPG", then "a (3).JPG" and so on. A name with no dot becomes
// "a (2)". The loop runs until taken returns false.
std::string BackupRun::freshName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

void BackupRun::doUploadPhoto() {
    if (!running_) {
        return;
    }
    if (uploadList_.empty()) {
        finish();
        return;
    }
    const std::string address = uploadList_.front();
    auto key = BackupMap::photoKey(address);
    auto found = index_.find(address);
    // An address with no key, or one missing from the index, fails the photo and moves on.
    const PhotoLibrary::Photo* photo = key && found != index_.end() ? &found->second : nullptr;
    if (!photo) {
        Log::line("Error: 相册中没有 " + address);
        photoFailed(address, "", "照片不存在");
        return;
    }
    std::string error;
    // A file that cannot be read fails with its path and the error from UploadContent.
    auto content = UploadContent::ofFile(photo->path, &error);
    if (!content) {
        photoFailed(address, photo->path, error);
        return;
    }
    Log::line("上传1的数据大小:" + std::to_string(content->size()));
    // two photos started within one second would get the same name
    const std::string name = freshName(BackupMap::uploadName(clock_(), *key),
                                       [this](const std::string& n) { return nameTaken(n); });
    // current_ is set before the upload starts, since "uploaded:" answers need it.
    current_ = Current{address, photo->path, *key, name};
    FileUpload::upload(shared_from_this())
        ->uploadContent(std::move(content), name, BackupFolder::path(), "uploaded");
    // The address key is mapped to the chosen name once the upload is started, and a failed write
    // is not acted on.
    map_.set(*key, name);
}

void BackupRun::uploaded(const std::string& status) {
    // Statuses arriving after a stop or a halt are ignored.
    if (!running_ || !current_) {
        return;
    }
    const Current current = *current_;
    report("backupStatus",
           Value(Json{{"photo", current.address}, {"name", current.name}, {"status", status}}));
    // The order of these tests matters: "0", "101" and "102" are also all digits, so they must be
    // matched before the percentage test.
    if (status == "-1" || status == "0" || status == "101") {
        Log::line(status == "-1" ? "请求签名" : status == "0" ? "初始化" : "创建文件");
    } else if (status == "102") {
    } else if (isPercentage(status)) {
        Log::line("完成百分比:" + status);
    } else if (status == "success") {
        // The name comes from the map for this key when it holds one, and falls back to the name
        // chosen at upload.
        const std::string name = map_.name(current.key).value_or(current.name);
        // the photo stays picked until it is recorded: a run that ends before starts with it
        FileManager::manager(relay_)->fileInfo(BackupFolder::path() + "/" + name, "updateAgain");
    } else if (status == FileUpload::kNoContent) {
        // An empty content skips this photo, and the run continues.
        photoFailed(current.address, current.path, status);
    } else if (UploadErrorText::isDuplicateName(status)) {
        // A duplicate name halts the run with kDuplicateMessage. Any other status halts it with
        // its unescaped text.
        halt(kDuplicateMessage);
    } else {
        halt(UploadErrorText::unescape(status));
    }
}

void BackupRun::updateAgain(const Value& value) {
    if (!running_ || !current_) {
        return;
    }
    // The name is counted as uploaded even when the lookup below finds no file.
    removePicked(current_->address);
    uploadedNames_.push_back(current_->name);
    if (auto info = value.object<FileInfo>()) {
        myPhoto_.push_back(info->toDictNeedRease());
        // the service holds these bytes now: the photo is known by its content from here on,
        // wherever in the album it moves
        if (auto key = BackupMap::contentKey(info->md5(), current_->address)) {
            map_.set(*key, current_->name);
        }
    } else {
        // the file is gone again already: it counts as not backed up
        Log::line("备份的照片在服务上不存在");
    }
    current_.reset();
    if (running_) {
        next();
    }
}

// The photo is dropped from the picks, counted as failed and reported, then the run continues with
// the next pick.
void BackupRun::photoFailed(const std::string& address, const std::string& path,
                            const std::string& error) {
    Log::line("照片无法读取, 跳过: " + (path.empty() ? address : path) + " " + error);
    removePicked(address);
    failed_.push_back(address);
    current_.reset();
    report("backupFailed", Value(Json{{"photo", address}, {"path", path}, {"error", error}}));
    next();
}

// The remaining picks stay in place, so a later start resumes with them. The run number is bumped,
// so answers from this run are dropped.
void BackupRun::halt(const std::string& why) {
    running_ = false;
    ++run_;
    current_.reset();
    saveListing();
    report("backupStopped", Value(why));
}

void BackupRun::finish() {
    running_ = false;
    // running_ goes false while finishing_ goes true, so only the recent-uploads steps still act.
    finishing_ = true;
    saveListing();
    auto manager = FileManager::manager(relay_);
    // the root's list is read afresh: a kept copy would drop what others wrote since
    manager->setRecentlyFileEntry(nullptr);
    // The answer arrives as "setRecentlyFile:" through the relay, which leads to
    // writeRecentUploads.
    manager->recentlyFile("setRecentlyFile");
}

}  // namespace kelvo
