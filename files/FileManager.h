#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Value.h"
#include "files/FileInfo.h"
#include "service/AnswerReader.h"
#include "service/HttpClient.h"
#include "service/ServiceCall.h"

namespace kelvo {

class Target;
class Update;

// The one object through which the client works on the user's files on the service, with
// the listing cache: folder path -> the folder's last list of file records. Every
// operation is one signed call whose answer reaches, through the callback convention, the
// target that asked for it, under the handler name it gave; the folder, target and name
// travel with the request, so answers never cross.
class FileManager : public std::enable_shared_from_this<FileManager> {
  public:
    static constexpr const char* kFields =
        R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5"])";
    static constexpr const char* kFieldsWithUpdate =
        R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5","update"])";

    // The log line's start for a refusal that reaches no one (the text follows it).
    static constexpr const char* kRefusedLog = "服务拒绝: ";
    // Called with the text, on a target that has it, when a request brings no answer for
    // its handler: the service refused it (an "error" other than a missing path), the answer
    // could not be read, or the request failed. Screens do without it (the failure's message
    // is shown); work that waits for an answer to go on, such as a backup run, ends with it.
    static constexpr const char* kFailedHandler = "fileRequestFailed:";
    // The text of an answer that is none of the service's forms.
    static constexpr const char* kUnreadableAnswer = "出异常了...";

    // The one manager, made on first use with its timestamp and the cache from
    // "chahe.data"; every call makes `target` the receiver of what is asked next.
    static std::shared_ptr<FileManager> manager(const std::shared_ptr<Target>& target);

    // A missing path means "/Netdisk". Delivers the cached list at once when there is one,
    // then files the fresh one (delivering it only when nothing was delivered before).
    void fileList(const std::optional<std::string>& path, const std::string& callBack);
    void fileInfo(const std::string& path, const std::string& callBack);
    // Without a handler name nothing is delivered; with one, the folder's fresh list.
    void fileDelete(const FileInfo& file, const std::string& callBack = "");
    void fileRename(const FileInfo& file, const std::string& newName, const std::string& callBack);
    void createFolder(const std::string& path, const std::string& callBack);
    void recentlyFile(const std::string& callBack);
    void setRecentlyFile(const std::vector<std::shared_ptr<Update>>& entries);

    // The listing cache.
    std::map<std::string, Json>& chahe() { return chahe_; }
    std::shared_ptr<FileInfo> recentlyFileEntry() const { return recentlyFile_; }
    void setRecentlyFileEntry(std::shared_ptr<FileInfo> info) { recentlyFile_ = std::move(info); }
    // Empties the cache (sign-out).
    void clearChahe();
    // Writes the cache to "chahe.data" in the document folder, atomically.
    bool saveChahe() const;
    static std::string chahePath();

    bool fromChahe() const { return fromChahe_; }
    const std::optional<std::string>& parentFolder() const { return parentFolder_; }
    std::shared_ptr<Target> target() const { return target_; }
    const std::string& currentTime() const { return currentTime_; }

    // The new full path of a rename: a file keeps its last extension.
    static std::string renamedPath(const FileInfo& file, const std::string& newName);

  private:
    struct Context {
        std::shared_ptr<Target> target;
        std::string folder;
        std::string callBack;
        bool fromChahe = false;
        // a listing: the folder's count of changes when it was asked for
        std::uint64_t changes = 0;
    };

    FileManager();
    void listFor(Context context, const std::string& path);
    // A delete, rename or new folder was asked for in `folder`: its cache entry goes, and a
    // listing asked for before is neither filed nor shown (it is asked again).
    void changing(const std::string& folder);
    void send(const ServiceCall& call, Context context, AnswerReader::Prepare prepare = {});
    void requestDidFinishLoad(const Context& context, Json answer);
    // A listing's answer as listingRecords() left it.
    void listingDidFinishLoad(const Context& context, Json prepared);
    // On the answer reader's thread: {"records": the records} for a listing answer,
    // {"unreadable": true} for one whose entries cannot be read, {"answer": the answer} for
    // any other answer (a refusal).
    static Json listingRecords(Json answer, const std::string& folder);
    // Files the folder's new records, the old ones let go of off the loop.
    void file(const Context& context, Json records);
    void requestDidFail(const Context& context, const HttpFailure& failure);
    void deliver(const Context& context, const Value& value);
    void refused(const Context& context, const std::string& text);

    std::string currentTime_;
    std::shared_ptr<Target> target_;
    std::optional<std::string> parentFolder_;
    std::map<std::string, Json> chahe_;
    // folder -> how many changes were asked for in it
    std::map<std::string, std::uint64_t> changes_;
    std::shared_ptr<FileInfo> recentlyFile_;
    bool fromChahe_ = false;
};

}  // namespace kelvo
