#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/RunLoop.h"
#include "app/Target.h"
#include "service/HttpClient.h"
#include "transfer/DownloadPartialFile.h"
#include "transfer/DownloadResume.h"
#include "transfer/DownloadSink.h"
#include "transfer/HashWorker.h"

namespace kelvo {

class FileInfo;

// Fetches the content of one remote file into the document folder: its bytes go into the
// partial file N.download, resuming from what an earlier attempt left, and on completion
// the partial file becomes N. The end is reported to `target` under `functionName`: the
// complete file's path, or "error". Transfer failures are shown as messages and leave the
// object busy with its file. Objects are handed out by FileDownloadPool.
//
// Each start is one generation: events of an earlier transfer of the same object are
// dropped, so a cancelled object handed out again never writes the old file's bytes.
// Everything runs on the run loop's thread except the bytes themselves: the hash worker
// reads what an earlier attempt left (the request goes out once its digest is back), and
// the body goes from the network thread through a DownloadSink to the download writer,
// which appends it to the partial file and feeds the MD5. The loop sees the head, the end
// and failures.
class FileDownload : public Target {
  public:
    // Addresses that are still expired after this many fresh attributes end the download.
    static constexpr int kMaxExpiredRetries = 3;

    FileDownload();
    ~FileDownload() override;
    std::string targetName() const override { return "FileDownload"; }

    // Starts or resumes the download of `file`; `callBack` is called on the target at the end.
    void fileDownload(const std::shared_ptr<FileInfo>& file, const std::string& callBack);
    // Moves while the partial file left by an earlier attempt is read to check it: a resume
    // that hashes gigabytes is alive although no byte arrives.
    std::uint64_t hashSteps() const { return hashSteps_->load(std::memory_order_relaxed); }
    // Idle at once and holding no file; the transfer is dropped and nothing of it is written
    // any more.
    void cancleDownload();
    // Fresh attributes after an expired address: a FileInfo, or an empty list (or nothing)
    // when the file no longer exists. Also the handler "reDownload:".
    void reDownload(const Value& fresh);
    // The one side request: GET to the final address with the download's headers. Its
    // answer is not used, so the body is not fetched: the head ends it.
    void send(HttpRequest request);

    bool downloaded() const { return downloaded_; }
    void setDownloaded(bool downloaded) { downloaded_ = downloaded; }
    std::shared_ptr<FileInfo> fileList() const { return fileList_; }
    void setFileList(std::shared_ptr<FileInfo> file) { fileList_ = std::move(file); }
    const std::string& functionName() const { return functionName_; }
    void setFunctionName(std::string name) { functionName_ = std::move(name); }
    std::shared_ptr<Target> target() const { return target_; }
    void setTarget(std::shared_ptr<Target> target) { target_ = std::move(target); }

    // The transfer in hand; events carrying another number are dropped.
    std::uint64_t generation() const { return generation_; }
    // The description of the last transfer failure of this file, which leaves the object
    // busy (the failure table); none while the transfer goes on.
    const std::optional<std::string>& lastFailure() const { return lastFailure_; }

    // Transfer events, from the HTTP client (the body goes to the sink).
    void didReceiveResponse(std::uint64_t generation, const HttpResponseHead& head);
    void didFinishLoading(std::uint64_t generation);
    void didFailWithError(std::uint64_t generation, const HttpFailure& failure);

    // The file's full remote path: its parent when that already ends with its name (history
    // records carry the full path there), else parent, "/" where needed, and name.
    static std::string fullPath(const FileInfo& file);
    // "DI", "token" (the session) and "cname" (again "DI").
    static HttpHeaders headers();

  private:
    void start(const std::shared_ptr<FileInfo>& file, const std::string& callBack,
               int expiredRetries);
    // Has the worker hash the partial file, then adopted() goes on with the request.
    void hashPartialFile(HttpRequest request);
    void adopted(std::uint64_t generation, DownloadPartialFile::Reading reading,
                 HttpRequest request);
    void begin(HttpRequest request);
    std::shared_ptr<FileDownload> self();
    bool current(std::uint64_t generation) const;
    bool wifiRefuses(const std::string& url);
    void refuseWifi();
    void expired();
    // Asks the file manager for the file's attributes; reDownload() goes on with them.
    void askAddress();
    void decide(const HttpResponseHead& head);
    // The sink of a transfer of this generation: a failed write reaches this object while
    // the generation lasts.
    std::shared_ptr<DownloadSink> newSink();
    // A transfer failure, once what arrived before it is on disk.
    void failed(const HttpFailure& failure);
    // Everything received is on disk: the partial file is this object's again.
    void written(std::unique_ptr<DownloadPartialFile> partial);
    // Looks at the Wi-Fi rule once a second while the transfer runs.
    void watchWifi();
    void stopWatchingWifi();
    void writeFileInfoOnce(bool created);
    void complete(int64_t size);
    void mismatch(int64_t size);
    // Ends the download with "error" and the overlay message; the partial file stays.
    void stop(const std::string& log);
    // A name that cannot be kept in the document folder: "error" and the message, before
    // any request.
    void refuseName();
    void deliver(const Value& value);
    void dropTask();
    // The transfer is dropped; the object keeps its file (a failure it may resume from).
    void stopTransfer();

    std::shared_ptr<Target> target_;
    std::shared_ptr<FileInfo> fileList_;
    std::string functionName_;
    bool downloaded_ = true;

    std::uint64_t generation_ = 0;
    std::shared_ptr<HttpTask> task_;
    std::string requestUrl_;
    // the sink's from the accepted head until everything received is written
    std::unique_ptr<DownloadPartialFile> partial_;
    std::shared_ptr<DownloadSink> sink_;
    RunLoop::TimerId wifiTimer_ = 0;
    // Why what an earlier attempt left could not be read; reported once the answer shows
    // that the transfer would continue it.
    std::optional<std::string> adoptError_;
    HashWorker::Cancel hashing_;
    // chunks read while checking a partial file on resume, counted on the worker's thread
    std::shared_ptr<std::atomic<std::uint64_t>> hashSteps_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    int64_t rangeFrom_ = -1;
    DownloadResume::Decision decision_ = DownloadResume::Decision::Append;
    bool fileInfoWritten_ = false;
    int expiredRetries_ = 0;
    // started without an address: the attributes asked for carry this object's own transfer
    bool awaitingAddress_ = false;
    std::optional<std::string> lastFailure_;
    std::optional<std::chrono::steady_clock::time_point> wifiCheckedAt_;
    bool wifiRefused_ = false;
};

}  // namespace kelvo
