#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "app/Value.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

class FileInfo;
class ProgressHud;
class Timer;

// The viewer's page for an entry whose file is not on the device yet. It starts the
// download through the pool (or watches one the pool already runs), shows its progress,
// pauses it when it stalls, lets the user pause, resume and cancel it, and hands over to
// the viewer once the complete file is there.
//
// It learns everything from the document folder, once a second: the complete file N and
// the size of the partial file N.download. The download's own end, announced under
// "downloaded" (the complete file's path, or "error"), only tells the desktop when the
// window is not in front (DesktopNotifier); the page shows nothing of it.
//
// What it sends its owner (the viewer), through the callback convention:
// - "openWithIndex:name:" {"index": i, "name": N} when N has arrived. i is the position the
//   entry named N stands at in the viewer list now, so a list reordered while the file
//   downloaded still gets the page's own position; the position the page was made for
//   stands in only when the entry is no longer in the list.
// - after a cancel, with the entry removed from the viewer list at position i:
//   "showViewAtIndex:isShow:" {"index": i, "isShow": true}, then "reloadFromIndex:" i + 1.
class FileDownloadView : public ViewController {
  public:
    static constexpr double kTickSeconds = 1.0;
    // A partial file that has not grown for longer than this pauses the page.
    static constexpr std::chrono::seconds kStallSeconds{10};
    // Names longer than this are cut in the details text, with "..." added.
    static constexpr std::size_t kDetailsCharacters = 30;
    static constexpr const char* kCallBack = "downloaded";
    static constexpr const char* kFailed = "error";
    static constexpr const char* kConnecting = "正在连接...";
    static constexpr const char* kUnknownProgress = "--%";
    static constexpr const char* kFinished = "已完成下载..";
    static constexpr const char* kCancelled = "下载已取消";
    static constexpr const char* kCancelQuestion = "确定要删除该文件吗?";

    // The page for a viewer-list entry (a file record), made for position `index` of the
    // viewer's list `dataArray` (shared with the viewer; may be null) in orientation
    // `current`. It starts or watches the download at once.
    static std::shared_ptr<FileDownloadView> create(const Json& record,
                                                    const std::shared_ptr<Target>& parent,
                                                    std::shared_ptr<Json> dataArray, int index,
                                                    int current);
    ~FileDownloadView() override;
    std::string targetName() const override { return "FileDownloadView"; }

    // One tick: the complete file hands over, else setProcess().
    void handleTimer();
    // Refreshes the progress from the partial file and watches for a stall.
    void setProcess();
    // The pause/start button's two actions, and the close button's.
    void stop();
    void play();
    void close();

    int current() const { return current_; }
    // Re-lays the page's parts for the orientation code.
    void setCurrent(int orientation);

    int index() const { return index_; }
    const std::string& name() const { return name_; }
    const Json& dictData() const { return dictData_; }
    bool isPaused() const { return paused_; }
    bool isTicking() const;
    ProgressHud* hud();

    // The details text for a name: itself up to `limit` characters, else its first `cut`
    // characters and "...". Characters, not bytes: Chinese names are cut between letters.
    static QString shortName(const QString& name, std::size_t limit, std::size_t cut);
    // "12.34 %" for 0.1234.
    static QString percentText(double progress);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    // The hashSteps of the download holding that file, 0 when none does.
    static std::uint64_t hashStepsOf(const std::string& name);
    FileDownloadView(const Json& record, const std::shared_ptr<Target>& parent,
                     std::shared_ptr<Json> dataArray, int index, int current);
    void start();
    void startDownload();
    void startTimer();
    void stopTimer();
    void showPaused(bool paused);
    void finish(const std::string& complete);
    // "downloaded:": the end as the download tells it.
    void downloaded(const Value& result);
    void cancelConfirmed();
    // The size of the record; 0 when it gives none, and then no percentage can be shown.
    double total() const;
    int positionInList() const;

    Json dictData_;
    std::shared_ptr<FileInfo> info_;
    std::weak_ptr<Target> target_;
    std::shared_ptr<Json> dataArray_;
    int index_;
    int current_;
    std::string name_;
    std::unique_ptr<Timer> timer_;
    std::chrono::steady_clock::time_point lastTime_{};
    int64_t lastSize_ = 0;
    // the download's hashSteps at the last tick: a resume being checked is no stall
    std::uint64_t lastHashSteps_ = 0;
    bool paused_ = false;
    bool actionsCleared_ = false;
};

}  // namespace kelvo
