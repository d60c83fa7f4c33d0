/*
 * Carries out the user's actions on entries of the folder shown, reaching its owner only through
 * Hooks and the service through FileManager. A long press builds or reloads the one menu inside a
 * fresh Popover; its choice reaches popMenu, which asks for confirmation before deleting or
 * renaming. Delete and rename answer through a Relay that forwards the service's list to the visit
 * target. A delete redraws at once and restores the old list on refusal, and a rename moves the
 * local copy only once the new name is listed. alive_ guards callbacks that may outlive this
 * object.
 */
#include "ui/main/FileActions.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Presenter.h"
#include "app/Relay.h"
#include "app/RunLoop.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo {

namespace {

// Returns an empty name for anything but an object with a string "name".
std::string nameOf(const Json& record) {
    if (!record.is_object() || !record.contains("name") || !record["name"].is_string()) {
        return "";
    }
    return record["name"].get<std::string>();
}

// Only the listing's "Directory" type counts as a folder.
bool isFolder(const Json& record) {
    return record.is_object() && record.contains("type") && record["type"] == "Directory";
}

// The folder a list of records belongs to, from their "parent"; none for an empty list.
std::optional<std::string> folderOf(const Json& list) {
    // The first record's folder stands for the whole list.
    if (!list.is_array() || list.empty() || !list[0].is_object()) {
        return std::nullopt;
    }
    return FileInfo::fromDictNeedRease(list[0])->folderPath();
}

// rename(2) that never replaces what is at `to`.
bool renameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the call fail with EEXIST instead of overwriting.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only EINVAL and ENOSYS, meaning the flag or the call is unsupported, lead to the fallback;
    // any other error, EEXIST among them, is a failure.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // a file system without the flag: a hard link fails as well when the name is taken
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    // If unlink fails, the file stays under both names and false is returned.
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

// view_ is a QPointer copy of the hook's view, so a destroyed view reads as null.
FileActions::FileActions(Hooks hooks) : hooks_(std::move(hooks)), view_(hooks_.view) {}

FileActions::~FileActions() {
    *alive_ = false;
    popover_.reset();
}

// A press at (200, 600) with no scroll is below kLowerPart, so the rect is (130, 600, 143×151)
// with a downward arrow; at (200, 900) scrolled by 500 it sits at 400 on screen, so the rect
// starts at 900 − 160 = 740 with an upward arrow.
FileActions::Placement FileActions::menuPlacement(QPoint point, int scrollOffsetY) {
    const int x = point.x() - kMenuLeft;
    if (point.y() - scrollOffsetY > kLowerPart) {
        return {QRect(x, point.y(), kMenuSize.width(), kMenuSize.height()),
                Popover::ArrowDirection::Down};
    }
    return {QRect(x, point.y() - kMenuAbove, kMenuSize.width(), kMenuSize.height()),
            Popover::ArrowDirection::Up};
}

void FileActions::handleLongPress2(const Json& record, QPoint point, int scrollOffsetY) {
    // The menu is made once and refilled for each later record; its callback reaches popMenu only
    // while alive_ exists.
    if (!menu_) {
        std::weak_ptr<bool> alive = alive_;
        menu_ = PopMenuViewController2::initWithParent(
            [this, alive](int action, const Json& chosen) {
                if (alive.lock()) {
                    popMenu(action, chosen);
                }
            },
            record);
    } else {
        menu_->setFileList(record);
        menu_->reLoad();
    }
    // The old popover is destroyed before a new one wraps the same menu view.
    popover_.reset();
    popover_ = std::make_unique<Popover>(menu_->view());
    popover_->setContentSize(kMenuSize);
    Placement placement = menuPlacement(point, scrollOffsetY);
    popover_->presentFromRect(placement.anchor, view_, placement.arrow, true);
}

void FileActions::popMenu(int action, const Json& record) {
    Log::line("当前选中的文件:" + nameOf(record));
    // The menu closes before any question is asked.
    if (popover_) {
        popover_->dismiss(true);
    }
    std::weak_ptr<bool> alive = alive_;
    switch (action) {
        case PopMenuViewController2::kDelete:
            // The callback's flag is true on cancel; only the "确定" answer deletes, and only while
            // this object lives.
            Presenter::current().ask(kDeleteQuestion, "取消", {"确定"},
                                     [this, alive, record](bool cancelled) {
                                         if (!cancelled && alive.lock()) {
                                             deleteFile(record);
                                         }
                                     });
            break;
        case PopMenuViewController2::kOpenInBackground:
            openInBackground(record);
            break;
        case PopMenuViewController2::kRename:
            Presenter::current().askText(kRenameTitle, kRenamePrompt,
                                         [this, alive, record](std::optional<std::string> typed) {
                                             // Cancelling (no text) or typing an empty name does
                                             // nothing.
                                             if (typed && !typed->empty() && alive.lock()) {
                                                 rename(record, *typed);
                                             }
                                         });
            break;
        default:
            break;
    }
}

void FileActions::deleteFile(const Json& record) {
    // A shownList hook that is missing, or returns something other than an array, starts from an
    // empty list.
    Json before = hooks_.shownList ? hooks_.shownList() : Json::array();
    if (!before.is_array()) {
        before = Json::array();
    }
    // the folder is drawn without the entry at once; the service's fresh list follows, and a
    // refusal draws the folder as it was with the service's text
    Json list = before;
    const std::string name = nameOf(record);
    // Only the first entry with that name is removed from the drawn copy.
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        if (nameOf(*entry) == name) {
            list.erase(entry);
            break;
        }
    }
    if (hooks_.redraw) {
        hooks_.redraw(list);
    }
    // The visit is held weakly, so answers that arrive after it is gone reach nobody.
    std::weak_ptr<Target> asker = visit();
    auto relay = std::make_shared<Relay>("FileActions");
    relay->on("fileList:", [asker](const Value& answer) {
        if (auto target = asker.lock()) {
            IZENTCommon::doDelegate(target, "fileList:", answer);
        }
    });
    relay->on(FileManager::kFailedHandler, [asker, before](const Value& text) {
        if (auto target = asker.lock()) {
            // The list from before the delete goes through the same "fileList:" path, which draws
            // the entry again.
            IZENTCommon::doDelegate(target, "fileList:", Value(before));
        }
        // after the redraw, which closes any overlay: the text stays to be read
        RunLoop::main().post([message = text.text()] { IZENTCommon::message(message); });
    });
    FileManager::manager(relay)->fileDelete(*FileInfo::fromDictNeedRease(record), "fileList");
}

void FileActions::rename(const Json& record, const std::string& typed) {
    // An unsafe name is refused before any request, with a log line and an alert.
    if (!Paths::isSafeName(typed)) {
        Log::line("重命名被拒绝, 名称不合法: " + typed);
        IZENTCommon::alert(kBadName);
        return;
    }
    auto info = FileInfo::fromDictNeedRease(record);
    auto screen = visit();
    // The answer goes on to the screen's "fileList:"; the local copy follows only once the
    // service has the new name, so a refused rename never leaves the copy under a name that
    // belongs to another file of the service.
    std::string oldName = nameOf(record);
    Json shown = hooks_.shownList ? hooks_.shownList() : Json::array();
    // Only a file, found by its old name in the shown list, has a local copy to move; a folder, or
    // a name not shown, moves nothing.
    bool follows = false;
    if (shown.is_array()) {
        for (const Json& entry : shown) {
            if (nameOf(entry) == oldName) {
                follows = !isFolder(entry);
                break;
            }
        }
    }
    // The name the local copy will take: "report.pdf" renamed to "final" becomes "final.pdf".
    std::string newName = localRenamedName(oldName, typed);
    auto relay = std::make_shared<Relay>("FileActions");
    std::weak_ptr<Target> weakScreen = screen;
    relay->on("fileList:", [weakScreen, follows, oldName, newName](const Value& answer) {
        // The move happens only when the service's new list holds the new name, so a refused
        // rename leaves the copy alone.
        if (follows && answer.isJson() && answer.json().is_array()) {
            for (const Json& entry : answer.json()) {
                if (nameOf(entry) == newName) {
                    moveLocalCopy(oldName, newName);
                    break;
                }
            }
        }
        if (auto target = weakScreen.lock()) {
            IZENTCommon::doDelegate(target, "fileList:", answer);
        }
    });
    // There is no redraw on refusal, because the screen still shows the old name.
    relay->on(FileManager::kFailedHandler, [](const Value& text) {
        // the entry keeps its name on the screen; the service says why
        IZENTCommon::message(text.text());
    });
    FileManager::manager(relay)->fileRename(*info, typed, "fileList");
}

void FileActions::openInBackground(const Json& record) {
    Log::line("查看文件:" + nameOf(record));
    // A missing hook, or a viewer the owner cannot make, leaves the record unopened.
    if (auto viewer = hooks_.viewer ? hooks_.viewer() : nullptr) {
        viewer->addToBackground(record);
    }
}

void FileActions::beforeDownloadFile(const Json& record) {
    Log::line("查看文件:" + nameOf(record));
    if (auto viewer = hooks_.viewer ? hooks_.viewer() : nullptr) {
        viewer->addRecord(record);
    }
}

std::optional<std::string> FileActions::shownFolder() const {
    Json back = hooks_.backButton ? hooks_.backButton() : Json();
    // The back button holds kRootMarker at a section root and the folder's record elsewhere;
    // anything else means no folder is known, and callers then do nothing.
    if (back.is_number_integer() && back.get<int>() == kRootMarker) {
        return rootFolder();
    }
    if (back.is_object()) {
        return FileInfo::fromDictNeedRease(back)->fullPath();
    }
    return std::nullopt;
}

std::string FileActions::rootFolder() const {
    // Without a root hook, the root is kRoot.
    return hooks_.root ? hooks_.root() : std::string(kRoot);
}

std::shared_ptr<Target> FileActions::visit() const {
    return hooks_.visit ? hooks_.visit() : nullptr;
}

bool FileActions::atRoot() const {
    Json back = hooks_.backButton ? hooks_.backButton() : Json();
    return back.is_number_integer() && back.get<int>() == kRootMarker;
}

void FileActions::mkFile(const std::string& name) {
    // An empty name is ignored without any message.
    if (name.empty()) {
        return;
    }
    // one new entry of the folder shown: "a/b" would make a folder somewhere else
    if (!Paths::isSafeName(name)) {
        Log::line("新建文件夹被拒绝, 名称不合法: " + name);
        IZENTCommon::alert(kBadName);
        return;
    }
    // When no folder is known to be shown, nothing is created.
    std::optional<std::string> folder = shownFolder();
    if (!folder) {
        return;
    }
    // a refusal reaches the visit's "fileRequestFailed:", which shows the service's text
    FileManager::manager(visit())->createFolder(FileInfo::fullPath(*folder, name), "mkFileReturn");
}

void FileActions::mkFileReturn(const Value& answer) {
    std::optional<std::string> folder = shownFolder();
    if (!folder) {
        return;
    }
    if (auto info = answer.object<FileInfo>()) {
        // the user may have gone to another folder while the service worked
        if (!info->parent().empty() && info->folderPath() != *folder) {
            return;
        }
        auto screen = visit();
        if (atRoot()) {
            // At a root, the whole list is fetched again and drawn by the visit's "fileList:".
            FileManager::manager(screen)->fileList(rootFolder(), "fileList");
            return;
        }
        // refreshes the listing cache only; the folder is drawn with the new entry at once
        FileManager::manager(screen)->fileList(*folder, "");
        // The list is read after the request is sent but before any answer arrives, so the new
        // entry is appended to the list as currently drawn.
        Json list = hooks_.shownList ? hooks_.shownList() : Json::array();
        if (!list.is_array()) {
            list = Json::array();
        }
        list.push_back(info->toDictNeedRease());
        if (hooks_.redraw) {
            hooks_.redraw(list);
        }
        return;
    }
    if (answer.isJson() && answer.json().is_array()) {
        std::optional<std::string> listed = folderOf(answer.json());
        // A list for another folder is dropped; an empty list has no folder to tell and is drawn.
        if (listed && *listed != *folder) {
            return;
        }
        if (hooks_.redraw) {
            hooks_.redraw(answer.json());
        }
    }
}

std::string FileActions::localRenamedName(const std::string& oldName, const std::string& typed) {
    // as FileManager::renamedPath names the file on the service
    auto dot = oldName.rfind('.');
    // Only the part after the last dot is kept: "a.tar.gz" renamed to "b" gives "b.gz", while a
    // name without a dot takes the typed text as is.
    if (dot == std::string::npos) {
        return typed;
    }
    return typed + "." + oldName.substr(dot + 1);
}

bool FileActions::moveLocalCopy(const std::string& oldName, const std::string& newName) {
    // Equal names leave nothing to move.
    if (oldName == newName) {
        return false;
    }
    const std::string folder = IZENTCommon::documentFolder();
    auto from = Paths::join(folder, oldName);
    auto to = Paths::join(folder, newName);
    // Names for which Paths::join yields no path, and reserved names, are logged and refused.
    if (!from || !to || Paths::isReservedName(oldName) || Paths::isReservedName(newName)) {
        Log::line(kMoveFailed);
        return false;
    }
    std::error_code error;
    // symlink_status does not follow a link, so a link is never moved and its target is never
    // touched.
    auto status = std::filesystem::symlink_status(*from, error);
    // A missing local copy returns false without a log line.
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    // An entry that is not a regular file, or a new name that is already taken, is logged and left
    // in place.
    if (!std::filesystem::is_regular_file(status) || !renameNoReplace(*from, *to)) {
        Log::line(kMoveFailed);
        return false;
    }
    return true;
}

}  // namespace kelvo
