/*
 * Runs one put. run checks each named path locally, then looks up and lists the target folder
 * once, and hands files to putFile and folders to putFolder; putFolder walks the tree through
 * LocalFolder and makes remote folders through folderFor. Each Into mirrors one remote folder's
 * entries by name and is updated after every remove, upload, rename and new folder, so later
 * conflict checks need no new listing. tally_ counts moved, skipped and failed items and gives the
 * exit code; stopped_ ends the run early once a wait expired.
 */
#include "cli/PutRun.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/Paths.h"
#include "cli/CliSession.h"
#include "cli/LocalFolder.h"
#include "cli/SingleUpload.h"
#include "files/FileInfo.h"
#include "files/ListingParser.h"
#include "files/RemoteName.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadContent.h"

namespace kelvo {

namespace {

// the service's own words for a taken name
constexpr const char* kSameName = "目标文件夹下面包含同名文件";

// The name a folder named on the command line goes up under: its last component, or, for
// ".", ".." and the like, that of the folder it is.
std::string nameOfFolder(const std::string& path) {
    // Trailing slashes go so that "a/b/" names b; a lone "/" keeps its slash because the loop
    // needs more than one character.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::string name = Paths::lastComponent(trimmed);
    // For ".", ".." or "x/.." the real path is resolved and its last component used; if realpath
    // fails, the dot name is returned unchanged.
    if (name == "." || name == ".." || name.empty()) {
        char real[PATH_MAX];
        if (::realpath(trimmed.c_str(), real)) {
            name = Paths::lastComponent(real);
        }
    }
    return name;
}

}  // namespace

PutRun::PutRun(CliSession& session, OnConflict onConflict)
    : session_(session), files_(session), onConflict_(onConflict) {}

std::string PutRun::Into::freeName(const std::string& name) const {
    // Candidates are tested only against the records, so a name is free as far as the last listing
    // and this run's own updates show.
    return RemoteName::freeName(name, [this](const std::string& n) { return taken(n); });
}

PutRun::Into PutRun::filled(const std::string& path, const Json& records) {
    Into into{path, {}};
    for (const auto& record : records) {
        // Records are keyed by name; a second record with the same name replaces the first, and
        // one without a name is keyed under the empty string.
        into.records[record.value("name", "")] = record;
    }
    return into;
}

Json PutRun::recordOf(const std::string& name, const char* type, const std::string& folder) {
    // Stands in for an entry this run just made, so conflict checks see it without listing the
    // folder again.
    return Json{{"name", name}, {"type", type}, {"parent", ListingParser::parentOf(folder)}};
}

void PutRun::skip(const std::string& why, const std::string& path) {
    std::cerr << why << ", 已跳过: " << path << "\n";
    tally_.skipped();
}

void PutRun::fail(bool expired) {
    tally_.failed();
    // Once set, stopped_ stays set; a later failure that did not expire cannot clear it.
    stopped_ = stopped_ || expired;
}

int PutRun::run(const std::vector<std::string>& paths, const std::string& folder) {
    int refusal = 0;
    std::vector<Given> given;
    for (const auto& path : paths) {
        // Every path is checked before any request, so a single-file refusal returns without
        // asking the service anything; failing paths are already counted by check.
        if (auto checked = check(path, paths.size() == 1, &refusal)) {
            given.push_back(std::move(*checked));
        }
    }
    // one file is the old form: its one result and the exit codes it always had, no summary
    const bool single = paths.size() == 1 && (given.empty() || !given.front().folder);
    // Only a lone path can set refusal, so with several paths this stays 0.
    if (refusal != 0) {
        return refusal;
    }
    // nothing to send: the service is not asked anything
    if (!given.empty()) {
        // the folder is checked first: the service would refuse an entry only after its blocks
        auto into = files_.lookUp(folder);
        if (!into) {
            return 1;
        }
        // A target that is not a folder ends the run with 1 before it is listed.
        if ((*into)->type() != "Directory") {
            std::cerr << "不是文件夹: " << folder << "\n";
            return 1;
        }
        auto records = files_.listing(folder);
        if (!records) {
            return 1;
        }
        // The target is listed once here; nested folders that already exist are listed by
        // folderFor when it reaches them.
        Into target = filled(folder, *records);
        for (const auto& item : given) {
            // Paths left after an expired wait are neither tried nor counted.
            if (stopped_) {
                break;
            }
            if (!item.folder) {
                putFile(
                    item.path, item.name,
                    [&item](std::string* error) { return UploadContent::ofFile(item.path, error); },
                    target);
                continue;
            }
            std::string error;
            auto local = LocalFolder::open(item.path, &error);
            if (!local) {
                std::cerr << error << "\n";
                fail();
                continue;
            }
            putFolder(*local, item.name, target);
        }
    }
    if (!single) {
        std::cout << tally_.summary("上传") << "\n";
    }
    return tally_.exitCode();
}

std::optional<PutRun::Given> PutRun::check(const std::string& path, bool single, int* refusal) {
    struct stat info {};
    // stat follows a link, matching the rule that links named by the user are followed.
    if (::stat(path.c_str(), &info) != 0) {
        std::cerr << "无法读取文件 " << path << ": " << std::strerror(errno) << "\n";
        tally_.failed();
        return std::nullopt;
    }
    // The default name is the last component; a folder replaces it with nameOfFolder's result.
    Given item{path, Paths::lastComponent(path), S_ISDIR(info.st_mode)};
    if (item.folder) {
        item.name = nameOfFolder(path);
    } else if (!S_ISREG(info.st_mode)) {
        std::cerr << "无法读取文件 " << path << ": not a regular file\n";
        tally_.failed();
        return std::nullopt;
    } else {
        // read once here, so that a put of nothing readable asks the service nothing
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::cerr << "无法读取文件 " << path << ": " << std::strerror(errno) << "\n";
            tally_.failed();
            return std::nullopt;
        }
        ::close(fd);
    }
    if (!RemoteName::accepts(item.name)) {
        // A lone file keeps exit code 2 for a bad name; among several paths it is skipped and
        // counted instead.
        if (single) {
            std::cerr << "名称不合法.\n";
            *refusal = 2;
        } else {
            skip("名称不合法", path);
        }
        return std::nullopt;
    }
    return item;
}

void PutRun::putFile(const std::string& local, const std::string& name, const Opener& open,
                     Into& into) {
    const std::string path = FileUpload::fullPath(into.path, name);
    // Entries coming from putFolder reach here unchecked; names from the command line already
    // passed check.
    if (!RemoteName::accepts(name)) {
        skip("名称不合法", local);
        return;
    }
    std::string as = name;
    bool swap = false;
    std::optional<Json> removeFirst;
    // Conflicts are judged only by into.records, the listing plus what this run made.
    if (into.taken(name)) {
        const Json& existing = into.records[name];
        switch (onConflict_) {
            case OnConflict::Refuse:
                std::cerr << kSameName << ": " << path << "\n";
                fail();
                return;
            case OnConflict::Skip:
                skip("已存在", path);
                return;
            case OnConflict::Rename:
                as = into.freeName(name);
                break;
            case OnConflict::Replace:
                if (existing.value("type", "") == "Directory") {
                    std::cerr << "同名文件夹不能被文件替换: " << path << "\n";
                    fail();
                    return;
                }
                // sent aside and moved onto the name, so that a failed upload loses nothing;
                // a name a rename cannot reach has its old entry removed first
                if (RemoteName::renamable(name)) {
                    as = into.freeName(name);
                    swap = true;
                } else {
                    removeFirst = existing;
                }
                break;
        }
    }
    // A free name can grow past 255 bytes, since " (1)" is added to a long base; accepts rejects
    // it here before any content is opened.
    if (!RemoteName::accepts(as)) {
        std::cerr << "找不到可用的名称: " << path << "\n";
        fail();
        return;
    }
    std::string error;
    // Content is opened only after the conflict is settled, so a skipped or refused file is never
    // read.
    auto content = open(&error);
    if (!content) {
        std::cerr << "无法读取文件 " << local << ": " << error << "\n";
        fail();
        return;
    }
    // The old entry is removed only after the new content opened, so an unreadable file deletes
    // nothing.
    if (removeFirst) {
        if (!files_.remove(*FileInfo::fromDictNeedRease(*removeFirst))) {
            fail(files_.expired());
            return;
        }
        into.records.erase(name);
    }
    // The size is taken before content is moved into the upload.
    const int64_t size = content->size();
    const auto sent = SingleUpload::send(session_.presenter(), std::move(content), as, into.path);
    if (!sent.ok) {
        // An expired wait stops the run here directly, because fail() is called without the flag.
        stopped_ = stopped_ || sent.expired;
        if (removeFirst) {
            std::cerr << "原文件已删除: " << path << "\n";
        }
        fail();
        return;
    }
    // The record goes in under the sent name, which swapIn later looks up to rename.
    into.records[as] = recordOf(as, "File", into.path);
    // For a swap, the upload itself succeeded; if the swap fails, the new content stays under the
    // free name and the file counts as failed.
    if (swap && !swapIn(as, name, into)) {
        fail(files_.expired());
        return;
    }
    if (sent.atOnce) {
        std::cout << "服务上已有此内容, 已秒传\n";
    }
    // After a swap the file is reported under its original name, otherwise under the name it was
    // sent as.
    std::cout << "已上传 " << FileUpload::fullPath(into.path, swap ? name : as) << "\n";
    tally_.moved(size);
}

bool PutRun::swapIn(const std::string& sent, const std::string& name, Into& into) {
    const std::string sentPath = FileUpload::fullPath(into.path, sent);
    // The old entry goes first and the rename second, so a failure at either step leaves the new
    // content under the free name, as the message says.
    if (!files_.remove(*FileInfo::fromDictNeedRease(into.records[name]))) {
        std::cerr << "无法删除原文件 " << FileUpload::fullPath(into.path, name) << ", 新内容在 "
                  << sentPath << "\n";
        return false;
    }
    into.records.erase(name);
    if (!files_.renameTo(*FileInfo::fromDictNeedRease(into.records[sent]),
                         RemoteName::stem(name))) {
        std::cerr << "新内容在 " << sentPath << ", 未能改名为 " << name << "\n";
        return false;
    }
    // The temporary record is dropped and the target name gets a fresh record of type File.
    into.records.erase(sent);
    into.records[name] = recordOf(name, "File", into.path);
    return true;
}

void PutRun::putFolder(LocalFolder& local, const std::string& name, Into& into) {
    // what cannot be read here makes nothing on the service
    std::string error;
    // Entries are read before any remote folder is made, so a local folder that cannot be read
    // creates nothing on the service.
    auto entries = local.entries(&error);
    if (!entries) {
        std::cerr << error << "\n";
        fail();
        return;
    }
    auto child = folderFor(local.path(), name, into);
    if (!child) {
        return;
    }
    for (const auto& entry : *entries) {
        // An expired wait stops this folder and, through stopped_, every enclosing level.
        if (stopped_) {
            return;
        }
        const std::string path = local.pathOf(entry.name);
        switch (entry.kind) {
            case LocalFolder::Kind::Link:
                skip("符号链接", path);
                break;
            case LocalFolder::Kind::Other:
                skip("不是普通文件", path);
                break;
            case LocalFolder::Kind::File:
                putFile(
                    path, entry.name,
                    [&local, &entry](std::string* why) -> std::shared_ptr<UploadContent> {
                        const int fd = local.openFile(entry.name, why);
                        return fd < 0 ? nullptr : UploadContent::ofDescriptor(fd, why);
                    },
                    *child);
                break;
            case LocalFolder::Kind::Folder: {
                // A bad folder name is skipped before recursing, so nothing is made for it or
                // anything inside it.
                if (!RemoteName::accepts(entry.name)) {
                    skip("名称不合法", path);
                    break;
                }
                // create is false: the local folder is only opened, never made.
                auto sub = local.folder(entry.name, false, &error);
                if (!sub) {
                    std::cerr << error << "\n";
                    fail();
                    break;
                }
                putFolder(*sub, entry.name, *child);
                break;
            }
        }
    }
}

std::optional<PutRun::Into> PutRun::folderFor(const std::string& local, const std::string& name,
                                              Into& into) {
    std::string path = FileUpload::fullPath(into.path, name);
    std::string as = name;
    if (into.taken(name)) {
        const Json& existing = into.records[name];
        // An existing remote folder is merged into under every conflict rule; its own listing
        // becomes the new Into, and the parent's records are unchanged.
        if (existing.value("type", "") == "Directory") {
            // a folder that is there takes what is put into it
            auto records = files_.listing(path);
            if (!records) {
                fail(files_.expired());
                return std::nullopt;
            }
            return filled(path, *records);
        }
        switch (onConflict_) {
            case OnConflict::Refuse:
                std::cerr << kSameName << ": " << path << "\n";
                fail();
                return std::nullopt;
            case OnConflict::Skip:
                skip("已存在", path);
                return std::nullopt;
            case OnConflict::Rename:
                as = into.freeName(name);
                break;
            case OnConflict::Replace:
                // a file stands where the folder goes: it goes first
                if (!files_.remove(*FileInfo::fromDictNeedRease(existing))) {
                    fail(files_.expired());
                    return std::nullopt;
                }
                into.records.erase(name);
                break;
        }
    }
    // The path is rebuilt because a rename may have changed the name.
    path = FileUpload::fullPath(into.path, as);
    if (!RemoteName::accepts(as)) {
        std::cerr << "找不到可用的名称: " << local << "\n";
        fail();
        return std::nullopt;
    }
    if (!files_.makeFolder(path)) {
        fail(files_.expired());
        return std::nullopt;
    }
    std::cout << "已新建 " << path << "\n";
    into.records[as] = recordOf(as, "Directory", into.path);
    // A folder just made starts with no records, so nothing inside it can conflict except with
    // this run's own entries.
    return Into{path, {}};
}

}  // namespace kelvo
