#include "cli/TransferCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/FdWrite.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "cli/CliSession.h"
#include "cli/DownloadProgress.h"
#include "cli/FileCommands.h"
#include "cli/TerminalText.h"
#include "cli/WaitLimit.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo {

namespace {

constexpr double kProgressSeconds = 0.5;
constexpr std::size_t kCopyChunkBytes = 1 << 20;

// Receives the end of one download.
class DownloadEnd : public Target {
  public:
    DownloadEnd() {
        handle("downloaded:", [this](const Value& value) { result = value.text(); });
    }
    std::string targetName() const override { return "kelvo get"; }
    std::optional<std::string> result;
};

// The failure a download of this file met and stays busy with, on whichever object of the
// pool carries it (an expired address hands the file to a second object).
std::optional<std::string> stalled(FileDownloadPool& pool, const std::shared_ptr<FileInfo>& file) {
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
    get_->add_option("REMOTE", remote_, "网盘上的文件路径")->required();
    get_->add_option("--to", to_, "下载完成后复制到此文件夹");
    transfers_ = app.add_subcommand("transfers", "本机未完成的下载及其进度");
}

std::optional<int> TransferCommands::run() {
    if (get_ && get_->parsed()) {
        return get(remote_, to_);
    }
    if (transfers_ && transfers_->parsed()) {
        return transfers();
    }
    return std::nullopt;
}

int TransferCommands::get(const std::string& remote, const std::optional<std::string>& folder) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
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
    if (info->type() == "Directory") {
        std::cerr << "不能下载文件夹: " << path << "\n";
        return 2;
    }
    LocalStore store = LocalStore::current();
    auto complete = store.completeFile(info->name());
    if (!complete) {
        std::cerr << "文件名不合法: " << info->name() << "\n";
        return 2;
    }
    std::optional<std::string> local;
    if (alreadyHere(*info, *complete)) {
        std::cerr << "已在本机: " << *complete << "\n";
        local = *complete;
    } else {
        local = download(info);
    }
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
        local = copied;
    }
    std::cout << *local << "\n";
    return 0;
}

// The complete file stands for the remote one as it does on the tablet, when no partial
// file is pending and its size (and MD5, where the record has one) is the record's.
bool TransferCommands::alreadyHere(const FileInfo& file, const std::string& complete) const {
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
    return digest && *digest == expected;
}

std::optional<std::string> TransferCommands::download(const std::shared_ptr<FileInfo>& file) {
    LocalStore store = LocalStore::current();
    auto partial = store.partialFile(file->name());
    if (Paths::exists(*partial) && ::access(partial->c_str(), W_OK) != 0) {
        std::cerr << "部分文件不可写: " << *partial << "\n";
        return std::nullopt;
    }
    auto pool = FileDownloadPool::pool();
    auto end = std::make_shared<DownloadEnd>();
    auto download = pool->get();
    download->setTarget(end);
    download->fileDownload(file, "downloaded");

    bool showProgress = ::isatty(STDERR_FILENO) == 1;
    DownloadProgress progress(file->sizeValue(), Paths::fileSize(*partial));
    auto started = std::chrono::steady_clock::now();
    auto ticking = std::make_shared<bool>(showProgress);
    std::function<void()> tick = [&] {
        if (!*ticking) {
            return;
        }
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        progress.sample(Paths::fileSize(*partial), elapsed.count());
        TerminalText::control(std::cerr, "\r");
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
    limit.serve(session_.presenter(),
                {[&] { return end->result.has_value(); },
                 [&] { return static_cast<int64_t>(Paths::fileSize(*partial)); },
                 [&] { return stalled(*pool, file); }});
    *ticking = false;
    RunLoop::main().cancel(first);
    if (showProgress) {
        std::cerr << "\n";
    }
    if (!end->result || *end->result == "error") {
        // the messages have been shown; a failed transfer leaves the partial file to resume
        pool->removeDownload(file->name());
        return std::nullopt;
    }
    return end->result;
}

bool TransferCommands::copyInto(const std::string& file, const std::string& folder,
                                const std::string& name, std::string* copied, std::string* error) {
    auto target = Paths::join(folder, name);
    if (!target) {
        *error = "文件名不合法: " + name;
        return false;
    }
    std::string aside = *target + ".kelvo-copy";
    int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // a new file of our own: whatever stands under the name (a link planted there, a copy
    // left by a crash) is taken away, never written through
    ::unlink(aside.c_str());
    int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buffer(kCopyChunkBytes);
    while (ok) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = FdWrite::writeAll(out, {buffer.data(), static_cast<std::size_t>(got)});
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0) {
        ::close(in);
    }
    if (out >= 0) {
        ok = ::close(out) == 0 && ok;
    }
    ok = ok && ::rename(aside.c_str(), target->c_str()) == 0;
    if (!ok) {
        ::unlink(aside.c_str());
        *error = "无法复制到 " + *target + ": " + std::strerror(errno);
        return false;
    }
    *copied = *target;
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
        int64_t have = std::max<int64_t>(Paths::fileSize(*partial), 0);
        int64_t total = record.contains("size") ? FileInfo::sizeValue(record["size"]) : 0;
        std::string where = record.contains("parent") ? record["parent"].get<std::string>() : "";
        char percent[16];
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
    if (shown == 0) {
        std::cerr << "没有未完成的下载\n";
    }
    return 0;
}

}  // namespace kelvo
