/*
 * Registers and runs kelvo put and kelvo backup. put checks the sign-in and the conflict word,
 * splits the paths into local ones and a service folder, and leaves the work to PutRun. backup
 * waits three times on the run loop: first for the backup folder to be ensured, then for the
 * folder's listing, then for the run uploading what the listing lacks. Throughout, BackupTarget
 * records every event and draws each picture's steps on one progress line.
 */
#include "cli/UploadCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/Paths.h"
#include "app/Target.h"
#include "cli/CliSession.h"
#include "cli/FileCommands.h"
#include "cli/ProgressLine.h"
#include "cli/WaitLimit.h"
#include "transfer/BackupFolder.h"
#include "transfer/BackupRun.h"
#include "transfer/PhotoLibrary.h"

namespace kelvo {

namespace {

// Receives the events of a backup run.
class BackupTarget : public Target {
  public:
    BackupTarget() {
        // One handler per action. Each event is kept in arrival order in events, which count and
        // last search, and status and failure events also print as they come.
        for (const char* name : {"backupedPhoto:", "backupStatus:", "backupFailed:",
                                 "backupStopped:", "backupFinished:", "folder:"}) {
            handle(name, [this, name](const Value& value) {
                events.emplace_back(name, value);
                if (std::string(name) == "backupStatus:") {
                    status(value.json());
                } else if (std::string(name) == "backupFailed:") {
                    // The progress line is ended first so the skip message starts on its own line.
                    progress.end();
                    const Json& failed = value.json();
                    const std::string path = failed.value("path", "");
                    std::cerr << "无法读取, 已跳过: "
                              << (path.empty() ? failed.value("photo", "") : path) << " ("
                              << failed.value("error", "") << ")\n";
                }
            });
        }
    }
    std::string targetName() const override { return "kelvo backup"; }

    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& event : events) {
            n += event.first == name ? 1 : 0;
        }
        return n;
    }
    // Searches from the end, so it gives the latest event of that name, or nullptr when none came.
    const Value* last(const std::string& name) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->first == name) {
                return &it->second;
            }
        }
        return nullptr;
    }

    std::size_t total = 0;
    std::vector<std::pair<std::string, Value>> events;
    ProgressLine progress;

  private:
    void status(const Json& event) {
        const std::string name = event.value("name", "");
        const std::string status = event.value("status", "");
        // A status of "-1" starts a new picture: the counter moves on and the step count starts
        // over. "[3/10]" means the third picture begun of ten to upload.
        if (status == "-1") {
            ++started_;
            steps_ = 0;
        }
        ++steps_;
        // Success ends the line and prints the name on standard output, so only finished pictures
        // reach it.
        if (status == "success") {
            progress.end();
            std::cout << "已备份 " << name << "\n";
            return;
        }
        // steps_ <= 2 holds only for a picture's first two statuses, "-1" included.
        progress.show("[" + std::to_string(started_) + "/" + std::to_string(total) + "] " + name,
                      status, steps_ <= 2);
    }

    std::size_t started_ = 0;
    std::size_t steps_ = 0;  // statuses of the photo being uploaded
};

// The size of the largest picture: hashing it reports nothing until its digest is back.
int64_t largest(const std::vector<PhotoLibrary::Photo>& photos) {
    // An empty list, or files whose size reads negative, give 0.
    int64_t size = 0;
    for (const auto& photo : photos) {
        size = std::max<int64_t>(size, Paths::fileSize(photo.path));
    }
    return size;
}

}  // namespace

void UploadCommands::addTo(CLI::App& app) {
    put_ = app.add_subcommand("put", "上传文件和文件夹 (文件夹连同子文件夹; 内容已在服务上时秒传)");
    put_->add_option("PATH", paths_,
                     "本地文件或文件夹; 不给 --to 时, 两个以上路径中的最后一个若在本机不存在, "
                     "即为网盘文件夹 (缺省 /Netdisk)")
        ->required();
    put_->add_option("--to", to_, "网盘文件夹, 缺省 /Netdisk");
    put_->add_option("--on-conflict", onConflict_,
                     "网盘文件夹中已有同名项时: replace 替换, rename 另取名称保留两者, skip 跳过; "
                     "缺省报错. 同名文件夹总是合并")
        ->check(CLI::IsMember({"replace", "rename", "skip"}));
    backup_ = app.add_subcommand("backup", "把文件夹中的图片备份到 /Netdisk/照片/<设备型号>");
    backup_->add_option("DIR", dir_, "图片文件夹, 缺省为配置的相册文件夹");
}

std::optional<int> UploadCommands::run() {
    if (put_ && put_->parsed()) {
        return put(paths_, to_, onConflict_);
    }
    if (backup_ && backup_->parsed()) {
        return backup(dir_);
    }
    return std::nullopt;
}

UploadCommands::PutPaths UploadCommands::splitPaths(std::vector<std::string> paths,
                                                    const std::optional<std::string>& to) {
    std::string folder = to.value_or("/Netdisk");
    struct stat info {};
    // lstat fails only when nothing, not even a dangling link, has the name here. kelvo put a.txt
    // b.txt /Docs then uploads two files into /Docs, while a single path never splits.
    if (!to && paths.size() > 1 && ::lstat(paths.back().c_str(), &info) != 0) {
        folder = paths.back();
        paths.pop_back();
    }
    return {std::move(paths), FileCommands::remotePath(folder)};
}

std::optional<PutRun::OnConflict> UploadCommands::onConflict(const std::string& rule) {
    // An empty rule is the default, not an unknown word.
    if (rule.empty()) {
        return PutRun::OnConflict::Refuse;
    }
    const std::pair<const char*, PutRun::OnConflict> rules[] = {
        {"replace", PutRun::OnConflict::Replace},
        {"rename", PutRun::OnConflict::Rename},
        {"skip", PutRun::OnConflict::Skip},
    };
    for (const auto& [name, value] : rules) {
        if (rule == name) {
            return value;
        }
    }
    // CLI11's IsMember check limits the flag, but a direct caller may pass any word; none makes
    // put exit 2.
    return std::nullopt;
}

int UploadCommands::put(const std::vector<std::string>& paths, const std::optional<std::string>& to,
                        const std::string& conflictRule) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    const auto rule = onConflict(conflictRule);
    if (!rule) {
        std::cerr << "不认识的 --on-conflict: " << conflictRule << "\n";
        return 2;
    }
    PutPaths split = splitPaths(paths, to);
    return PutRun(session_, *rule).run(split.local, split.folder);
}

int UploadCommands::backup(const std::optional<std::string>& dir) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    // A given folder replaces the configured album.
    PhotoLibrary library = dir ? PhotoLibrary(*dir) : PhotoLibrary::current();
    std::string error;
    auto photos = library.photos(&error);
    if (!photos) {
        std::cerr << "无法读取图片文件夹 " << error << "\n";
        return 1;
    }
    auto events = std::make_shared<BackupTarget>();
    auto folder = std::make_shared<BackupFolder>(events, "folder");
    // ensure answers through the "folder:" action, and only its text "YES" counts as the folder
    // being there.
    folder->ensure();
    auto ensured = WaitLimit::answer("服务答复备份文件夹 " + BackupFolder::path())
                       .serve(session_.presenter(), {[&] { return events->count("folder:") > 0; }});
    if (ensured.expired) {
        return 1;
    }
    // last is dereferenced only after done, which means a "folder:" event came.
    if (!ensured.done || events->last("folder:")->text() != "YES") {
        std::cerr << "无法创建备份文件夹 " << BackupFolder::path() << "\n";
        return 1;
    }
    auto run = std::make_shared<BackupRun>(events, library);
    // The listing arrives as "backupedPhoto:". Only its arrival is waited for before notBackedUp
    // compares it with the library.
    run->myPhotoList();
    auto listed =
        WaitLimit::answer("服务返回备份文件夹 " + BackupFolder::path() + " 的列表")
            .serve(session_.presenter(), {[&] { return events->count("backupedPhoto:") > 0; }});
    if (!listed.done) {
        return 1;
    }
    run->setUploadList(run->notBackedUp());
    // total is set before start, so each status line shows its place among the pictures left. 120
    // pictures with 100 backed up leave a total of 20.
    events->total = run->uploadList().size();
    std::cout << "共 " << photos->size() << " 张图片, 已备份 " << photos->size() - events->total
              << " 张, 待备份 " << events->total << " 张\n";
    // A run that does not start exits 0, after the counts above have been printed.
    if (!run->start()) {
        return 0;
    }
    // every event of the run is progress: a picture's step, a skipped or a backed up picture
    auto ending = WaitLimit::silence("备份 " + std::to_string(events->total) + " 张图片",
                                     WaitLimit::kUploadSilenceSeconds, largest(*photos))
                      .serve(session_.presenter(),
                             {[&] {
                                  // A stop as much as a finish ends the wait.
                                  return events->count("backupFinished:") > 0 ||
                                         events->count("backupStopped:") > 0;
                              },
                              [&] { return static_cast<int64_t>(events->events.size()); }});
    events->progress.end();
    // A wait that ran out and a stopped run both stop the run and exit 1. The stop's text is
    // printed only when done, since only then did a stop event come.
    if (!ending.done || events->count("backupStopped:") > 0) {
        run->stop();
        if (ending.done) {
            std::cerr << events->last("backupStopped:")->text() << "\n";
        }
        return 1;
    }
    // Done with no stop means a "backupFinished:" event came, so last is not null here.
    const Json& finished = events->last("backupFinished:")->json();
    std::cout << "备份完成: 上传 " << finished["uploaded"].size() << " 张";
    if (!finished["failed"].empty()) {
        std::cout << ", " << finished["failed"].size() << " 张无法读取";
    }
    std::cout << "\n";
    // Any unreadable picture makes the exit code 1, even when every other picture was uploaded.
    return finished["failed"].empty() ? 0 : 1;
}

}  // namespace kelvo
