/*
 * Uploads one content source through a chain of service calls, one request at a time: authorise,
 * hash and announce the content, answer each range request with a block or a range digest, then
 * create the folder entry. Each JSON answer enters requestDidFinishLoad and is routed by the keys
 * it carries, so which step comes next is decided by the server's answer. A generation counter,
 * raised by cancel(), is captured by every request and hash job, and any result whose generation
 * is no longer current is ignored. Hashing runs on the shared hash worker and resumes on the run
 * loop through hashThen.
 */
#include "transfer/FileUpload.h"

#include <chrono>
#include <mutex>

#include "app/AccountSession.h"
#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Target.h"
#include "beans/Data2Json.h"
#include "beans/Update.h"
#include "service/DeviceAddress.h"
#include "service/ServiceRequest.h"
#include "service/UrlEscape.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadErrorText.h"
#include "transfer/UploadForm.h"

namespace kelvo {

namespace {

std::string textOf(const Json& answer, const char* key) {
    return answer.contains(key) ? Data2Json::valueText(answer[key]) : "";
}

std::string nowMilliseconds() {
    using namespace std::chrono;
    return std::to_string(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

// The timestamp is taken once, when the single uploader is made, and every later upload signs its
// calls with that same value.
FileUpload::FileUpload() : currentTime_(Signer::timestamp()) {}

// Every call replaces the target, so statuses of an upload already running go to the newest
// caller.
std::shared_ptr<FileUpload> FileUpload::upload(const std::shared_ptr<Target>& target) {
    static std::mutex lock;
    static std::shared_ptr<FileUpload> instance;
    std::lock_guard guard(lock);
    if (!instance) {
        instance.reset(new FileUpload());
    }
    instance->target_ = target;
    return instance;
}

// Records are dropped as soon as the current session is a different one; with no recorded session
// nothing is cleared.
const std::vector<std::shared_ptr<Update>>& FileUpload::recentlyFiles() {
    if (recentlySession_ && recentlySession_ != AccountSession::current()) {
        recentlyFiles_.clear();
        recentlySession_.reset();
    }
    return recentlyFiles_;
}

std::string FileUpload::folderPath(const std::string& folder) {
    // "docs" gives "/docs", "/docs" stays as it is, and an empty folder gives "/".
    return !folder.empty() && folder.front() == '/' ? folder : "/" + folder;
}

std::string FileUpload::fullPath(const std::string& folder, const std::string& fileName) {
    // "/a/" and "b" give "/a/b", "/a" and "b" give "/a/b", and an empty folder gives "/b".
    return !folder.empty() && folder.back() == '/' ? folder + fileName : folder + "/" + fileName;
}

bool FileUpload::isHostPort(const std::string& host) {
    return !host.empty() && host.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyz"
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789.-:[]") == std::string::npos;
}

std::string FileUpload::mkfileEntry(const std::string& currentTime, const std::string& path,
                                    const std::string& fid, const std::string& url,
                                    const std::string& size) {
    // every value goes through the JSON writer: a name may hold quotes or backslashes
    auto text = [](const std::string& value) { return Data2Json::quote(value); };
    // One object in a JSON array; the single timestamp fills all three time fields, and status,
    // type and merge are fixed texts.
    return "[{\"createTime\":" + text(currentTime) + ",\"accessTime\":" + text(currentTime) +
           ",\"name\":" + text(path) + ",\"kelvo.Status\":\"0\",\"md5\":" + text(fid) +
           ",\"type\":\"File\",\"modifyTime\":" + text(currentTime) + ",\"url\":" + text(url) +
           ",\"size\":" + text(size) + ",\"merge\":\"false\"}]";
}

void FileUpload::uploadFileWithData(std::string bytes, const std::string& fileName,
                                    const std::string& folder, const std::string& callBack) {
    // The bytes are kept in filedata_ so a later uploadFile without data sends them again.
    filedata_ = UploadContent::ofBytes(std::move(bytes));
    uploadFile(fileName, folder, callBack);
}

void FileUpload::uploadFileWithPath(const std::string& path, const std::string& fileName,
                                    const std::string& folder, const std::string& callBack) {
    // Clearing the memory content makes a later uploadFile read from the document folder; a file
    // that cannot be opened still goes on as null content, which uploadContent reports.
    filedata_.reset();
    std::string error;
    auto content = UploadContent::ofFile(path, &error);
    if (!content) {
        Log::line("无法读取 " + path + ": " + error);
    }
    uploadContent(std::move(content), fileName, folder, callBack);
}

void FileUpload::uploadFile(const std::string& fileName, const std::string& folder,
                            const std::string& callBack) {
    auto content = filedata_;
    // With no kept data and no file path found for the name, the content stays null and is
    // reported as missing.
    if (!content) {
        const std::string path = IZENTCommon::get_filename(fileName);
        content = path.empty() ? nullptr : UploadContent::ofFile(path);
    }
    uploadContent(std::move(content), fileName, folder, callBack);
}

void FileUpload::uploadContent(std::shared_ptr<UploadContent> content, const std::string& fileName,
                               const std::string& folder, const std::string& callBack) {
    // an upload still in flight would otherwise go on driving this one with its answers
    cancel();
    fileName_ = fileName;
    folder_ = folderPath(folder);
    function_ = callBack;
    content_ = std::move(content);
    // Cleared so that uploadCall of the new upload never carries the previous upload's digest or
    // size.
    fid_.clear();
    fsize_.clear();
    // Missing content is reported before a bad name, and either ends the upload before any request
    // is sent.
    if (!content_) {
        report(kNoContent);
        return;
    }
    if (!Paths::isSafeName(fileName_)) {
        report(kBadName);
        return;
    }
    const SessionStore& session = IZENTCommon::session();
    // Authorisation is signed with the session's secret and session values; its answer, carrying
    // mox_host, continues in authorised.
    ServiceCall call = CallIndex::upauth(session.value("secret"), session.value("session"),
                                         currentTime_, ConfigFile::current().di());
    send(ServiceRequest::settings(call.url()));
    report("-1");
}

void FileUpload::cancel() {
    // Raising the generation makes every answer and hash result still on its way from the old
    // upload fail its generation check.
    ++generation_;
    HashWorker::cancel(hashing_);
    if (crequest_) {
        crequest_->cancel();
        crequest_.reset();
    }
}

void FileUpload::send(HttpRequest request) {
    // The callbacks hold a strong pointer, so the uploader stays alive until the request answers
    // or fails.
    auto self = shared_from_this();
    const uint64_t generation = generation_;
    crequest_ = ServiceRequest::send(
        std::move(request),
        [self, generation](const HttpRequest&, const Json& answer) {
            self->requestDidFinishLoad(generation, answer);
        },
        [self, generation](const HttpRequest&, const HttpFailure& failure) {
            self->requestDidFail(generation, failure);
        });
}

void FileUpload::report(const std::string& status) {
    IZENTCommon::doDelegate(target_, function_, Value(status));
}

void FileUpload::fail(const std::string& why) {
    Log::line(kFailed + why);
    // The request is dropped before reporting, so crequest() no longer shows a task once the
    // failure is delivered.
    crequest_.reset();
    report(kFailed + why);
}

void FileUpload::requestDidFail(uint64_t generation, const HttpFailure& failure) {
    if (generation != generation_) {
        return;
    }
    // a failure would otherwise leave the caller waiting for a status that never comes
    fail(failure.description);
}

void FileUpload::requestDidFinishLoad(uint64_t generation, const Json& answer) {
    if (generation != generation_) {
        return;
    }
    if (!answer.is_object()) {
        fail("服务的回答无法识别");
        return;
    }
    // The order of the tests decides the step: an answer with both lists is the creation answer,
    // and one with both mox_host and mox_fid is taken as authorisation.
    if (answer.contains("failList") && answer.contains("successList")) {
        created(answer);
    } else if (answer.contains("mox_host")) {
        authorised(answer);
    } else if (answer.contains("mox_fid")) {
        serverAnswered(answer);
    } else if (answer.contains("error")) {
        fail(textOf(answer, "error"));
    } else {
        Log::line("上传: 无法识别的回答 " + answer.dump());
        fail("服务的回答无法识别");
    }
}

CallIndex::Upload FileUpload::uploadCall() const {
    // The server URL, the secret and token from authorisation, the shared timestamp, the name and
    // the digest and size set by initialise.
    return {"http://" + moxHost_ + "/", secret_, currentTime_, moxTstr_, fileName_, fid_, fsize_};
}

void FileUpload::authorised(const Json& answer) {
    moxHost_ = textOf(answer, "mox_host");
    moxTapp_ = textOf(answer, "mox_tapp");
    moxTstr_ = textOf(answer, "mox_tstr");
    moxTver_ = textOf(answer, "mox_tver");
    secret_ = textOf(answer, "secret");
    // The host is checked before it is put into any URL; the other values are already stored when
    // the check fails.
    if (!isHostPort(moxHost_)) {
        fail("上传服务地址不合法: " + moxHost_);
        return;
    }
    // The whole content is hashed first; its MD5 becomes the file id announced to the upload
    // server.
    hashThen(std::nullopt, [](FileUpload& upload, const std::optional<std::string>& fid) {
        upload.initialise(fid);
    });
}

void FileUpload::initialise(const std::optional<std::string>& fid) {
    // No digest means the content could not be read, which is reported as missing content rather
    // than as a failure.
    if (!fid) {
        crequest_.reset();
        report(kNoContent);
        return;
    }
    fid_ = *fid;
    // The size is sent as decimal text, for example "1048576" for 1 MiB.
    fsize_ = std::to_string(content_->size());
    send(ServiceRequest::settings(CallIndex::upInit(uploadCall()).url()));
    report("0");
}

void FileUpload::serverAnswered(const Json& answer) {
    const std::string upstat = textOf(answer, "mox_upstat");
    moxFid_ = textOf(answer, "mox_fid");
    moxFstat_ = textOf(answer, "mox_fstat");
    moxRange_ = textOf(answer, "mox_range");
    moxUpcmd_ = textOf(answer, "mox_upcmd");
    moxUpstat_ = upstat;
    // FIN ends the exchange whatever range came with it; any other status needs a range that fits
    // inside the content's size.
    if (upstat == "FIN") {
        createFile(answer);
        return;
    }
    auto range = UploadRange::parse(moxRange_, content_->size());
    if (!range) {
        fail("服务要求的范围不合法: " + moxRange_);
        return;
    }
    // REQTCON asks for the digest of a range already on the server; every other status, REQBLK
    // among them, is answered with that range's bytes.
    if (upstat == "REQTCON") {
        checkContent(*range);
    } else {
        sendBlock(*range);
    }
}

void FileUpload::hashThen(std::optional<UploadRange> range, Hashed then) {
    // Starting a new hash cancels any still running for this uploader, so only one job's result
    // can be acted on.
    HashWorker::cancel(hashing_);
    hashing_ = HashWorker::newCancel();
    // A weak pointer keeps the queued job from holding the uploader alive; if the uploader is
    // gone, the posted task does nothing.
    std::weak_ptr<FileUpload> weak = weak_from_this();
    const uint64_t generation = generation_;
    // the worker holds the content, never the uploader
    HashWorker::shared().submit(
        hashing_,
        [weak, generation, content = content_, range,
         then = std::move(then)](const HashWorker::GoOn& goOn) -> RunLoop::Task {
            auto digest = range ? content->md5Of(*range, goOn) : content->md5(goOn);
            // A cancelled job returns an empty task, so the worker posts nothing for it.
            if (!goOn()) {
                return {};
            }
            return [weak, generation, digest, then] {
                auto upload = weak.lock();
                if (upload && generation == upload->generation_) {
                    // The flag is forgotten before `then` runs, so a later cancel() does not set
                    // the flag of a job that has already finished.
                    upload->hashing_.reset();
                    then(*upload, digest);
                }
            };
        });
}

void FileUpload::checkContent(const UploadRange& range) {
    hashThen(range, [range](FileUpload& upload, const std::optional<std::string>& fcon) {
        upload.sendContentCheck(range, fcon);
    });
}

void FileUpload::sendContentCheck(const UploadRange& range,
                                  const std::optional<std::string>& fcon) {
    // An unreadable range stops the upload as a failure, unlike an unreadable whole content, which
    // is reported as missing.
    if (!fcon) {
        fail("无法读取文件内容");
        return;
    }
    send(ServiceRequest::settings(CallIndex::upRetcon(uploadCall(), range.text(), *fcon).url()));
    report("102");
}

void FileUpload::sendBlock(const UploadRange& range) {
    ServiceCall call = CallIndex::upBlk(uploadCall(), range.text());
    CallParams fields = call.params;
    // The call's signature travels as the mox_key form field next to the other parameters rather
    // than in the URL.
    fields.emplace_back("mox_key", call.signature());
    const std::string id = UploadForm::newBoundaryId();
    HttpRequest request =
        ServiceRequest::settings(UrlEscape::escapeUrl("http://" + moxHost_ + "/up/up_blk"));
    request.method = "POST";
    // The multipart Content-Type with this boundary goes in front of the default headers.
    request.headers.insert(request.headers.begin(), {"Content-Type", UploadForm::contentType(id)});
    // the block is read from the content while it is sent, whatever size the server asks for
    request.bodySource = UploadForm::streamed(id, fields, fileName_, content_, range);
    send(std::move(request));
    // The percentage is worked out from the range against the content's size and reported as the
    // block is sent.
    report(UploadRange::percentage(range, content_->size()));
}

void FileUpload::createFile(const Json& answer) {
    const SessionStore& session = IZENTCommon::session();
    // The entry's md5 is the file id sent at init, and its url and size are those the upload
    // server returned with FIN.
    const std::string files = mkfileEntry(currentTime_, fullPath(folder_, fileName_), fid_,
                                          textOf(answer, "mox_path"), textOf(answer, "mox_size"));
    ServiceCall call =
        CallIndex::mkfile(session.value("secret"), session.value("session"), currentTime_, files);
    send(ServiceRequest::settings(call.url()));
    report("101");
}

void FileUpload::created(const Json& answer) {
    // No request follows creation, so the task is dropped whichever way the answer goes.
    crequest_.reset();
    const Json& failures = answer["failList"];
    if (!failures.is_array() || !answer["successList"].is_array()) {
        // an answer that cannot be read says nothing of the file: it is no success
        Log::line("上传: 无法识别的回答 " + answer.dump());
        fail("服务的回答无法识别");
        return;
    }
    if (!failures.empty()) {
        Log::line("errMsg:" + answer.dump());
        const Json& first = failures[0];
        // Only the first failure's errMsg is shown; without one a fixed text is reported.
        const std::string errMsg = first.is_object() ? textOf(first, "errMsg") : "";
        report(errMsg.empty() ? std::string("创建文件失败") : UploadErrorText::escape(errMsg));
        return;
    }
    report("success");
    auto record = std::make_shared<Update>();
    record->path = fullPath(folder_, fileName_);
    record->utime = nowMilliseconds();
    record->source = "iPad";
    // the run loop never waits for the echo page: the address found so far
    record->ip = DeviceAddress::current();
    // Called for its side effect: records of an ended session are cleared before the current
    // session is recorded.
    recentlyFiles();  // forgets an ended session's records
    recentlySession_ = AccountSession::current();
    // With 21 records the oldest is dropped and the new one brings the count back to 21.
    if (recentlyFiles_.size() > kRecentlyFilesKept) {
        recentlyFiles_.erase(recentlyFiles_.begin());
    }
    recentlyFiles_.push_back(std::move(record));
    // Both content pointers are released only after a success; after a failure the content stays
    // held until the next upload.
    filedata_.reset();
    content_.reset();
}

}  // namespace kelvo
