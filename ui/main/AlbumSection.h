#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "app/Value.h"
#include "ui/main/AlbumGrid.h"
#include "ui/main/ImageTopView.h"
#include "ui/main/SectionScreen.h"

namespace kelvo {

class BackupRun;
class Relay;

// The album backup section (103): the filter bar, the grid of the photo library with the
// backed-up and selection marks, the album toolbar and the backup run. The run itself is a
// BackupRun whose reports come to the section's relay; the library is walked on a worker
// thread and the grid fills in as the walk and the thumbnails arrive.
class AlbumSection {
  public:
    static constexpr const char* kReading = "相册读取中...";
    static constexpr const char* kSyncing = "正在同步...";
    static constexpr const char* kUploading = "正在上传...";
    static constexpr const char* kFinished = "上传完成.";
    static constexpr const char* kSwitching = "加载中.";
    static constexpr const char* kNothingPicked = "请先选择图片.";
    static constexpr const char* kAccessFailed = "相册访问失败.";
    // The album folder does not exist: which folder was looked at (%1) and how to choose one.
    static constexpr const char* kNoAlbumFolder =
        "没有找到相册文件夹:\n%1\n请在 kelvo.conf 的 [device] album 中设定相册文件夹,\n"
        "或以 kelvo-tablet --pictures 文件夹 启动.";
    static constexpr const char* kAccessDenied =
        "无法访问相册.请在'设置->定位服务'设置为打开状态,并将Kelvo网盘打开定位服务.";
    static constexpr const char* kCounts = "已备份照片 %1 张,未备份 %2 张";
    static constexpr double kSwitchSeconds = 0.2;
    static constexpr int kMessageSeconds = 2;
    static constexpr int kDuplicateSeconds = 3;
    static constexpr int kMissingFolderMargin = 40;
    static constexpr int kMissingFolderTop = 160;
    static constexpr int kMissingFolderHeight = 200;
    static constexpr int kMissingFolderFontSize = 18;

    explicit AlbumSection(SectionScreen screen);
    ~AlbumSection();
    AlbumSection(const AlbumSection&) = delete;
    AlbumSection& operator=(const AlbumSection&) = delete;

    // The section button was pressed: shows the section's controls and asks for its content.
    void show();
    // Draws the section again for the screen's orientation (after a rotation).
    void redraw();

    // The filter buttons (0 all, 1 backed up, 2 not backed up).
    void reloadPhoto(int filter);
    // A photo's button: picks it or takes it out.
    void addCurrentFile(const std::string& address);
    // A toolbar button: 0 / 3 select all or none (filter 2 only), 1 start or stop.
    void doPhoto(int tag);
    // A long press on a photo: opens it in the viewer.
    void handleLongPress(const std::string& address);

    int currentPhoto() const { return currentPhoto_; }
    const std::vector<std::string>& uploadList() const;
    bool running() const;
    BackupRun* backupRun() const { return run_.get(); }
    AlbumGrid& grid() { return grid_; }
    ImageTopView* topView() const { return topView_; }
    // The photos of the last walk, in library order, whatever the filter.
    const std::vector<AlbumGrid::Photo>& photos() const { return photos_; }

    // What a failed walk shows: the alert text for refused access, else none (the message
    // kAccessFailed is shown instead).
    static std::optional<std::string> deniedAlert(const std::string& error);
    // What the album shows, and the log says, when its folder does not exist: the folder
    // looked at and how to choose another. None for other failures.
    static std::optional<std::string> missingFolderText(const std::string& error,
                                                        const std::string& folder);
    // The object name of the label that shows it.
    static constexpr const char* kMissingFolderName = "albumFolderMissing";
    static std::string counts(int backedUp, int notBackedUp);

  private:
    // Draws the missing-folder text in the album's area in place of the grid.
    void showMissingFolder(const std::string& text);
    void removeMissingFolder();
    void placeMissingFolder();
    void makeRun();
    void myPhotoList();
    // Walks the library again and draws the grid; the walk's end closes the busy overlay
    // unless a message is showing in it.
    void fileList2(bool closesOverlay = true);
    void walked(std::optional<std::vector<AlbumGrid::Photo>> photos, const std::string& error,
                bool closesOverlay);
    void drawGrid();
    void showCounts();
    void reloadPhotoed(int filter);
    void selectAll(int tag);
    void startOrStop();
    void stopRun();
    void ensureTopView();
    void setTitle(bool running);
    void showUploading();

    void backupStatus(const Json& status);
    void backupFailed(const Json& failure);
    void backupStopped(const std::string& why);
    void backupFinished(const Json& result);
    // What the desktop's notification says of a finished run: the one photo's name, else
    // how many were backed up (and how many could not be read).
    static QString finishedText(const Json& result);
    void afterRun(bool rebuild);

    SectionScreen screen_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<BackupRun> run_;
    AlbumGrid grid_;
    QPointer<ImageTopView> topView_;
    std::vector<AlbumGrid::Photo> photos_;
    int currentPhoto_ = 2;
    // bumped by every walk: the answer of an earlier one is dropped
    std::uint64_t walk_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
