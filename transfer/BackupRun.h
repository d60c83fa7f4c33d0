#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Target.h"
#include "transfer/BackupMap.h"
#include "transfer/PhotoDigests.h"
#include "transfer/PhotoLibrary.h"

namespace kelvo {

class Relay;

// The photo backup without screens: which photos are backed up, the picked photos, and the
// run that uploads them one after the other into the backup folder, records each one and
// at the end writes the recent uploads back to the service. The album screen drives it.
//
// What it reports to its target through the callback convention:
//   "backupedPhoto:"  the backup folder's listing (myPhoto), after myPhotoList()
//   "backupListFailed:" the text of a listing the service refused or that failed, for a
//                     target that has the handler; myPhoto stays as it was
//   "backupStatus:"   {"photo": address, "name": upload name, "status": the uploader's text}
//   "backupFailed:"   {"photo", "path", "error"}: a photo that could not be read; the run
//                     goes on with the next one and the photo is no longer picked
//   "backupStopped:"  the run stopped by itself: "文件名重复，备份失败。" for a duplicate name,
//                     else the failed or refused request's text; the photo stays picked
//   "backupFinished:" {"uploaded": [names], "failed": [addresses]} once the picked list is
//                     empty and the recent uploads were written back
// A stop asked for by the user reports nothing.
class BackupRun : public Target {
  public:
    static constexpr const char* kDuplicateMessage = "文件名重复，备份失败。";

    BackupRun(std::shared_ptr<Target> target, PhotoLibrary library);
    std::string targetName() const override { return "BackupRun"; }

    // Asks the service for the backup folder's listing; myPhoto follows it.
    void myPhotoList();
    const Json& myPhoto() const { return myPhoto_; }
    // The backup folder's listing as names and their MD5 ("" where the listing has none).
    using Listed = std::map<std::string, std::string>;
    static Listed listedOf(const Json& myPhoto);
    // A photo is backed up when the map names it, by its content or (as maps written before
    // content keys have it) by its address, and the listing holds that name with the photo's
    // MD5 (an entry listed without one is taken at its name). So an edited photo is not
    // backed up, and a photo moved within the album still is.
    static bool isBackedUp(const PhotoLibrary::Photo& photo, const BackupMap& map,
                           const Listed& listed, PhotoDigests& digests);
    // The same for the album photo of that address, with the map and listing of the run.
    bool isBackedUp(const std::string& address) const;
    // The library's photos that are not backed up, in library order.
    std::vector<std::string> notBackedUp(std::string* error = nullptr) const;

    // Picks the photo, or takes it out when it is picked already.
    void addCurrentFile(const std::string& address);
    void setUploadList(std::vector<std::string> addresses) { uploadList_ = std::move(addresses); }
    const std::vector<std::string>& uploadList() const { return uploadList_; }

    // The album as its owner walked it last: the next start looks the picked photos up here
    // instead of walking the album again (a screen walks it off its main thread).
    void knowPhotos(std::vector<PhotoLibrary::Photo> photos) { known_ = std::move(photos); }
    // False when nothing is picked. The run starts at the next turn of the run loop.
    bool start();
    // Cancels the upload in flight and keeps the listing with what was recorded so far.
    void stop();
    bool running() const { return running_; }

    BackupMap& backupMap() { return map_; }
    const PhotoLibrary& library() const { return library_; }
    // The time upload names are made from (tests fix it).
    void setClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

    // The name, or the name with " (2)", " (3)", ... before its extension, whichever is the
    // first that `taken` refuses.
    static std::string freshName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken);

  private:
    struct Current {
        std::string address;
        std::string path;
        std::string key;
        std::string name;
    };

    void next();
    void doUploadPhoto();
    void uploaded(const std::string& status);
    // The requests of one run go out through a relay of that run (run_); their answers are
    // dropped once the run has stopped, so they never reach a run started after it.
    std::shared_ptr<Relay> makeRelay();
    void updateAgain(const Value& value);
    void writeRecentUploads(const Value& value);
    void recentUploadsWritten(const Value& value);
    void requestFailed(const Value& value);
    void photoFailed(const std::string& address, const std::string& path, const std::string& error);
    void halt(const std::string& why);
    void finish();
    void saveListing();
    bool nameTaken(const std::string& name) const;
    void removePicked(const std::string& address);
    void report(const std::string& handler, const Value& value);

    std::shared_ptr<Target> target_;
    PhotoLibrary library_;
    BackupMap map_;
    Json myPhoto_ = Json::array();
    std::vector<std::string> uploadList_;
    // address -> picture, from one walk of the library when a run starts
    std::map<std::string, PhotoLibrary::Photo> index_;
    std::optional<std::vector<PhotoLibrary::Photo>> known_;
    std::optional<Current> current_;
    std::vector<std::string> uploadedNames_;
    std::vector<std::string> failed_;
    std::function<std::time_t()> clock_;
    bool running_ = false;
    bool finishing_ = false;
    std::uint64_t run_ = 0;
    std::shared_ptr<Relay> relay_;
};

}  // namespace kelvo
