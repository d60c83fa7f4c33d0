#pragma once

#include <memory>
#include <string>

#include <QPointer>

#include "app/Value.h"
#include "files/SortedRecords.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/FolderSelection.h"

class QWidget;

namespace kelvo {

class FileViewController;
class Popover;
class PopMenuViewController;
class TableViewList;
class Target;

// The folder browser of sections 101 and 102 on the main screen: the shown folder's
// records (myKelvo), drawn in the saved order as a grid or a list, walking into a folder
// and back up with the back button, opening files in the viewer, and the menus of a long
// press, of the sort button and of the new-folder button. The screen forwards the answers
// of its requests here: "fileList:", "reloadAllFile:", "getParentFileInfo2:",
// "updateInfo:", "mkFileReturn:", "reSort:".
//
// The back button's number is the record of the folder shown, or the root marker 99 at a
// section's root.
class FolderBrowser {
  public:
    struct Screen {
        std::weak_ptr<Target> target;
        QWidget* view = nullptr;
        std::function<int()> section;      // currentBtn
        std::function<int()> orientation;  // current
        std::function<std::shared_ptr<FileViewController>()> viewer;
        // The target of the requests asked for now: the visit of the section shown.
        std::function<std::shared_ptr<Target>()> visit;
    };

    static constexpr int kRootMarker = 99;
    static constexpr double kTapDelaySeconds = 0.05;
    static constexpr const char* kOpening = "正在打开.";
    static constexpr const char* kGone = "该文件不存在或已被删除.";
    static constexpr const char* kLoading = "加载中...";

    explicit FolderBrowser(Screen screen);
    ~FolderBrowser();
    FolderBrowser(const FolderBrowser&) = delete;
    FolderBrowser& operator=(const FolderBrowser&) = delete;

    // The records of the folder shown, in the service's order.
    const std::vector<Json>& myKelvo() const { return shown_.records(); }
    const FolderGrid::ParentInfo& parentInfo() const { return parentInfo_; }
    // The back button's number.
    const Json& backNumber() const { return back_; }
    FolderGrid& grid() { return grid_; }
    TableViewList* viewList() const;
    FileActions& actions() { return *actions_; }
    // The actions of the list view, once the list presentation was drawn.
    FileActions* listActions() const { return listActions_.get(); }
    PopMenuViewController* sortMenu() const { return sortMenu_.get(); }
    Popover* sortPopover() const { return sortPopover_.get(); }

    // A listing answer: stored, sorted and drawn.
    void fileList(const Value& answer);
    void fileListBySort(const SortedRecords& sorted);
    // The section's root was listed: drawn, with the back button hidden.
    void showRoot(const Json& records);
    // Draws the records of the folder shown; nothing before its first listing arrived (the
    // busy overlay says it is coming, not "此文件夹下没有文件").
    void redraw();
    // A section's root or another folder is being asked for: what was drawn goes, and
    // nothing is drawn until its listing arrives.
    void awaitListing();
    bool listed() const { return listed_; }
    // The folder of the shown section's root as the listing names it.
    std::string rootFolder() const;
    void reloadAllFile(const Json& record);
    void realReloadAllFile(const Json& record);
    void backClick();
    // Lists the folder shown again from the service, its kept listing dropped: `root` is the
    // section's own folder, listed for "myKelvoList" when the section's root is shown.
    void refresh(const std::string& root);
    // Whether a folder below the section's root is shown (the back button leads up).
    bool belowRoot() const { return back_.is_object(); }
    void getParentFileInfo(const Json& record);
    void getParentFileInfo2(const Value& answer);
    // Opens a file known only by its path (the history's entries).
    void reloadFileBefore(const std::string& path);
    void updateInfo(const Value& answer);
    void showSortMenu();
    void changeScr(int orientation);

    // The keyboard: the selection among the entries drawn, moved by an arrow key; the
    // selected entry opened as a tap opens it, or given a menu's action
    // (PopMenuViewController2::Action: delete, rename) as a long press's menu gives it.
    FolderSelection& selection() { return selection_; }
    void moveSelection(int key);
    void openSelected();
    void actOnSelected(int action);
    // Shows the name filter over the folder (Ctrl+F).
    void showFilter();
    // The service's folder shown: the section's root or the folder walked into.
    std::string shownFolder() const;
    // Puts local files and folders into the folder shown (a drop, Ctrl+U), and lists it
    // again after; what was skipped or failed is said.
    void upload(std::vector<std::string> paths);
    // The records drawn: those of the folder shown that the filter keeps, in the order shown.
    const SortedRecords& drawn() const { return drawn_; }

  private:
    void showBackFor(const Json& record, int increment);
    void showAtRoot();
    void longPressed(const Json& record, QWidget* button);
    FileActions::Hooks actionHooks();
    SortedRecords filtered(const SortedRecords& all) const;
    QString rootTitle() const;

    Screen screen_;
    // myKelvo: the shown folder's records, in the order drawn
    SortedRecords shown_;
    SortedRecords drawn_;
    FolderSelection selection_;
    FolderGrid::ParentInfo parentInfo_;
    Json back_ = kRootMarker;
    // whether a listing of the folder shown has arrived since it was asked for
    bool listed_ = false;
    FolderGrid grid_;
    QPointer<TableViewList> list_;
    std::unique_ptr<FileActions> actions_;
    std::unique_ptr<FileActions> listActions_;
    std::shared_ptr<PopMenuViewController> sortMenu_;
    std::unique_ptr<Popover> sortPopover_;
};

}  // namespace kelvo
