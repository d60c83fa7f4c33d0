#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Value.h"
#include "service/CallIndex.h"
#include "service/HttpClient.h"
#include "transfer/HashWorker.h"
#include "transfer/UploadRange.h"

namespace kelvo {

class AccountSession;

class Target;
class Update;
class UploadContent;

// Puts one file into a folder of the user's storage: "mox.vfs.upauth" on the REST endpoint
// names an upload server; "/up/up_init" tells it the content's MD5 and size; the server then
// names, answer by answer, the range it wants next ("REQBLK"), asks for the MD5 of a range it
// holds from an interrupted upload ("REQTCON"), or says it holds the content whole ("FIN");
// then "mox.vfs.mkfile" creates the file's entry in the folder.
//
// Every step reaches the target under the handler name given, as a status text: "-1"
// (authorising), "0" (started), "102" (content check), a whole-number percentage (a block
// sent), "101" (creating the file), then "success" or an error text. A cancelled upload
// reports nothing further. One uploader serves the process, one upload at a time.
//
// The content's MD5 and that of a checked range are made by the hash worker, so a large file
// does not stall the run loop; the upload goes on where it was once the digest is back.
class FileUpload : public std::enable_shared_from_this<FileUpload> {
  public:
    static constexpr const char* kNoContent = "文件不存在";
    // Starts the text of a failed request or an answer the upload cannot go on from.
    static constexpr const char* kFailed = "上传失败: ";
    static constexpr const char* kBadName = "名称不合法.";
    // More than this many records and the oldest is dropped before the next is added.
    static constexpr std::size_t kRecentlyFilesKept = 20;

    // The one uploader, made on first use with its timestamp; every call makes `target` the
    // receiver of the statuses.
    static std::shared_ptr<FileUpload> upload(const std::shared_ptr<Target>& target);

    // Content held in memory.
    void uploadFileWithData(std::string bytes, const std::string& fileName,
                            const std::string& folder, const std::string& callBack);
    // Content that is a file: hashed and cut into blocks from the file, never held whole.
    // An unreadable file delivers "文件不存在" and nothing is sent.
    void uploadFileWithPath(const std::string& path, const std::string& fileName,
                            const std::string& folder, const std::string& callBack);
    // Content the caller opened already (none delivers "文件不存在").
    void uploadContent(std::shared_ptr<UploadContent> content, const std::string& fileName,
                       const std::string& folder, const std::string& callBack);
    // The content held from uploadFileWithData, else the file of that name in the document
    // folder.
    void uploadFile(const std::string& fileName, const std::string& folder,
                    const std::string& callBack);

    // The request in flight; cancel() stops the upload and nothing further is reported.
    std::shared_ptr<HttpTask> crequest() const { return crequest_; }
    void cancel();

    // The recent-upload records of the signed-in account's session, oldest first: those of
    // an account whose session has ended are never merged into the next account's list.
    const std::vector<std::shared_ptr<Update>>& recentlyFiles();

    const std::string& currentTime() const { return currentTime_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& folder() const { return folder_; }
    const std::string& moxRange() const { return moxRange_; }
    const std::string& moxUpstat() const { return moxUpstat_; }
    bool holdsData() const { return filedata_ != nullptr; }

    // The folder with "/" in front when it has none.
    static std::string folderPath(const std::string& folder);
    // The folder and the name with one "/" between them.
    static std::string fullPath(const std::string& folder, const std::string& fileName);
    // The "files" text of the file creation.
    static std::string mkfileEntry(const std::string& currentTime, const std::string& path,
                                   const std::string& fid, const std::string& url,
                                   const std::string& size);
    // An upload server address is a host and a port, nothing that could change the URL.
    static bool isHostPort(const std::string& host);

  private:
    FileUpload();
    void send(HttpRequest request);
    void requestDidFinishLoad(uint64_t generation, const Json& answer);
    void requestDidFail(uint64_t generation, const HttpFailure& failure);
    void authorised(const Json& answer);
    void serverAnswered(const Json& answer);
    void created(const Json& answer);
    void sendBlock(const UploadRange& range);
    void initialise(const std::optional<std::string>& fid);
    void checkContent(const UploadRange& range);
    void sendContentCheck(const UploadRange& range, const std::optional<std::string>& fcon);
    // Hashes the whole content (no range) or a range on the worker and calls `then` on the
    // loop with the digest (none: unreadable), unless the upload was cancelled meanwhile.
    using Hashed = std::function<void(FileUpload&, const std::optional<std::string>&)>;
    void hashThen(std::optional<UploadRange> range, Hashed then);
    void createFile(const Json& answer);
    void report(const std::string& status);
    void fail(const std::string& why);
    CallIndex::Upload uploadCall() const;

    std::string currentTime_;
    std::string moxHost_;
    std::string moxTapp_;
    std::string moxTstr_;
    std::string moxTver_;
    std::string secret_;
    std::shared_ptr<Target> target_;
    std::string fileName_;
    std::shared_ptr<UploadContent> filedata_;  // memory content kept for uploadFile
    std::shared_ptr<UploadContent> content_;   // what the upload in progress sends
    std::string folder_;
    std::string function_;
    std::string fid_;
    std::string fsize_;
    std::string moxFid_;
    std::string moxFstat_;
    std::string moxRange_;
    std::string moxUpcmd_;
    std::string moxUpstat_;
    std::vector<std::shared_ptr<Update>> recentlyFiles_;
    std::shared_ptr<const AccountSession> recentlySession_;  // the session they belong to
    std::shared_ptr<HttpTask> crequest_;
    HashWorker::Cancel hashing_;
    // Tells the answers of the upload in progress from those of one cancelled before it.
    uint64_t generation_ = 0;
};

}  // namespace kelvo
