/*
 * Implements the file subcommands on top of the file manager. addTo declares them with CLI11 and
 * binds their options to fields, and run acts on the first one given, in its fixed order. Each
 * operation checks sign-in, maps the path with remotePath, and makes a Waiter for the handler
 * names the manager answers under. It then starts the request and waits. expired_ records whether
 * the last wait ran out, which callers such as a folder walk read to stop early. Exit codes are 0
 * for done, 1 for failed and 2 for a bad name.
 */
#include "cli/FileCommands.h"

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/ModalAlert.h"
#include "app/Paths.h"
#include "cli/CliSession.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "files/SortOrder.h"

namespace kelvo {

namespace {

void printJson(const Json& value) {
    // Indent 2 with ensure_ascii off, so Chinese names print as they are. Invalid UTF-8 is
    // replaced instead of throwing.
    std::cout << value.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

std::string text(const Json& record, const char* key) {
    if (!record.is_object() || !record.contains(key)) {
        return "";
    }
    const Json& value = record[key];
    // Strings come out as they are, while a missing key or null gives "". Other values give their
    // JSON text; for example, a size of 42 gives "42".
    return value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
}

}  // namespace

void FileCommands::addTo(CLI::App& app) {
    ls_ = app.add_subcommand("ls", "列出文件夹");
    ls_->add_option("PATH", list_.path, "文件夹, 缺省 /Netdisk");
    ls_->add_option("--sort", list_.sort, "排序: name, time, type, size")
        ->check(CLI::IsMember({"name", "time", "type", "size"}));
    ls_->add_flag("--desc", list_.desc, "倒序");
    ls_->add_flag("-l,--long", list_.longForm, "长格式");
    ls_->add_flag("--json", list_.json, "以 JSON 输出文件记录");

    stat_ = app.add_subcommand("stat", "文件属性");
    // stat, rm, rename and mkdir all bind PATH to path_, and stat and recent share json_.
    stat_->add_option("PATH", path_, "路径")->required();
    stat_->add_flag("--json", json_, "以 JSON 输出");
    rm_ = app.add_subcommand("rm", "删除文件或文件夹");
    rm_->add_option("PATH", path_, "路径")->required();
    rm_->add_flag("-y,--yes", yes_, "不询问");
    rename_ = app.add_subcommand("rename", "重命名 (文件保留扩展名)");
    rename_->add_option("PATH", path_, "路径")->required();
    rename_->add_option("NEWNAME", newName_, "新名称")->required();
    mkdir_ = app.add_subcommand("mkdir", "新建文件夹");
    mkdir_->add_option("PATH", path_, "路径")->required();
    recent_ = app.add_subcommand("recent", "最近上传");
    recent_->add_flag("--json", json_, "以 JSON 输出");
}

std::optional<int> FileCommands::run() {
    // A subcommand counts as given only when it was declared and CLI11 parsed it.
    auto given = [](CLI::App* command) { return command && command->parsed(); };
    if (given(ls_)) {
        return ls(list_);
    }
    if (given(stat_)) {
        return stat(path_, json_);
    }
    if (given(rm_)) {
        return rm(path_, yes_);
    }
    if (given(rename_)) {
        return rename(path_, newName_);
    }
    if (given(mkdir_)) {
        return mkdir(path_);
    }
    if (given(recent_)) {
        return recent(json_);
    }
    return std::nullopt;
}

int FileCommands::sortCode(const std::string& key, bool desc) {
    // Example: "time" with desc gives 2·10 + 1 = 21, and "size" ascending gives 40. An empty or
    // unknown key gives 0 whatever the direction.
    int tens = key == "name" ? 1 : key == "time" ? 2 : key == "type" ? 3 : key == "size" ? 4 : 0;
    return tens == 0 ? 0 : tens * 10 + (desc ? 1 : 0);
}

std::string FileCommands::remotePath(const std::string& path) {
    std::string remote = path.empty() ? "/Netdisk" : path;
    // Examples: "docs/a" becomes "/Netdisk/docs/a" and "Syncbox/x" stays as it is. "/Netdisk//"
    // becomes "/Netdisk", while "/" alone is kept. front() is safe because an empty path was
    // already replaced.
    if (remote.front() != '/' && remote.rfind("Syncbox", 0) != 0) {
        remote = "/Netdisk/" + remote;
    }
    while (remote.size() > 1 && remote.back() == '/') {
        remote.pop_back();
    }
    return remote;
}

std::string FileCommands::longLine(const Json& record) {
    bool folder = text(record, "type") == "Directory";
    char line[128];
    // Folders show size 0. The size is right-aligned in 14 columns and the time left-aligned in
    // 19. The name is appended after snprintf, so the 128-byte buffer never cuts it.
    std::snprintf(line, sizeof line, "%s %14lld  %-19s  ", folder ? "d" : "-",
                  static_cast<long long>(folder ? 0 : SortOrder::sizeValue(record)),
                  text(record, "modifyTime").c_str());
    return line + text(record, "name") + (folder ? "/" : "");
}

int FileCommands::ls(const ListOptions& options) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    std::string path = remotePath(options.path.value_or("/Netdisk"));
    auto listed = listing(path);
    if (!listed) {
        return 1;
    }
    std::vector<Json> records;
    // The records are moved out of the JSON array into a vector that reSort can reorder.
    for (auto& record : *listed) {
        records.push_back(std::move(record));
    }
    records = SortOrder::reSort(std::move(records), sortCode(options.sort, options.desc));
    if (options.json) {
        printJson(Json(records));
        return 0;
    }
    for (const auto& record : records) {
        std::cout << (options.longForm ? longLine(record) : text(record, "name")) << "\n";
    }
    return 0;
}

std::optional<std::shared_ptr<FileInfo>> FileCommands::lookUp(const std::string& path) {
    // The manager's answer arrives under the "info:" handler name, which this waiter listens for.
    auto waiter = session_.waiter({"info:"});
    FileManager::manager(waiter)->fileInfo(path, "info");
    auto outcome = waiter->wait(WaitLimit::answer("服务返回 " + path + " 的属性"));
    expired_ = outcome.expired;
    // The record takes its name and parent from the path asked for. For example,
    // "/Netdisk/a/b.txt" gives the name "b.txt" and a parent derived from "/Netdisk/a".
    if (auto info = outcome.value.object<FileInfo>()) {
        info->setName(Paths::lastComponent(path));
        info->setParent(ListingParser::parentOf(Paths::deletingLastComponent(path)));
        return info;
    }
    // When the outcome carries a failure, its message was already shown. An empty answer without
    // one means the entry is missing.
    if (!outcome.failure) {
        std::cerr << "文件不存在: " << path << "\n";
    }
    return std::nullopt;
}

std::optional<Json> FileCommands::listing(const std::string& path) {
    auto waiter = session_.waiter({"fileList:"});
    auto manager = FileManager::manager(waiter);
    // a terminal wants what is there now, not the last listing seen
    manager->chahe().erase(path);
    // Erasing the cache entry first also lets the emptiness check below tell a filed empty folder
    // from a missing one.
    manager->fileList(path, "fileList");
    auto outcome = waiter->wait(WaitLimit::answer("服务返回 " + path + " 的列表"));
    expired_ = outcome.expired;
    if (!outcome.value.isJson()) {
        return std::nullopt;
    }
    // a missing folder is answered with an empty list that is not filed
    if (outcome.value.json().empty() && !manager->chahe().count(path)) {
        std::cerr << "文件夹不存在: " << path << "\n";
        return std::nullopt;
    }
    return outcome.value.json();
}

bool FileCommands::answered(Waiter& waiter, const std::string& change, const std::string& path) {
    auto outcome = waiter.wait(WaitLimit::answer("服务答复" + change + " " + path));
    expired_ = outcome.expired;
    // A non-JSON value means no proper answer came before the wait ended.
    if (!outcome.value.isJson()) {
        // a failure the service or the network named was shown already
        if (!outcome.failure) {
            std::cerr << change << "失败: " << path << "\n";
        }
        return false;
    }
    return true;
}

bool FileCommands::makeFolder(const std::string& path) {
    // The waiter listens under the name both with and without the trailing colon.
    auto waiter = session_.waiter({"mkFileReturn:", "mkFileReturn"});
    FileManager::manager(waiter)->createFolder(path, "mkFileReturn");
    return answered(*waiter, "新建文件夹", path);
}

bool FileCommands::remove(const FileInfo& file) {
    const std::string path = file.fullPath();
    auto waiter = session_.waiter({"deleted:", "deleted"});
    FileManager::manager(waiter)->fileDelete(file, "deleted");
    return answered(*waiter, "删除", path);
}

bool FileCommands::renameTo(const FileInfo& file, const std::string& newName) {
    const std::string path = file.fullPath();
    // A rename is answered under the listing handler "fileList".
    auto waiter = session_.waiter({"fileList:", "fileList"});
    FileManager::manager(waiter)->fileRename(file, newName, "fileList");
    return answered(*waiter, "重命名", path);
}

int FileCommands::stat(const std::string& rawPath, bool json) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    auto info = lookUp(remotePath(rawPath));
    if (!info) {
        return 1;
    }
    Json record = (*info)->toDictNeedRease();
    if (json) {
        printJson(record);
        return 0;
    }
    // Keys print in the order the JSON object yields them, with string values unquoted.
    for (const auto& [key, value] : record.items()) {
        std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                  << "\n";
    }
    return 0;
}

int FileCommands::rm(const std::string& rawPath, bool yes) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    std::string path = remotePath(rawPath);
    auto info = lookUp(path);
    if (!info) {
        return 1;
    }
    if (!yes) {
        // The alert's callback fills this. A true answer aborts the removal, and so does a wait
        // that ends with no answer at all.
        std::optional<bool> cancelled;
        ModalAlert::ask("确定要删除 " + path + " 吗?", "取消", {"确定"},
                        [&](bool answer) { cancelled = answer; });
        auto asked =
            WaitLimit::answer("对删除 " + path + " 的确认").serve(session_.presenter(), {[&] {
                                                                      return cancelled.has_value();
                                                                  }});
        if (!asked.done || *cancelled) {
            return 1;
        }
    }
    if (!remove(**info)) {
        return 1;
    }
    std::cout << "已删除 " << path << "\n";
    return 0;
}

int FileCommands::rename(const std::string& rawPath, const std::string& newName) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    // The new name is checked before any request is made, and a bad one exits with 2.
    if (!Paths::isSafeName(newName)) {
        std::cerr << "名称不合法.\n";
        return 2;
    }
    std::string path = remotePath(rawPath);
    auto info = lookUp(path);
    if (!info) {
        return 1;
    }
    if (!renameTo(**info, newName)) {
        return 1;
    }
    // The printed path comes from renamedPath, so it matches what the service was asked to do.
    std::cout << "已重命名为 " << FileManager::renamedPath(**info, newName) << "\n";
    return 0;
}

int FileCommands::mkdir(const std::string& rawPath) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    std::string path = remotePath(rawPath);
    // Only the last component is checked; the parent folders are passed to the service as given.
    if (!Paths::isSafeName(Paths::lastComponent(path))) {
        std::cerr << "名称不合法.\n";
        return 2;
    }
    if (!makeFolder(path)) {
        return 1;
    }
    std::cout << "已新建 " << path << "\n";
    return 0;
}

int FileCommands::recent(bool json) {
    if (!session_.requireSignedIn()) {
        return 1;
    }
    auto waiter = session_.waiter({"recentlyFile:"});
    auto manager = FileManager::manager(waiter);
    manager->setRecentlyFileEntry(nullptr);
    manager->recentlyFile("recentlyFile");
    auto outcome = waiter->wait(WaitLimit::answer("服务返回最近上传"));
    auto info = outcome.value.object<FileInfo>();
    if (!info) {
        return 1;
    }
    // An answer whose update is not an array prints as an empty list.
    Json entries = info->update().is_array() ? info->update() : Json::array();
    if (json) {
        printJson(entries);
        return 0;
    }
    for (const auto& entry : entries) {
        std::cout << text(entry, "path") << "  " << text(entry, "utime") << "  "
                  << text(entry, "source") << "  " << text(entry, "ip") << "\n";
    }
    return 0;
}

}  // namespace kelvo
