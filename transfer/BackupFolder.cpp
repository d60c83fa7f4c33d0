/*
 * Ensures the backup folder through a chain of FileManager answers, each addressed to this object
 * via shared_from_this, so it must be held by a shared_ptr before ensure is called. A missing root
 * is created first. A device folder that is missing is created and then looked up again. Only that
 * last lookup, or finding the folder at once, decides the result.
 */
#include "transfer/BackupFolder.h"

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"

namespace kelvo {

BackupFolder::BackupFolder(std::shared_ptr<Target> target, std::string callBack)
    : target_(std::move(target)), callBack_(std::move(callBack)) {
    // A FileInfo in the answer means the root exists; anything else leads to creating it.
    handle("rootLooked:", [this](const Value& value) {
        if (value.object<FileInfo>()) {
            lookUpDeviceFolder();
        } else {
            FileManager::manager(shared_from_this())->createFolder(kPhotoRoot, "rootMade");
        }
    });
    // made, or refused because it exists already: the device folder's creation tells
    handle("rootMade:", [this](const Value&) { createDeviceFolder(); });
    handle("deviceLooked:", [this](const Value& value) {
        if (value.object<FileInfo>()) {
            done(true);
        } else {
            createDeviceFolder();
        }
    });
    // The creation's own answer is not trusted; a fresh lookup of the path decides.
    handle("deviceMade:", [this](const Value&) {
        FileManager::manager(shared_from_this())->fileInfo(path(), "deviceChecked");
    });
    handle("deviceChecked:",
           [this](const Value& value) { done(value.object<FileInfo>() != nullptr); });
}

std::string BackupFolder::path() {
    return std::string(kPhotoRoot) + "/" + Paths::neutralise(IZENTCommon::deviceModel());
}

void BackupFolder::ensure() {
    FileManager::manager(shared_from_this())->fileInfo(kPhotoRoot, "rootLooked");
}

void BackupFolder::lookUpDeviceFolder() {
    FileManager::manager(shared_from_this())->fileInfo(path(), "deviceLooked");
}

void BackupFolder::createDeviceFolder() {
    FileManager::manager(shared_from_this())->createFolder(path(), "deviceMade");
}

// A failure is logged before the target gets "NO".
void BackupFolder::done(bool exists) {
    if (!exists) {
        Log::line("备份文件夹无法创建: " + path());
    }
    IZENTCommon::doDelegate(target_, callBack_, Value(exists ? "YES" : "NO"));
}

}  // namespace kelvo
