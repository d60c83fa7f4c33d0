#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QRect>
#include <QSize>

#include "app/Value.h"
#include "ui/kit/views/Popover.h"

class QWidget;

namespace kelvo {

class FileViewController;
class PopMenuViewController2;
class Target;

// What the user does to the entries of the shown folder: the long-press menu and its
// actions (open in the background, delete, rename), opening a file in the viewer, and a
// new folder. The main screen and its list view each own one; what it needs of its owner
// comes through the hooks, and answers of the service go to the section visit shown when
// they were asked for (`visit`), which hands "mkFileReturn:" back to mkFileReturn. A delete,
// rename or new folder the service refuses shows the service's text, and the folder is
// drawn as it was.
class FileActions {
  public:
    // The back button's number when a section's root is shown.
    static constexpr int kRootMarker = 99;
    static constexpr QSize kMenuSize{143, 151};
    // Presses lower than this open the menu over the press point, others under it.
    static constexpr int kLowerPart = 500;
    static constexpr int kMenuLeft = 70;
    static constexpr int kMenuAbove = 160;
    static constexpr const char* kDeleteQuestion = "删除操作无法撤销,确定要删除选中的文件吗?";
    static constexpr const char* kRenameTitle = "重命名";
    static constexpr const char* kRenamePrompt = "新文件名";
    static constexpr const char* kBadName = "名称不合法.";
    static constexpr const char* kMoveFailed = "Unable to move file.";
    static constexpr const char* kRoot = "/Netdisk";
    static constexpr const char* kSyncRoot = "Syncbox";

    struct Hooks {
        // The target of the service's answers for the section shown now (a visit of the main
        // screen, which owns the overlays).
        std::function<std::shared_ptr<Target>()> visit;
        // The folder of the section's root as the listing names it: kRoot or kSyncRoot.
        std::function<std::string()> root;
        // Popovers are presented from here, with press points in its coordinates.
        QWidget* view = nullptr;
        // The records of the folder shown (the main screen's myKelvo, the list's data).
        std::function<Json()> shownList;
        // Draws the folder with a new list at once (fileList:, or the list's reloadAllData:).
        std::function<void(const Json&)> redraw;
        // The back button's number: kRootMarker, the record of the folder shown, or null.
        std::function<Json()> backButton;
        // The file viewer, made by its owner on demand.
        std::function<std::shared_ptr<FileViewController>()> viewer;
    };

    struct Placement {
        QRect anchor;
        Popover::ArrowDirection arrow;
    };

    explicit FileActions(Hooks hooks);
    ~FileActions();
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // handleLongPress2: opens the menu for `record` at `point` (in the hooks' view). A view
    // that scrolls gives its offset: the point is in its content, the rule looks at where
    // the press is on the screen.
    void handleLongPress2(const Json& record, QPoint point, int scrollOffsetY = 0);
    static Placement menuPlacement(QPoint point, int scrollOffsetY = 0);

    // popMenu:file: the menu's choice (PopMenuViewController2::Action).
    void popMenu(int action, const Json& record);
    // beforeDownloadFile: opens the file in the viewer now.
    void beforeDownloadFile(const Json& record);
    // mkFile: a new folder in the folder shown (at a root: that root).
    void mkFile(const std::string& name);
    // mkFileReturn: the service's answer to mkFile (FileInfo, a list, or a failure).
    void mkFileReturn(const Value& answer);

    // The name a local copy takes when its file is renamed to `typed`: the old extension
    // stays, as on the service.
    static std::string localRenamedName(const std::string& oldName, const std::string& typed);
    // Moves the local copy of `oldName` in the document folder to its renamed name; names
    // that are no plain entry of it, or the client's own files, are never moved from or onto,
    // and a file already there is never replaced. True when a copy was moved.
    static bool moveLocalCopy(const std::string& oldName, const std::string& newName);

    PopMenuViewController2* menu() const { return menu_.get(); }
    Popover* popover() const { return popover_.get(); }

  private:
    void deleteFile(const Json& record);
    void rename(const Json& record, const std::string& typed);
    void openInBackground(const Json& record);
    std::optional<std::string> shownFolder() const;
    std::string rootFolder() const;
    std::shared_ptr<Target> visit() const;
    bool atRoot() const;

    Hooks hooks_;
    QPointer<QWidget> view_;
    std::shared_ptr<PopMenuViewController2> menu_;
    std::unique_ptr<Popover> popover_;
    // Answers that come after the owner let go find this expired and do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
