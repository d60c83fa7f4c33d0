/*
 * Runs kelvo get and kelvo transfers. A get looks the remote path up and hands a folder to
 * FolderGet under -r. For a file it calls fetch, which returns the document folder's copy when
 * size and MD5 already match. Otherwise fetch starts a pool download and waits on the run loop
 * under a silence limit, drawing a progress line meanwhile on a terminal. The result is copied
 * into --to when given. transfers lists the store's records whose partial file still exists.
 */
#include "cli/TransferCommands.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/Md5.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "cli/CliSession.h"
#include "cli/DownloadProgress.h"
#include "cli/FileCommands.h"
#include "cli/FolderGet.h"
#include "cli/LocalFolder.h"
#include "cli/TerminalText.h"
#include "cli/WaitLimit.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo {

namespace {

constexpr double kProgressSeconds = 0.5;

// Receives the end of one download.
class DownloadEnd : public Target {
  public:
    DownloadEnd() {
        // The pool's download ends through the "downloaded:" action, and its text becomes result,
        // which the wait polls; the text "error" counts as a failure.
        handle("downloaded:", [this](const Value& value) { result = value.text(); });
    }
    std::string targetName() const override { return "kelvo get"; }
    std::optional<std::string> result;
};

// The failure a download of this file met and stays busy with, on whichever object of the
// pool carries it (an expired address hands the file to a second object).
std::optional<std::string> stalled(FileDownloadPool& pool, const std::shared_ptr<FileInfo>& file) {
    // The file is matched by pointer, so it must be the same FileInfo that was handed to
    // fileDownload. The first object carrying it with a failure gives the text.
    for (const auto& download : pool.pools()) {
        if (download->fileList() == file && download->lastFailure()) {
            return download->lastFailure();
        }
    }
    return std::nullopt;
}

}  // namespace

void TransferCommands::addTo(CLI::App& app) {
    get_ = app.add_subcommand("get", "下载文件到本机文档文件夹 (可续传)");
    get_->add_option("REMOTE", remote_, "网盘上的文件路径 (-r: 文件夹)")->required();
    get_->add_option("--to", to_, "下载完成后复制到此文件夹 (-r: 在其中重建网盘文件夹)");
    get_->add_flag("-r,--recursive", recursive_,
                   "下载整个文件夹及其子文件夹; 不给 --to 时文件留在文档文件夹");
    transfers_ = app.add_subcommand("transfers", "本机未完成的下载及其进度");
}

std::optional<int> TransferCommands::run() {
    if (get_ && get_->parsed()) {
        return get(remote_, to_, recursive_);
    }
    if (transfers_ && transfers_->parsed()) {
        return transfers();
    }
    return std::nullopt;
}

int TransferCommands::get(const std::string& remote, const std::optional<std::string>& folder,
                          bool recursive) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    // A missing --to folder is refused before any service call, with exit code 2 like the other
    // argument errors.
    if (folder && !Paths::isFolder(*folder)) {
        std::cerr << "文件夹不存在: " << *folder << "\n";
        return 2;
    }
    std::string path = FileCommands::remotePath(remote);
    auto found = FileCommands(session_).lookUp(path);
    if (!found) {
        return 1;
    }
    const std::shared_ptr<FileInfo>& info = *found;
    // The service marks folders with the type "Directory". Without -r this is an argument error;
    // with -r FolderGet takes the whole tree.
    if (info->type() == "Directory") {
        if (!recursive) {
            std::cerr << "不能下载文件夹: " << path << "\n";
            return 2;
        }
        return FolderGet(session_, *this).run(path, folder);
    }
    // fetch makes the same check but exits 1; checking here first makes a bad name exit 2.
    if (!LocalStore::current().completeFile(info->name())) {
        std::cerr << "文件名不合法: " << info->name() << "\n";
        return 2;
    }
    std::optional<std::string> local = fetch(info);
    if (!local) {
        return 1;
    }
    if (folder) {
        std::string copied;
        std::string error;
        if (!copyInto(*local, *folder, info->name(), &copied, &error)) {
            std::cerr << error << "\n";
            return 1;
        }
        // From here local names the copy, which is what gets printed.
        local = copied;
    }
    // Only the final path goes to standard output; every other message went to standard error.
    std::cout << *local << "\n";
    return 0;
}

std::optional<std::string> TransferCommands::fetch(const std::shared_ptr<FileInfo>& file,
                                                   bool* expired) {
    // Reset first, so a caller sees false after the early returns for a bad name or a file already
    // here.
    if (expired) {
        *expired = false;
    }
    auto complete = LocalStore::current().completeFile(file->name());
    if (!complete) {
        std::cerr << "文件名不合法: " << file->name() << "\n";
        return std::nullopt;
    }
    if (alreadyHere(*file, *complete)) {
        std::cerr << "已在本机: " << *complete << "\n";
        return *complete;
    }
    return download(file, expired);
}

// The complete file stands for the remote one as it does on the tablet, when no partial
// file is pending and its size (and MD5, where the record has one) is the record's.
bool TransferCommands::alreadyHere(const FileInfo& file, const std::string& complete) const {
    // A pending partial file means an earlier download did not finish, so the complete file is not
    // taken as the remote one.
    auto partial = LocalStore::current().partialFile(file.name());
    if (!Paths::exists(complete) || Paths::isFolder(complete) ||
        (partial && Paths::exists(*partial)) || Paths::fileSize(complete) != file.sizeValue()) {
        return false;
    }
    if (file.md5().empty()) {
        return true;
    }
    auto digest = Md5::ofFile(complete);
    std::string expected = file.md5();
    for (char& c : expected) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Only the record's digest is lowered. A file that cannot be hashed gives no digest and counts
    // as not here.
    return digest && *digest == expected;
}

std::optional<std::string> TransferCommands::download(const std::shared_ptr<FileInfo>& file,
                                                      bool* expired) {
    LocalStore store = LocalStore::current();
    auto partial = store.partialFile(file->name());
    // A leftover partial file that cannot be written is refused before the pool is asked for a
    // download.
    if (Paths::exists(*partial) && ::access(partial->c_str(), W_OK) != 0) {
        std::cerr << "部分文件不可写: " << *partial << "\n";
        return std::nullopt;
    }
    auto pool = FileDownloadPool::pool();
    auto end = std::make_shared<DownloadEnd>();
    auto download = pool->get();
    // The target is set before the download starts, so its ending reaches end.
    download->setTarget(end);
    download->fileDownload(file, "downloaded");

    // The progress line is redrawn with carriage returns, so it is drawn only when standard error
    // is a terminal.
    bool showProgress = ::isatty(STDERR_FILENO) == 1;
    // The partial file's present size is given as the bytes already there when a download resumes.
    DownloadProgress progress(file->sizeValue(), Paths::fileSize(*partial));
    auto started = std::chrono::steady_clock::now();
    // ticking is shared with the posted callbacks. Clearing it after the wait turns any queued
    // redraw into a no-op, since only the first timer id is kept for cancel.
    auto ticking = std::make_shared<bool>(showProgress);
    // tick reschedules itself each time. The timers capture tick by reference and call it only
    // while ticking is still true.
    std::function<void()> tick = [&] {
        if (!*ticking) {
            return;
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        progress.sample(Paths::fileSize(*partial), elapsed.count());
        // Sent through control so that an escaping buffer on standard error cannot turn the
        // carriage return into "\x0d".
        TerminalText::control(std::cerr, "\r");
        // Two trailing spaces cover the end of a longer previous line.
        std::cerr << progress.line() << "  " << std::flush;
        RunLoop::main().postDelayed(kProgressSeconds, [ticking, &tick] {
            if (*ticking) {
                tick();
            }
        });
    };
    RunLoop::TimerId first = 0;
    if (showProgress) {
        first = RunLoop::main().postDelayed(kProgressSeconds, [ticking, &tick] {
            if (*ticking) {
                tick();
            }
        });
    }
    // hashing what an earlier attempt left writes nothing, so it earns its own time
    auto limit = WaitLimit::silence("下载 " + FileDownload::fullPath(*file),
                                    WaitLimit::kDownloadSilenceSeconds, Paths::fileSize(*partial));
    // The three checks given are whether the end has come, how many bytes are on disk, and the
    // failure the pool is stuck on.
    const auto ending = limit.serve(
        session_.presenter(), {[&] { return end->result.has_value(); },
                               [&] { return static_cast<int64_t>(Paths::fileSize(*partial)); },
                               [&] { return stalled(*pool, file); }});
    if (expired) {
        *expired = ending.expired;
    }
    *ticking = false;
    // Later timers have no kept id and are stopped through ticking instead.
    RunLoop::main().cancel(first);
    if (showProgress) {
        // Ends the progress line so later messages start on a fresh line.
        std::cerr << "\n";
    }
    // No result means the wait ended without the download's end, as when the limit ran out. In
    // that case, as after an "error", the pool's download for this name is dropped.
    if (!end->result || *end->result == "error") {
        // the messages have been shown; a failed transfer leaves the partial file to resume
        pool->removeDownload(file->name());
        return std::nullopt;
    }
    return end->result;
}

bool TransferCommands::copyInto(const std::string& file, const std::string& folder,
                                const std::string& name, std::string* copied, std::string* error) {
    auto into = LocalFolder::open(folder, error);
    // copied is left untouched when the folder cannot be opened or the copy fails; error holds the
    // reason.
    if (!into || !into->copyIn(file, name, error)) {
        return false;
    }
    *copied = into->pathOf(name);
    return true;
}

int TransferCommands::transfers() {
    LocalStore store = LocalStore::current();
    int shown = 0;
    for (const Json& record : store.scan()) {
        std::string name = record["name"].get<std::string>();
        auto partial = store.partialFile(name);
        if (!partial || !Paths::exists(*partial)) {
            continue;  // a large preview, not a download
        }
        // A negative size from fileSize is shown as 0.
        int64_t have = std::max<int64_t>(Paths::fileSize(*partial), 0);
        int64_t total = record.contains("size") ? FileInfo::sizeValue(record["size"]) : 0;
        std::string where = record.contains("parent") ? record["parent"].get<std::string>() : "";
        char percent[16];
        // With 512 of 2048 bytes on disk the column reads " 25.0%". With no known total it is a
        // "?" padded to the same six columns.
        if (total > 0) {
            std::snprintf(percent, sizeof percent, "%5.1f%%",
                          static_cast<double>(have) * 100.0 / static_cast<double>(total));
        } else {
            std::snprintf(percent, sizeof percent, "%6s", "?");
        }
        std::cout << percent << "  " << DownloadProgress::bytesText(static_cast<double>(have))
                  << " / "
                  << (total > 0 ? DownloadProgress::bytesText(static_cast<double>(total)) : "?")
                  << "  " << (where.empty() ? name : where) << "\n";
        ++shown;
    }
    // With nothing pending the notice goes to standard error and the exit is still 0, so standard
    // output stays empty.
    if (shown == 0) {
        std::cerr << "没有未完成的下载\n";
    }
    return 0;
}

}  // namespace kelvo
