#include "transfer/FileDownload.h"

#include <unistd.h>

#include <cstdio>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "app/Relay.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/LocalStore.h"
#include "service/UrlEscape.h"
#include "transfer/DownloadWifiRule.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo {

namespace {

constexpr const char* kPartialSuffix = ".download";
constexpr const char* kCannotGoOn = "下载无法继续.请重新下载.";
constexpr const char* kUnusableName = "文件名不合法.";
constexpr int kMessageSeconds = 2;
constexpr int kLongMessageSeconds = 3;
// reading the interfaces for every chunk would cost more than the chunk
constexpr std::chrono::seconds kWifiRecheck{1};

struct FailureRule {
    const char* phrase;
    const char* message;
    bool alert;
};

// Searched in this order; the first phrase found in the failure's description decides.
constexpr FailureRule kFailureRules[] = {
    {"The request timed out", "连接超时.", false},
    {"bad URL", "链接错误,请重新下载.", false},
    {"The network connection was lost", "网络连接异常.", true},
    {"Could not connect to the server", "网络连接异常.", true},
    {"unsupported URL", "url错误.", false},
};

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string number(int64_t value) {
    return std::to_string(static_cast<long long>(value));
}

}  // namespace

FileDownload::FileDownload() {
    handle("reDownload:", [this](const Value& fresh) { reDownload(fresh); });
}

FileDownload::~FileDownload() {
    dropTask();
}

std::shared_ptr<FileDownload> FileDownload::self() {
    return std::static_pointer_cast<FileDownload>(shared_from_this());
}

bool FileDownload::current(std::uint64_t generation) const {
    return generation == generation_ && !downloaded_;
}

std::string FileDownload::fullPath(const FileInfo& file) {
    const std::string& parent = file.parent();
    const std::string& name = file.name();
    if (!name.empty() && (parent == name || parent.ends_with("/" + name))) {
        return parent;
    }
    return file.fullPath();
}

HttpHeaders FileDownload::headers() {
    std::string di = ConfigFile::current().di();
    return {{"DI", di}, {"token", IZENTCommon::session().value("session")}, {"cname", di}};
}

void FileDownload::dropTask() {
    HashWorker::cancel(hashing_);
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    if (sink_) {
        // waits for a chunk being written: nothing of this transfer is written after it
        sink_->close();
        sink_.reset();
    }
    stopWatchingWifi();
}

void FileDownload::fileDownload(const std::shared_ptr<FileInfo>& file,
                                const std::string& callBack) {
    start(file, callBack, 0);
}

void FileDownload::start(const std::shared_ptr<FileInfo>& file, const std::string& callBack,
                         int expiredRetries) {
    dropTask();
    ++generation_;
    fileList_ = file;
    downloaded_ = false;
    functionName_ = callBack;
    expiredRetries_ = expiredRetries;
    awaitingAddress_ = false;
    lastFailure_.reset();
    partial_.reset();
    adoptError_.reset();
    rangeFrom_ = -1;
    decision_ = DownloadResume::Decision::Append;
    fileInfoWritten_ = false;
    wifiCheckedAt_.reset();
    if (!file) {
        downloaded_ = true;
        return;
    }

    LocalStore store = LocalStore::current();
    auto partialPath = store.partialFile(file->name());
    auto completePath = store.completeFile(file->name());
    if (!partialPath || !completePath || Paths::isFolder(*completePath)) {
        refuseName();
        return;
    }
    Paths::ensureFolder(store.folder());
    if (file->url().empty()) {
        // a history entry whose information file is gone has no address: the service is
        // asked for it first, as after an expired one
        awaitingAddress_ = true;
        askAddress();
        return;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = UrlEscape::escapeUrl(file->url());
    request.headers = headers();
    if (Paths::exists(*partialPath)) {
        if (Paths::isFolder(*partialPath) || ::access(partialPath->c_str(), W_OK) != 0) {
            Log::line("部分文件不可写, 不下载: " + *partialPath);
            return;
        }
        rangeFrom_ = std::max<int64_t>(Paths::fileSize(*partialPath), 0);
        request.headers.emplace_back("Range", "bytes=" + number(rangeFrom_) + "-");
    }
    // only a digest can be checked: a service that sends "-" or nothing has no content check
    partial_ = std::make_unique<DownloadPartialFile>(*partialPath, Md5::isDigest(file->md5()));
    requestUrl_ = request.url;
    if (rangeFrom_ >= 0 && partial_->hashing()) {
        hashPartialFile(std::move(request));
        return;
    }
    // without hashing, taking the file over reads only its size; an absent file is empty
    if (rangeFrom_ >= 0 && !partial_->adopt()) {
        adoptError_ = partial_->error();
    }
    begin(std::move(request));
}

void FileDownload::hashPartialFile(HttpRequest request) {
    // what an earlier attempt left may be gigabytes: read on the loop it would stall every
    // screen for seconds
    hashing_ = HashWorker::newCancel();
    std::weak_ptr<FileDownload> weak = self();
    const std::uint64_t generation = generation_;
    HashWorker::shared().submit(
        hashing_,
        [weak, generation, path = partial_->path(), steps = hashSteps_,
         request = std::move(request)](const HashWorker::GoOn& goOn) -> RunLoop::Task {
            auto counting = [&goOn, &steps] {
                steps->fetch_add(1, std::memory_order_relaxed);
                return goOn();
            };
            auto reading = std::make_shared<DownloadPartialFile::Reading>(
                DownloadPartialFile::read(path, true, counting));
            if (!goOn()) {
                return {};
            }
            return [weak, generation, reading, request] {
                if (auto download = weak.lock()) {
                    download->adopted(generation, std::move(*reading), request);
                }
            };
        });
}

void FileDownload::adopted(std::uint64_t generation, DownloadPartialFile::Reading reading,
                           HttpRequest request) {
    if (!current(generation)) {
        return;  // cancelled, or handed out again, while the worker read
    }
    hashing_.reset();
    if (!partial_->adopt(std::move(reading))) {
        adoptError_ = partial_->error();
    }
    begin(std::move(request));
}

void FileDownload::begin(HttpRequest request) {
    std::weak_ptr<FileDownload> weak = self();
    const std::uint64_t generation = generation_;
    HttpHandlers handlers;
    handlers.onHead = [weak, generation](const HttpResponseHead& head) {
        if (auto download = weak.lock()) {
            download->didReceiveResponse(generation, head);
        }
    };
    handlers.onFinish = [weak, generation] {
        if (auto download = weak.lock()) {
            download->didFinishLoading(generation);
        }
    };
    handlers.onFailure = [weak, generation](const HttpFailure& failure) {
        if (auto download = weak.lock()) {
            download->didFailWithError(generation, failure);
        }
    };
    sink_ = newSink();
    handlers.sink = sink_;
    task_ = HttpClient::shared().start(std::move(request), std::move(handlers));
    watchWifi();
}

std::shared_ptr<DownloadSink> FileDownload::newSink() {
    std::weak_ptr<FileDownload> weak = self();
    const std::uint64_t generation = generation_;
    return std::make_shared<DownloadSink>([weak, generation](const std::string& error) {
        auto download = weak.lock();
        if (download && download->current(generation)) {
            download->stop(error);
        }
    });
}

void FileDownload::watchWifi() {
    std::weak_ptr<FileDownload> weak = self();
    const std::uint64_t generation = generation_;
    wifiTimer_ =
        RunLoop::main().postDelayed(static_cast<double>(kWifiRecheck.count()), [weak, generation] {
            auto download = weak.lock();
            if (!download || !download->current(generation)) {
                return;
            }
            download->wifiTimer_ = 0;
            if (download->wifiRefuses(download->requestUrl_)) {
                download->refuseWifi();
                return;
            }
            download->watchWifi();
        });
}

void FileDownload::stopWatchingWifi() {
    if (wifiTimer_ != 0) {
        RunLoop::main().cancel(wifiTimer_);
        wifiTimer_ = 0;
    }
}

void FileDownload::cancleDownload() {
    stopTransfer();
    // the object is idle again and holds no file: a new page for the same file starts anew
    fileList_.reset();
}

void FileDownload::stopTransfer() {
    downloaded_ = true;
    ++generation_;
    dropTask();
}

bool FileDownload::wifiRefuses(const std::string& url) {
    auto now = std::chrono::steady_clock::now();
    if (!wifiCheckedAt_ || now - *wifiCheckedAt_ >= kWifiRecheck) {
        wifiCheckedAt_ = now;
        wifiRefused_ = DownloadWifiRule::refuses(Config::config()->onlyWifi == 1, url,
                                                 [] { return IZENTCommon::isWifi(); });
    }
    return wifiRefused_;
}

void FileDownload::refuseWifi() {
    IZENTCommon::unLoading(std::string("仅在wifi环境下下载."), kLongMessageSeconds);
    cancleDownload();
}

void FileDownload::didReceiveResponse(std::uint64_t generation, const HttpResponseHead& head) {
    if (!current(generation)) {
        return;
    }
    const std::string& finalUrl = head.finalUrl;
    if (wifiRefuses(finalUrl.empty() ? requestUrl_ : finalUrl)) {
        refuseWifi();
        return;
    }
    if (!finalUrl.empty()) {
        Log::line("实际路:" + finalUrl);
        if (finalUrl.find("redirect.html") != std::string::npos) {
            expired();
            return;
        }
    }
    decide(head);
    if (!current(generation)) {
        return;
    }
    if (decision_ == DownloadResume::Decision::Append) {
        // before the writer may make the partial file, so that none is without it
        writeFileInfoOnce(!Paths::exists(partial_->path()));
        sink_->open(std::move(partial_), fileList_->sizeValue());
    } else {
        sink_->close();  // the body is not the file's
    }
    if (!finalUrl.empty()) {
        HttpRequest side;
        side.url = UrlEscape::escapeUrl(finalUrl);
        side.headers = headers();
        send(std::move(side));
    }
}

void FileDownload::expired() {
    // the object keeps its file and stays busy; a second object carries the download on
    ++generation_;
    dropTask();
    askAddress();
}

void FileDownload::askAddress() {
    // the answer belongs to this transfer only: once the object is cancelled or handed out
    // again, it must not start a download of the old file
    std::weak_ptr<FileDownload> weak = self();
    const std::uint64_t generation = generation_;
    auto relay = std::make_shared<Relay>("FileDownload");
    relay->on("reDownload:", [weak, generation](const Value& fresh) {
        auto download = weak.lock();
        if (download && download->current(generation)) {
            download->reDownload(fresh);
        }
    });
    FileManager::manager(relay)->fileInfo(fullPath(*fileList_), "reDownload");
}

void FileDownload::decide(const HttpResponseHead& head) {
    using Decision = DownloadResume::Decision;
    const int64_t recordSize = fileList_->sizeValue();
    const int64_t partialSize = std::max<int64_t>(Paths::fileSize(partial_->path()), 0);
    decision_ = DownloadResume::judge(head.status, head.header("Content-Range"), rangeFrom_,
                                      partialSize, recordSize);
    if (decision_ == Decision::Refuse) {
        stop("下载被拒绝: HTTP " + std::to_string(head.status) + ", Content-Range " +
             head.header("Content-Range").value_or("-") + ", 已有 " + number(partialSize) +
             " 字节, 请求自 " + number(rangeFrom_));
        return;
    }
    if (decision_ == Decision::StartOver) {
        Log::line("服务器未按 Range 回答, 从头下载: " + partial_->path());
        if (!partial_->truncate()) {
            stop(partial_->error());
            return;
        }
        decision_ = Decision::Append;
        return;
    }
    // what an earlier attempt left was read once before the request went out, so the
    // digest covers the whole file; it must still be what was read
    if (adoptError_) {
        stop(*adoptError_);
        return;
    }
    if (partial_->size() != std::max<int64_t>(rangeFrom_, 0) || partialSize != partial_->size()) {
        stop("部分文件在请求期间被改动: " + partial_->path());
    }
}

void FileDownload::writeFileInfoOnce(bool created) {
    if (fileInfoWritten_) {
        return;
    }
    fileInfoWritten_ = true;
    LocalStore store = LocalStore::current();
    auto infoPath = store.fileInfoFile(fileList_->name());
    if (!created && infoPath && Paths::exists(*infoPath)) {
        return;
    }
    // the information file holds the folder and the name apart, also for a history record
    // whose parent is the full path already
    FileInfo info = *fileList_;
    std::string path = fullPath(info);
    info.setParent(path.substr(0, path.size() - info.name().size()));
    store.writeFileInfo(info);
}

void FileDownload::didFinishLoading(std::uint64_t generation) {
    if (!current(generation)) {
        return;
    }
    task_.reset();
    if (partial_) {
        written(std::move(partial_));
        return;
    }
    // the writer may still have chunks to write: the end is judged on what is on disk
    std::weak_ptr<FileDownload> weak = self();
    sink_->drain([weak, generation](std::unique_ptr<DownloadPartialFile> partial) {
        auto download = weak.lock();
        if (download && download->current(generation)) {
            download->written(std::move(partial));
        }
    });
}

void FileDownload::written(std::unique_ptr<DownloadPartialFile> partial) {
    partial_ = std::move(partial);
    sink_.reset();
    stopWatchingWifi();
    const std::string& path = partial_->path();
    int64_t size = Paths::fileSize(path);
    if (size < 0 && fileList_->sizeValue() == 0 && decision_ == DownloadResume::Decision::Append) {
        // an empty file sends no chunk that could have made its partial file
        partial_->append("");
        size = Paths::fileSize(path);
    }
    downloaded_ = true;
    if (size == fileList_->sizeValue()) {
        complete(size);
    } else {
        mismatch(size);
    }
    fileList_.reset();
}

void FileDownload::complete(int64_t size) {
    const std::string& partialPath = partial_->path();
    const std::string expected = lower(fileList_->md5());
    if (Md5::isDigest(expected)) {
        auto digest = partial_->size() == size ? partial_->digest() : Md5::ofFile(partialPath);
        if (digest && *digest != expected) {
            Log::line("注意:文件内容不一样,当前MD5:" + *digest + ",实际" + expected);
            // resuming cannot repair bytes that are wrong: the next start begins anew
            ::unlink(partialPath.c_str());
            if (auto info = LocalStore::current().fileInfoFile(fileList_->name())) {
                ::unlink(info->c_str());
            }
            mismatch(size);
            return;
        }
    }
    std::string completePath =
        partialPath.substr(0, partialPath.size() - std::string(kPartialSuffix).size());
    if (::rename(partialPath.c_str(), completePath.c_str()) == 0) {
        if (auto info = LocalStore::current().fileInfoFile(fileList_->name())) {
            ::unlink(info->c_str());
        }
    } else {
        Log::line("无法移动 " + partialPath + " 到 " + completePath);
    }
    // a folder of that name is not the file: reporting its path would be a false success
    if (Paths::fileSize(completePath) < 0) {
        stop("下载完成但文件不在: " + completePath);
        return;
    }
    deliver(Value(completePath));
}

void FileDownload::mismatch(int64_t size) {
    if (!target_) {
        return;
    }
    IZENTCommon::alert("文件接收错误,请重新下载.");
    Log::line("注意:文件大小不一样,当前:" + number(std::max<int64_t>(size, 0)) + ",实际" +
              number(fileList_->sizeValue()));
    deliver(Value("error"));
    IZENTCommon::sampleLoading(target_, std::string(""));
    IZENTCommon::unLoading(std::string(kCannotGoOn), kLongMessageSeconds);
}

void FileDownload::stop(const std::string& log) {
    Log::line(log);
    ++generation_;
    dropTask();
    downloaded_ = true;
    if (target_) {
        deliver(Value("error"));
        IZENTCommon::sampleLoading(target_, std::string(""));
        IZENTCommon::unLoading(std::string(kCannotGoOn), kLongMessageSeconds);
    }
    fileList_.reset();
}

void FileDownload::refuseName() {
    Log::line("文件名不合法, 不下载: " + fileList_->name());
    ++generation_;
    downloaded_ = true;
    deliver(Value("error"));
    IZENTCommon::unLoading(std::string(kUnusableName), kMessageSeconds);
    fileList_.reset();
}

void FileDownload::deliver(const Value& value) {
    if (target_ && !functionName_.empty()) {
        IZENTCommon::doDelegate(target_, functionName_, value);
    }
}

void FileDownload::didFailWithError(std::uint64_t generation, const HttpFailure& failure) {
    if (!current(generation)) {
        return;
    }
    task_.reset();
    if (partial_ || !sink_) {
        failed(failure);
        return;
    }
    // what arrived before the failure is kept: the next start resumes after it
    std::weak_ptr<FileDownload> weak = self();
    sink_->drain([weak, generation, failure](std::unique_ptr<DownloadPartialFile> partial) {
        auto download = weak.lock();
        if (download && download->current(generation)) {
            download->partial_ = std::move(partial);
            download->sink_.reset();
            download->failed(failure);
        }
    });
}

void FileDownload::failed(const HttpFailure& failure) {
    stopWatchingWifi();  // nothing flows any more, whatever the object does next
    for (const FailureRule& rule : kFailureRules) {
        if (failure.description.find(rule.phrase) == std::string::npos) {
            continue;
        }
        stopTransfer();
        // the object stays busy with its file; the next start resumes the partial file
        downloaded_ = false;
        lastFailure_ = rule.message;
        IZENTCommon::unLoading(std::string(rule.message), kMessageSeconds);
        if (rule.alert) {
            IZENTCommon::alert(rule.message);
        }
        return;
    }
    Log::line("error:" + failure.description + " (" + failure.detail + ")");
    lastFailure_ = failure.description;
}

void FileDownload::reDownload(const Value& fresh) {
    auto info = fresh.object<FileInfo>();
    if (!fileList_ || downloaded_) {
        return;
    }
    if (!info) {
        // an empty list: the file is gone from the service, and no address will come
        IZENTCommon::unLoading(std::string("文件已不存在."), kLongMessageSeconds);
        stop("文件已不存在, 下载结束: " + fullPath(*fileList_));
        return;
    }
    if (expiredRetries_ + 1 >= kMaxExpiredRetries) {
        stop("下载地址一再过期, 下载结束: " + fullPath(*fileList_));
        return;
    }
    fileList_->setUrl(info->url());
    Log::line("url:" + info->url());
    if (fileList_->size().is_null() || FileInfo::sizeText(fileList_->size()).empty()) {
        fileList_->setSize(info->size());
    }
    if (fileList_->md5().empty()) {
        fileList_->setMd5(info->md5());
    }
    if (awaitingAddress_) {
        // no transfer of this object has run yet: it carries the download on itself
        start(fileList_, functionName_, expiredRetries_ + 1);
        return;
    }
    auto next = FileDownloadPool::pool()->get();
    // the result belongs to whoever asked for this download
    next->setTarget(target_);
    next->start(fileList_, functionName_, expiredRetries_ + 1);
}

void FileDownload::send(HttpRequest request) {
    request.method = "GET";
    // the client keeps the transfer alive; a weak hold lets the head end it without the
    // transfer's own handlers keeping it alive (a cycle that outlives an early exit)
    auto task = std::make_shared<std::weak_ptr<HttpTask>>();
    HttpHandlers handlers;
    handlers.onHead = [task](const HttpResponseHead&) {
        if (auto running = task->lock()) {
            running->cancel();
        }
    };
    *task = HttpClient::shared().start(std::move(request), std::move(handlers));
}

}  // namespace kelvo
