#pragma once

#include <memory>
#include <string>

#include "app/Target.h"

namespace kelvo {

// Makes sure the backup folder "/Netdisk/照片/<device model>" exists, as sign-in does:
// "/Netdisk/照片" is looked up and created when missing, then the device's folder. Reports
// "YES" (the folder is there) or "NO" to the target under the handler name given.
class BackupFolder : public Target {
  public:
    static constexpr const char* kPhotoRoot = "/Netdisk/照片";

    BackupFolder(std::shared_ptr<Target> target, std::string callBack);
    std::string targetName() const override { return "BackupFolder"; }

    // "/Netdisk/照片/" and the device model, made safe to stand as one folder entry.
    static std::string path();
    void ensure();

  private:
    void lookUpDeviceFolder();
    void createDeviceFolder();
    void done(bool exists);

    std::shared_ptr<Target> target_;
    std::string callBack_;
};

}  // namespace kelvo
