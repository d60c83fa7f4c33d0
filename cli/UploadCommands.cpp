#include "cli/UploadCommands.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/Paths.h"
#include "app/Target.h"
#include "cli/CliSession.h"
#include "cli/FileCommands.h"
#include "cli/TerminalText.h"
#include "cli/WaitLimit.h"
#include "files/FileInfo.h"
#include "transfer/BackupFolder.h"
#include "transfer/BackupRun.h"
#include "transfer/FileUpload.h"
#include "transfer/PhotoLibrary.h"
#include "transfer/UploadContent.h"
#include "transfer/UploadErrorText.h"

namespace kelvo {

namespace {

constexpr int kBarWidth = 30;

bool isPercentage(const std::string& status) {
    return !status.empty() && status.find_first_not_of("0123456789") == std::string::npos;
}

// What a status says while the upload runs.
std::string stepText(const std::string& status) {
    if (status == "-1") {
        return "请求授权";
    }
    if (status == "0") {
        return "校验并开始上传";
    }
    if (status == "102") {
        return "核对已上传的部分";
    }
    if (status == "101") {
        return "创建文件";
    }
    return "";
}

// One line on standard error that a terminal redraws in place; nothing when it is no
// terminal, so that scripts read only the results.
class ProgressLine {
  public:
    ProgressLine() : tty_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { end(); }

    // `step`: the status names a step, even "0" (the upload's start, not a percentage).
    void show(const std::string& label, const std::string& status, bool step) {
        if (!tty_) {
            return;
        }
        std::string line = label + "  ";
        if (!step && stepText(status).empty() && isPercentage(status)) {
            const int percent = std::min(100, std::stoi(status));
            const int filled = percent * kBarWidth / 100;
            line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
                    status + "%";
        } else {
            line += stepText(status);
        }
        TerminalText::control(std::cerr, "\r\033[K");
        std::cerr << line << std::flush;
        shown_ = true;
    }
    void end() {
        if (shown_) {
            TerminalText::control(std::cerr, "\r\033[K");
            std::cerr << std::flush;
            shown_ = false;
        }
    }

  private:
    bool tty_;
    bool shown_ = false;
};

// Receives the statuses of one upload.
class PutTarget : public Target {
  public:
    explicit PutTarget(std::string label) : label_(std::move(label)) {
        handle("uploaded:", [this](const Value& value) {
            const std::string& status = value.text();
            statuses.push_back(status);
            // the second status is the start, "0", whatever the share of the first block
            progress.show(label_, status, statuses.size() <= 2);
        });
    }
    std::string targetName() const override { return "kelvo put"; }

    bool ended() const {
        if (statuses.empty()) {
            return false;
        }
        const std::string& last = statuses.back();
        return !isPercentage(last) && stepText(last).empty();
    }
    // The server held the content already: the file was created right after the start,
    // with no block and no content check.
    bool atOnce() const {
        return statuses.size() == 4 && statuses[0] == "-1" && statuses[1] == "0" &&
               statuses[2] == "101" && statuses[3] == "success";
    }

    std::vector<std::string> statuses;
    ProgressLine progress;

  private:
    std::string label_;
};

// Receives the events of a backup run.
class BackupTarget : public Target {
  public:
    BackupTarget() {
        for (const char* name : {"backupedPhoto:", "backupStatus:", "backupFailed:",
                                 "backupStopped:", "backupFinished:", "folder:"}) {
            handle(name, [this, name](const Value& value) {
                events.emplace_back(name, value);
                if (std::string(name) == "backupStatus:") {
                    status(value.json());
                } else if (std::string(name) == "backupFailed:") {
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
        if (status == "-1") {
            ++started_;
            steps_ = 0;
        }
        ++steps_;
        if (status == "success") {
            progress.end();
            std::cout << "已备份 " << name << "\n";
            return;
        }
        progress.show("[" + std::to_string(started_) + "/" + std::to_string(total) + "] " + name,
                      status, steps_ <= 2);
    }

    std::size_t started_ = 0;
    std::size_t steps_ = 0;  // statuses of the photo being uploaded
};

// The watch of an upload: ended by its last status, each status is progress.
WaitLimit::Watch statusesOf(const PutTarget& target) {
    return {[&target] { return target.ended(); },
            [&target] { return static_cast<int64_t>(target.statuses.size()); }};
}

// The size of the largest picture: hashing it reports nothing until its digest is back.
int64_t largest(const std::vector<PhotoLibrary::Photo>& photos) {
    int64_t size = 0;
    for (const auto& photo : photos) {
        size = std::max<int64_t>(size, Paths::fileSize(photo.path));
    }
    return size;
}

}  // namespace

void UploadCommands::addTo(CLI::App& app) {
    put_ = app.add_subcommand("put", "上传文件 (内容已在服务上时秒传)");
    put_->add_option("FILE", file_, "本地文件")->required();
    put_->add_option("FOLDER", folder_, "网盘文件夹, 缺省 /Netdisk");
    backup_ = app.add_subcommand("backup", "把文件夹中的图片备份到 /Netdisk/照片/<设备型号>");
    backup_->add_option("DIR", dir_, "图片文件夹, 缺省为配置的相册文件夹");
}

std::optional<int> UploadCommands::run() {
    if (put_ && put_->parsed()) {
        return put(file_, folder_);
    }
    if (backup_ && backup_->parsed()) {
        return backup(dir_);
    }
    return std::nullopt;
}

int UploadCommands::put(const std::string& file, const std::optional<std::string>& folder) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    std::string error;
    auto content = UploadContent::ofFile(file, &error);
    if (!content) {
        std::cerr << "无法读取文件 " << file << ": " << error << "\n";
        return 1;
    }
    const std::string name = Paths::lastComponent(file);
    if (!Paths::isSafeName(name)) {
        std::cerr << "名称不合法.\n";
        return 2;
    }
    const std::string remote = FileCommands::remotePath(folder.value_or("/Netdisk"));
    // the folder is checked first: the service would refuse the entry only after every block
    auto into = FileCommands(session_).lookUp(remote);
    if (!into) {
        return 1;
    }
    if ((*into)->type() != "Directory") {
        std::cerr << "不是文件夹: " << remote << "\n";
        return 1;
    }
    auto target = std::make_shared<PutTarget>(name);
    const auto limit = WaitLimit::silence("上传 " + FileUpload::fullPath(remote, name),
                                          WaitLimit::kUploadSilenceSeconds, content->size());
    FileUpload::upload(target)->uploadContent(std::move(content), name, remote, "uploaded");
    auto ending = limit.serve(session_.presenter(), statusesOf(*target));
    if (!ending.done) {
        target->progress.end();
        FileUpload::upload(nullptr)->cancel();
        return 1;
    }
    target->progress.end();
    const std::string& last = target->statuses.back();
    if (last != "success") {
        std::cerr << UploadErrorText::unescape(last) << "\n";
        return 1;
    }
    if (target->atOnce()) {
        std::cout << "服务上已有此内容, 已秒传\n";
    }
    std::cout << "已上传 " << FileUpload::fullPath(remote, name) << "\n";
    return 0;
}

int UploadCommands::backup(const std::optional<std::string>& dir) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    PhotoLibrary library = dir ? PhotoLibrary(*dir) : PhotoLibrary::current();
    std::string error;
    auto photos = library.photos(&error);
    if (!photos) {
        std::cerr << "无法读取图片文件夹 " << error << "\n";
        return 1;
    }
    auto events = std::make_shared<BackupTarget>();
    auto folder = std::make_shared<BackupFolder>(events, "folder");
    folder->ensure();
    auto ensured = WaitLimit::answer("服务答复备份文件夹 " + BackupFolder::path())
                       .serve(session_.presenter(), {[&] { return events->count("folder:") > 0; }});
    if (ensured.expired) {
        return 1;
    }
    if (!ensured.done || events->last("folder:")->text() != "YES") {
        std::cerr << "无法创建备份文件夹 " << BackupFolder::path() << "\n";
        return 1;
    }
    auto run = std::make_shared<BackupRun>(events, library);
    run->myPhotoList();
    auto listed =
        WaitLimit::answer("服务返回备份文件夹 " + BackupFolder::path() + " 的列表")
            .serve(session_.presenter(), {[&] { return events->count("backupedPhoto:") > 0; }});
    if (!listed.done) {
        return 1;
    }
    run->setUploadList(run->notBackedUp());
    events->total = run->uploadList().size();
    std::cout << "共 " << photos->size() << " 张图片, 已备份 " << photos->size() - events->total
              << " 张, 待备份 " << events->total << " 张\n";
    if (!run->start()) {
        return 0;
    }
    // every event of the run is progress: a picture's step, a skipped or a backed up picture
    auto ending = WaitLimit::silence("备份 " + std::to_string(events->total) + " 张图片",
                                     WaitLimit::kUploadSilenceSeconds, largest(*photos))
                      .serve(session_.presenter(),
                             {[&] {
                                  return events->count("backupFinished:") > 0 ||
                                         events->count("backupStopped:") > 0;
                              },
                              [&] { return static_cast<int64_t>(events->events.size()); }});
    events->progress.end();
    if (!ending.done || events->count("backupStopped:") > 0) {
        run->stop();
        if (ending.done) {
            std::cerr << events->last("backupStopped:")->text() << "\n";
        }
        return 1;
    }
    const Json& finished = events->last("backupFinished:")->json();
    std::cout << "备份完成: 上传 " << finished["uploaded"].size() << " 张";
    if (!finished["failed"].empty()) {
        std::cout << ", " << finished["failed"].size() << " 张无法读取";
    }
    std::cout << "\n";
    return finished["failed"].empty() ? 0 : 1;
}

}  // namespace kelvo
