#pragma once

#include <memory>
#include <string>

#include <QImage>
#include <QPointer>

#include "app/Value.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

class Button;
class FileInfo;
class ProgressHud;
class Timer;

// The progress of an unfinished download on its history tile. It starts no download: once
// a second it looks at the partial file N.download, and when the complete file N is there
// it lays a finished tile over itself (the file's picture and name) whose tap opens the
// tile's record. It also writes N's 265 x 200 large preview then, so that the file has its
// history picture at once.
//
// A tap on the view or on the finished tile sends its owner (the main screen)
// "fullScreen:" with the tile's record.
class SmallFileViewController : public ViewController {
  public:
    static constexpr double kTickSeconds = 1.0;
    static constexpr std::size_t kNameCharacters = 60;
    static constexpr std::size_t kCutCharacters = 20;
    static constexpr const char* kLoading = "正在加载...";
    static constexpr const char* kDone = "下载完成!";
    static constexpr double kMovieFrameSeconds = 1.0;

    // `file` is the file downloading (its name and size), `target` the main screen (not
    // owned), `tile` the history tile the view lies on and `record` what a tap on it opens.
    SmallFileViewController(std::shared_ptr<FileInfo> file, const std::shared_ptr<Target>& target,
                            QWidget* tile, Json record);
    ~SmallFileViewController() override;
    std::string targetName() const override { return "SmallFileViewController"; }

    void handleTimer();
    // A tap on the view.
    void handleLongPress();

    const std::shared_ptr<FileInfo>& file() const { return file_; }
    ProgressHud* hud();
    bool isTicking() const;
    // The finished tile, null until the file is complete.
    Button* finishedTile();

    // "已完成 12.34 %" for 0.1234.
    static QString percentText(double progress);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    void tick();
    void finish(const std::string& complete);
    void buildTile(const std::string& complete);
    // The picture of the complete file by its kind, kept as its large preview; null for a
    // document, and for a movie, whose frame comes later (showFrame).
    QImage tilePicture(const std::string& complete, const std::string& name);
    void showFrame(const QImage& frame, const std::string& name);
    void stopTimer();

    std::shared_ptr<FileInfo> file_;
    std::weak_ptr<Target> target_;
    QPointer<QWidget> fileBtnView_;
    Json record_;
    std::unique_ptr<Timer> timer_;
    QPointer<Button> tile_;
};

}  // namespace kelvo
