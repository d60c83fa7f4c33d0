#pragma once

#include <map>
#include <memory>
#include <string>

#include <QPointer>

#include "app/Value.h"
#include "ui/kit/views/ViewController.h"
#include "ui/main/MainSection.h"

class QWidget;

namespace kelvo {

class AlbumSection;
class Button;
class FileViewController;
class FolderBrowser;
class HistorySection;
class RecentUploadsSection;
class SectionVisit;
class SettingsPages;
class TreeTableView;

// The main screen, laid over the login screen after sign-in: the top bar with the back
// button, the title and three tool buttons, the content area, and the bottom bar with six
// section buttons (101 own storage, 102 sync folder, 103 album backup, 104 recent uploads,
// 105 browse history, 106 settings) and sign-out. A section button switches the section at
// most once a second and asks for what the section shows; the answers arrive through the
// callback convention. The file viewer lies over the screen; the screen slides it in and
// out (playShowScrollViewDownload, playHiddenScrollViewDownload).
class MyKelvoViewController : public ViewController {
  public:
    static constexpr int kSignOutTag = 999;
    static constexpr int kFirstSection = 101;
    static constexpr int kLastSection = 106;
    static constexpr double kTapIntervalSeconds = 1.0;
    static constexpr double kViewerSlideSeconds = 0.5;
    static constexpr double kSaveIntervalSeconds = 5.0;
    static constexpr const char* kSignOutQuestion = "您确定要退出吗？";
    static constexpr const char* kNewFolderTitle = "新建文件夹";
    static constexpr const char* kNewFolderPrompt = "请输入文件夹名";
    static constexpr const char* kSyncFolder = "Syncbox";
    static constexpr const char* kChooseFiles = "选择要上传的文件";
    static constexpr const char* kChooseFolder = "选择要上传的文件夹";
    static constexpr const char* kUploadFilesAction = "上传文件到当前文件夹… (Ctrl+U)";
    static constexpr const char* kUploadFolderAction = "上传文件夹到当前文件夹…";
    static constexpr const char* kBackupRunning = "正在备份照片, 备份结束后再上传";
    static constexpr const char* kLoginSignOut = "logout";

    MyKelvoViewController();
    ~MyKelvoViewController() override;
    std::string targetName() const override { return "MyKelvoViewController"; }

    // The login screen beneath, which signs out through its handler kLoginSignOut.
    void setLoginViewController(const std::shared_ptr<Target>& login) { login_ = login; }
    void setCurrent(int current) { current_ = current; }
    int current() const { return current_; }
    int currentBtn() const { return currentBtn_; }
    int currentWidth() const { return currentWidth_; }
    int currentHeight() const { return currentHeight_; }

    // Lays the screen out for an orientation code and redraws the shown section.
    void changeScr(int orientation);
    // A bar button: taps within a second of the last accepted one, and taps on the section
    // shown, are dropped; the button's work runs on the next turn of the event loop.
    void btnClick(Button* button);
    void btnClicked(int tag);
    // The listing of sections 101 and 102.
    void myKelvoList(const Json& records);
    void reLayoutWindow();
    // The sign-out button: asks, and signs out for "确定".
    void logout();
    void alertViewClickedButtonAtIndex(int alert, int index);

    void playShowScrollViewDownload();
    // Slides the viewer out; its list is saved on the next turn of the event loop.
    void playHiddenScrollViewDownload();
    // Saves the viewer list to backFileList.data, at most once in kSaveIntervalSeconds.
    void saveList2File();
    // Saves it now: after a change of the history, and when the program ends.
    void saveViewerList();
    // Adds the saved viewer list to the viewer's, keeping the first entry of each name.
    void initBackView();
    // Makes the viewer list again from the partial files and previews of the document
    // folder, and saves it.
    void reloadBackView();

    // The records of the folder shown, in the service's order.
    const std::vector<Json>& myKelvo() const;
    // The target of the requests asked for now: the visit of the section shown. Answers to
    // an earlier visit's requests are dropped.
    std::shared_ptr<Target> visit() const;
    FolderBrowser* folderBrowser() const { return browser_.get(); }
    const std::shared_ptr<FileViewController>& fileViewController() const { return viewer_; }
    TreeTableView* treeView() const;
    SettingsPages* settingsPages() const { return settings_.get(); }
    AlbumSection* albumSection() const { return album_.get(); }
    HistorySection* historySection() const { return history_.get(); }
    RecentUploadsSection* recentUploadsSection() const { return recent_.get(); }
    QWidget* bottomBar() const;
    Button* backButton() const;

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    // Files from the desktop into the folder shown, unless the photo backup has the uploader.
    void uploadFromDesktop(std::vector<std::string> paths);
    void selectSection(int tag);
    void signOut();
    // Ends the visit of the section shown and starts one of `section`.
    void beginVisit(int section);
    void hideSectionControls();
    void showTools(bool shown);
    void placeForSettings(bool settings);
    void redrawSection();
    // The table of the sections: what entering, leaving and turning each one does.
    void makeSections();
    // The desktop keyboard's keys (MainKeys).
    void installKeys();
    const MainSection* section(int tag) const;
    // Only the title area's parts take touches; the rest of it lets them through to the
    // content under it.
    void maskTitleArea();

    std::weak_ptr<Target> login_;
    std::shared_ptr<FileViewController> viewer_;
    QPointer<TreeTableView> treeView_;
    std::unique_ptr<SettingsPages> settings_;
    std::unique_ptr<FolderBrowser> browser_;
    std::unique_ptr<AlbumSection> album_;
    std::unique_ptr<RecentUploadsSection> recent_;
    std::unique_ptr<HistorySection> history_;
    std::shared_ptr<SectionVisit> visit_;
    std::map<int, MainSection> sections_;
    int current_ = 3;
    int currentBtn_ = kFirstSection;
    int currentWidth_ = 1024;
    int currentHeight_ = 768;
    double clicktime_ = 0;
    // when the viewer list was last saved, on the steady clock; none yet
    double pressed_ = -1e9;
};

}  // namespace kelvo
