/*
 * Walks a service folder depth-first. run lists the top folder and getFile handles each record,
 * recursing through getFolder into sub-folders. Each file is fetched by TransferCommands and, when
 * a target is given, copied into the matching LocalFolder. Results are counted in tally_, whose
 * summary and exit code end the run. A failure whose wait expired sets stopped_, which every loop
 * checks, so no further requests start.
 */
#include "cli/FolderGet.h"

#include <iostream>
#include <memory>

#include "app/Paths.h"
#include "cli/CliSession.h"
#include "cli/LocalFolder.h"
#include "cli/TransferCommands.h"
#include "files/FileInfo.h"

namespace kelvo {

FolderGet::FolderGet(CliSession& session, TransferCommands& transfers)
    : files_(session), transfers_(transfers) {}

int FolderGet::run(const std::string& folder, const std::optional<std::string>& to) {
    std::optional<LocalFolder> local;
    if (to) {
        std::string error;
        auto into = LocalFolder::open(*to, &error);
        // The target is opened first, then a folder named after the remote folder's last component
        // is made inside it. For example, "--to /tmp" for "/Netdisk/docs" gives "/tmp/docs".
        if (into) {
            local = into->folder(Paths::lastComponent(folder), true, &error);
        }
        if (!local) {
            std::cerr << error << "\n";
            return 1;
        }
    }
    auto records = files_.listing(folder);
    if (!records) {
        return 1;
    }
    for (const auto& record : *records) {
        if (stopped_) {
            break;
        }
        getFile(record, folder, local ? &*local : nullptr);
    }
    std::cout << tally_.summary("下载") << "\n";
    return tally_.exitCode();
}

void FolderGet::fail(bool expired) {
    tally_.failed();
    // Once set, stopped_ stays set. Failures that did not expire only count.
    stopped_ = stopped_ || expired;
}

void FolderGet::getFolder(const std::string& remote, LocalFolder* local) {
    auto records = files_.listing(remote);
    if (!records) {
        fail(files_.expired());
        return;
    }
    for (const auto& record : *records) {
        if (stopped_) {
            return;
        }
        getFile(record, remote, local);
    }
}

void FolderGet::getFile(const Json& record, const std::string& remote, LocalFolder* local) {
    auto file = FileInfo::fromDictNeedRease(record);
    const std::string& name = file->name();
    // The entry's service path is built from its folder with a trailing "/" and its name.
    const std::string path = FileInfo::fullPath(remote + "/", name);
    // the listing let only safe names through; a path is made of nothing else all the same
    if (!Paths::isSafeName(name)) {
        std::cerr << "文件名不合法, 已跳过: " << path << "\n";
        tally_.skipped();
        return;
    }
    if (file->type() == "Directory") {
        if (!local) {
            getFolder(path, nullptr);
            return;
        }
        std::string error;
        auto sub = local->folder(name, true, &error);
        if (!sub) {
            std::cerr << error << "\n";
            fail(false);
            return;
        }
        getFolder(path, &*sub);
        return;
    }
    // insert reports a duplicate as false, so a second file of a fetched name fails. With a target
    // folder, names are only unique per folder, so no such check is made.
    if (!local && !fetched_.insert(name).second) {
        std::cerr << "文档文件夹中已有本次下载的同名文件, 请用 --to 保留文件夹结构: " << path
                  << "\n";
        fail(false);
        return;
    }
    bool expired = false;
    // fetch gives the local path of the complete file and sets `expired` when its wait ran out.
    auto complete = transfers_.fetch(file, &expired);
    if (!complete) {
        std::cerr << "未能下载 " << path << "\n";
        fail(expired);
        return;
    }
    std::string placed = *complete;
    if (local) {
        std::string error;
        if (!local->copyIn(*complete, name, &error)) {
            std::cerr << error << "\n";
            fail(false);
            return;
        }
        placed = local->pathOf(name);
    }
    std::cout << placed << "\n";
    // The record's size is added to the tally once the file is in place.
    tally_.moved(file->sizeValue());
}

}  // namespace kelvo
