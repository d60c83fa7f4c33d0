/*
 * The process-wide FileManager sends signed calls to the service and routes each answer back to
 * the target and handler that asked for it. It also keeps the listing cache and the recent-upload
 * entry. Each operation packs target, folder and handler into a Context that send() shares with
 * both callbacks. A listing answer is first prepared off the loop by listingRecords() and then
 * goes to listingDidFinishLoad(); every other answer goes to requestDidFinishLoad(). A delete,
 * rename or new folder bumps the folder's change count, so a listing begun earlier is asked again
 * instead of being filed. A cached list or recent-upload entry is delivered at once, and the fresh
 * answer is delivered only when it adds something.
 */
#include "files/FileManager.h"

#include <mutex>
#include <utility>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Target.h"
#include "beans/Data2Json.h"
#include "beans/Update.h"
#include "files/ListingCacheFile.h"
#include "files/ListingParser.h"
#include "files/LocalStore.h"
#include "service/CallIndex.h"
#include "service/ServiceRequest.h"

namespace kelvo {

namespace {

// Both values are read from the session on every call, so a sign-in that happens later is used by
// the calls made after it.
std::string secret() {
    return IZENTCommon::session().value("secret");
}

std::string sid() {
    return IZENTCommon::session().value("session");
}

// The answer to a change names the entry by its full path on the service, in either root.
bool isEntryPath(const std::string& name) {
    return name.rfind("/Netdisk/", 0) == 0 || name.rfind("/Syncbox/", 0) == 0;
}

// A folder of the service as the client lists it and files it in the cache: the sync
// folder goes by its bare name "Syncbox", without the leading "/".
std::string listedFolder(const std::string& folder) {
    // For example, "/Syncbox/a" becomes "Syncbox/a", while "/Netdisk/a" and "/Syncboxes" stay as
    // they are.
    if (folder == "/Syncbox" || folder.rfind("/Syncbox/", 0) == 0) {
        return folder.substr(1);
    }
    return folder;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Searching resumes after the inserted text, so a replacement that contains `from` is not
        // replaced again.
        at += to.size();
    }
}

}  // namespace

// The one timestamp taken here signs every call this manager makes.
FileManager::FileManager() : currentTime_(Signer::timestamp()) {
    // the manager is made once per process, when the user's folder is first worked in
    LocalStore::current().removeStaleTemporaries();
    chahe_ = ListingCacheFile::load(chahePath());
}

std::shared_ptr<FileManager> FileManager::manager(const std::shared_ptr<Target>& target) {
    static std::mutex lock;
    static std::shared_ptr<FileManager> instance;
    // The lock covers only the creation and the two assignments. Each call clears parentFolder_
    // and retargets the shared instance, so the most recent caller receives the next operation's
    // answer.
    std::lock_guard guard(lock);
    if (!instance) {
        instance.reset(new FileManager());
    }
    instance->parentFolder_.reset();
    instance->target_ = target;
    return instance;
}

std::string FileManager::chahePath() {
    return IZENTCommon::documentFolder() + "/chahe.data";
}

void FileManager::clearChahe() {
    chahe_.clear();
    recentlyFile_.reset();
}

bool FileManager::saveChahe() const {
    Paths::ensureFolder(IZENTCommon::documentFolder());
    return ListingCacheFile::save(chahePath(), chahe_);
}

std::string FileManager::renamedPath(const FileInfo& file, const std::string& newName) {
    std::string path = FileInfo::fullPath(file.parent(), newName);
    auto dot = file.name().rfind('.');
    if (file.type() != "Directory" && dot != std::string::npos) {
        path += "." + file.name().substr(dot + 1);
    }
    return path;
}

void FileManager::fileList(const std::optional<std::string>& path, const std::string& callBack) {
    std::string folder = path.value_or("/Netdisk");
    // a listing is always filed under the folder it lists, even when an earlier operation
    // of the same manager() left its own folder behind
    parentFolder_ = folder;
    listFor({target_, folder, callBack, false}, folder);
}

// A listing in flight carries the old count. When its answer arrives, listingDidFinishLoad() or
// requestDidFinishLoad() sees the mismatch and lists the folder again.
void FileManager::changing(const std::string& folder) {
    chahe_.erase(folder);
    ++changes_[folder];
}

void FileManager::listFor(Context context, const std::string& path) {
    fromChahe_ = false;
    // The folder's change count is captured now, before any answer can arrive, so an answer can
    // later be compared with it.
    context.changes = changes_[context.folder];
    auto cached = chahe_.find(context.folder);
    // The cached list is delivered first, and fromChahe stops file() from delivering the fresh
    // list a second time.
    if (cached != chahe_.end() && context.target && !context.callBack.empty()) {
        context.fromChahe = fromChahe_ = true;
        Log::line(context.folder + "缓存数:" + std::to_string(cached->second.size()));
        deliver(context, Value(cached->second));
    }
    if (context.target && context.target->isScreen()) {
        IZENTCommon::sampleLoading(context.target, std::string("加载中..."));
    }
    // the records are made from the answer off the loop: a large folder's are many
    std::string folder = context.folder;
    send(CallIndex::lsdir(secret(), sid(), currentTime_, kFields, path), std::move(context),
         [folder](Json answer) { return listingRecords(std::move(answer), folder); });
}

void FileManager::fileInfo(const std::string& path, const std::string& callBack) {
    // For example, "/Netdisk/a/b" files its attributes under the folder of "/Netdisk/a/b". That
    // folder also becomes parentFolder_.
    parentFolder_ = Paths::deletingLastComponent(path);
    send(CallIndex::getattr(secret(), sid(), currentTime_, kFields, CallIndex::filesText(path)),
         {target_, *parentFolder_, callBack, false});
}

void FileManager::fileDelete(const FileInfo& file, const std::string& callBack) {
    // Changing runs before the call is sent, so a listing already in flight is asked again.
    changing(file.folderPath());
    send(CallIndex::rmfile(secret(), sid(), currentTime_, CallIndex::filesText(file.fullPath())),
         {target_, file.folderPath(), callBack, false});
}

void FileManager::fileRename(const FileInfo& file, const std::string& newName,
                             const std::string& callBack) {
    // An unsafe name is refused before anything is sent, and the cache and change counts stay as
    // they were.
    if (!Paths::isSafeName(newName)) {
        Log::line("重命名被拒绝, 名称不合法: " + newName);
        IZENTCommon::unLoading(std::string("名称不合法."), 2);
        return;
    }
    send(CallIndex::movefile(secret(), sid(), currentTime_, CallIndex::filesText(file.fullPath()),
                             renamedPath(file, newName)),
         {target_, file.folderPath(), callBack, false});
    changing(file.folderPath());
}

void FileManager::createFolder(const std::string& path, const std::string& callBack) {
    if (!Paths::isSafeName(Paths::lastComponent(path))) {
        Log::line("新建文件夹被拒绝, 名称不合法: " + path);
        IZENTCommon::unLoading(std::string("名称不合法."), 2);
        return;
    }
    changing(Paths::deletingLastComponent(path));
    // The path is quoted with jsonString(), so quotes and backslashes in the name cannot break the
    // array.
    std::string files = "[{\"type\":\"Directory\",\"name\":" + CallIndex::jsonString(path) + "}]";
    send(CallIndex::mkfile(secret(), sid(), currentTime_, files),
         {target_, Paths::deletingLastComponent(path), callBack, false});
}

void FileManager::recentlyFile(const std::string& callBack) {
    // An empty folder marks this as the recent-upload query rather than a folder listing.
    parentFolder_ = "";
    fromChahe_ = false;
    Context context{target_, "", callBack, false};
    // The kept entry is shown at once. requestDidFinishLoad() then delivers the service's entry
    // only when it differs from the kept one.
    if (recentlyFile_ && target_) {
        context.fromChahe = fromChahe_ = true;
        deliver(context, Value(recentlyFile_));
    }
    send(CallIndex::getattr(secret(), sid(), currentTime_, kFieldsWithUpdate, "[\"Netdisk\"]"),
         std::move(context));
}

void FileManager::setRecentlyFile(const std::vector<std::shared_ptr<Update>>& entries) {
    BaseBean::List beans(entries.begin(), entries.end());
    std::string files = "{\"/Netdisk\":{\"update\":" + Data2Json::list2Json(beans) + "}}";
    // Removes every `,"id":"0"` fragment from the serialized entries before the call is built.
    replaceAll(files, ",\"id\":\"0\"", "");
    ServiceCall call = CallIndex::setattr(secret(), sid(), currentTime_, files);
    Log::line("最近上传,长度:" + std::to_string(call.url().size()));
    send(call, {target_, "", "null", false});
}

void FileManager::send(const ServiceCall& call, Context context, AnswerReader::Prepare prepare) {
    // The manager and the context stay alive in both callbacks until the request ends, whether it
    // succeeds or fails.
    auto self = shared_from_this();
    auto shared = std::make_shared<Context>(std::move(context));
    // Only a listing passes a prepare function, so its presence alone chooses which finish handler
    // runs.
    const bool listing = static_cast<bool>(prepare);
    ServiceRequest::send(
        ServiceRequest::settings(call.url(), shared->callBack),
        [self, shared, listing](const HttpRequest&, Json answer) {
            if (listing) {
                self->listingDidFinishLoad(*shared, std::move(answer));
            } else {
                self->requestDidFinishLoad(*shared, std::move(answer));
            }
        },
        [self, shared](const HttpRequest&, const HttpFailure& failure) {
            self->requestDidFail(*shared, failure);
        },
        std::move(prepare));
}

Json FileManager::listingRecords(Json answer, const std::string& folder) {
    Json prepared = Json::object();
    // A non-object answer, or one without "childList", is a refusal, and it is passed on untouched
    // inside "answer".
    if (!answer.is_object() || !answer.contains("childList")) {
        prepared["answer"] = std::move(answer);
        return prepared;
    }
    auto records = ListingParser::records(std::move(answer), folder);
    if (!records) {
        prepared["unreadable"] = true;
        return prepared;
    }
    prepared["records"] = std::move(*records);
    return prepared;
}

void FileManager::listingDidFinishLoad(const Context& context, Json prepared) {
    if (prepared.contains("answer")) {
        requestDidFinishLoad(context, std::move(prepared["answer"]));
        return;
    }
    if (changes_[context.folder] != context.changes) {
        // asked for before a change of the folder: it may hold an entry deleted since
        Log::line(context.folder + " 已改动, 重新列出");
        // The stale records are released off the loop. The new listing starts with fromChahe
        // false, so its fresh list is delivered.
        AnswerReader::shared().discard(std::move(prepared));
        if (context.target && !context.callBack.empty()) {
            listFor({context.target, context.folder, context.callBack, false}, context.folder);
        }
        return;
    }
    if (!prepared.contains("records")) {
        Log::line(kUnreadableAnswer);
        refused(context, kUnreadableAnswer);
        return;
    }
    file(context, std::move(prepared["records"]));
}

void FileManager::file(const Context& context, Json records) {
    // When the cached list was delivered earlier, the fresh records are only filed and not
    // delivered again.
    if (!context.fromChahe) {
        deliver(context, Value(records));
    }
    // The new records go into the cache, and the records they replace are handed to the answer
    // reader to be let go of.
    AnswerReader::shared().discard(std::exchange(chahe_[context.folder], std::move(records)));
}

void FileManager::deliver(const Context& context, const Value& value) {
    if (context.target && !context.callBack.empty()) {
        IZENTCommon::doDelegate(context.target, context.callBack, value);
    }
}

void FileManager::refused(const Context& context, const std::string& text) {
    // Only a target that registered the failure handler hears of a refusal; any other target gets
    // nothing from this call.
    if (context.target && context.target->hasHandler(kFailedHandler)) {
        IZENTCommon::doDelegate(context.target, kFailedHandler, Value(text));
    }
}

void FileManager::requestDidFinishLoad(const Context& context, Json answer) {
    if (!answer.is_object()) {
        Log::line(kUnreadableAnswer);
        refused(context, kUnreadableAnswer);
        return;
    }
    // This branch handles a "childList" answer that arrived without preparation, with the same
    // change check as listingDidFinishLoad().
    if (answer.contains("childList")) {
        if (changes_[context.folder] != context.changes) {
            // asked for before a change of the folder: it may hold an entry deleted since
            Log::line(context.folder + " 已改动, 重新列出");
            if (context.target && !context.callBack.empty()) {
                listFor({context.target, context.folder, context.callBack, false}, context.folder);
            }
            return;
        }
        auto records = ListingParser::records(std::move(answer), context.folder);
        if (!records) {
            Log::line(kUnreadableAnswer);
            refused(context, kUnreadableAnswer);
            return;
        }
        file(context, std::move(*records));
        return;
    }
    const Json* success = answer.contains("successList") ? &answer["successList"] : nullptr;
    if (success && success->is_array() && !success->empty() && (*success)[0].is_object()) {
        const Json& entry = (*success)[0];
        std::string name = entry.contains("name") ? Data2Json::valueText(entry["name"]) : "";
        // An entry that has a full path but no createTime is the answer to a change. For example,
        // "/Syncbox/x/y" relists "Syncbox/x" for the caller.
        if (!entry.contains("createTime") && isEntryPath(name)) {
            if (!context.callBack.empty()) {
                std::string folder = listedFolder(Paths::deletingLastComponent(name));
                // a listing that was in flight when the change was asked for may have filed
                // the folder again since; the caller wants the list after the change
                chahe_.erase(folder);
                listFor({context.target, folder, context.callBack, false}, folder);
            }
            return;
        }
        auto info = FileInfo::fromDictNeedRease(entry);
        // The update and parent fields are cleared first, so a value copied from the entry does
        // not survive unless the code below sets it again.
        info->setUpdate(Json());
        info->setParent("");
        if (entry.contains("update")) {
            info->setUpdate(entry["update"]);
            // the kept list was shown first; the service's is shown too when it differs,
            // or uploads made since (a backup's, another device's) would only appear at
            // the next reading
            const bool changed = !recentlyFile_ || recentlyFile_->update() != info->update();
            recentlyFile_ = info;
            // A cached delivery is followed by this one only when the list changed; if no cached
            // list was shown, this entry is always delivered.
            if (!context.fromChahe || changed) {
                deliver(context, Value(info));
            }
            return;
        }
        // An attributes answer takes its parent from the folder that was asked about.
        info->setParent(ListingParser::parentOf(context.folder));
        deliver(context, Value(info));
        return;
    }
    if (answer.contains("error")) {
        std::string error = Data2Json::valueText(answer["error"]);
        // A missing path counts as an empty folder: the caller gets an empty array, not a refusal.
        if (error.find("is not exist") != std::string::npos) {
            deliver(context, Value(Json::array()));
        } else {
            Log::line(kRefusedLog + error);
            refused(context, error);
        }
        return;
    }
    if (!answer.contains("failList")) {
        Log::line(kUnreadableAnswer);
        refused(context, kUnreadableAnswer);
        return;
    }
    const Json& failures = answer["failList"];
    if (failures.is_array() && !failures.empty() && failures[0].is_object() &&
        failures[0].contains("errMsg")) {
        const std::string errMsg = Data2Json::valueText(failures[0]["errMsg"]);
        Log::line(kRefusedLog + errMsg);
        // the service's own text reaches whoever can show it; the others get the empty
        // answer they wait for
        if (context.target && context.target->hasHandler(kFailedHandler)) {
            refused(context, errMsg);
            return;
        }
    }
    // Without a failure handler, the caller still hears something. For example, the handler name
    // "fileInfo" is called as "fileInfo:" with an empty value.
    if (context.target && !context.callBack.empty()) {
        std::string name = context.callBack;
        if (name.find(':') == std::string::npos) {
            name += ":";
        }
        IZENTCommon::doDelegate(context.target, name, Value());
    }
}

void FileManager::requestDidFail(const Context& context, const HttpFailure& failure) {
    Log::line("文件请求失败: " + failure.description);
    // The description is turned into a message for the user, which is both shown and passed to a
    // target that has the failure handler.
    const std::string message = ServiceRequest::failureMessage(failure.description);
    IZENTCommon::unLoading(message, 2);
    refused(context, message);
}

}  // namespace kelvo
