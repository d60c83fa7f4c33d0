#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "app/Value.h"
#include "ui/main/SectionScreen.h"

class QWidget;

namespace kelvo {

class Button;
class Relay;
class SmallFileViewController;
class Wobble;

// The browse history section (105): the grid of what lies in the document folder, its edit
// mode and the deletes.
//
// The edit mode is the section's own state (editing()): the edit button keeps its number
// 1105 so that the screen finds it to hide and place it like its other controls. It
// survives section changes; the delete-all button shows only in it. The grid's cells live
// in one holder in the content area; when another section empties the area the holder
// goes, and with it the wobble and the small file views of partial files.
class HistorySection {
  public:
    static constexpr double kEditSeconds = 0.1;
    static constexpr int kFirstRowY = 40;
    static constexpr int kColumnStep = 330;
    static constexpr int kRowStep = 215;
    static constexpr int kLastRowHeight = 275;
    static constexpr int kEmptyHeight = 60;
    static constexpr const char* kDeleteQuestion = "确定要删除该记录吗?";
    static constexpr const char* kClearQuestion = "确定要清空所有记录吗?";
    static constexpr const char* kEditPicture = "通用编辑按钮";
    static constexpr const char* kDonePicture = "浏览记录完成";
    static constexpr const char* kLoading = "加载中...";

    explicit HistorySection(SectionScreen screen);
    ~HistorySection();
    HistorySection(const HistorySection&) = delete;
    HistorySection& operator=(const HistorySection&) = delete;

    // The section button was pressed: shows the section's controls and asks for its content.
    void show();
    // Draws the section again for the screen's orientation (after a rotation).
    void redraw();

    // showHistory: the entries of the document folder, drawn on the next turn of the loop.
    void showHistory();
    // fileList4: empties the content area and draws the entries.
    void fileList4(const Json& list);
    // fullScreen: opens the tile's entry in the viewer, unless in edit mode.
    void fullScreen(const Json& entry);
    // historyReload: the edit button switches the edit mode.
    void historyReload();
    // deleteLocalFile: asks, then removes the local traces of that name.
    void deleteLocalFile(const std::string& name);
    // historyDeleteAll: asks, then clears the history.
    void historyDeleteAll();

    bool editing() const { return editing_; }
    const Json& myHistory() const { return myHistory_; }
    Wobble* wobble() const;
    // The cells drawn, first to last; empty when the grid is not in the content area.
    std::vector<QWidget*> cells() const;
    const std::vector<std::shared_ptr<SmallFileViewController>>& smallViews() const;

    // The grid's rules, read without a screen.
    struct Columns {
        int defaultX;
        int linecount;
    };
    static Columns columns(bool landscape);
    static int contentHeight(int count, int linecount);
    static std::vector<QPoint> tileOrigins(int count, bool landscape);
    // The edit button's place in and out of edit mode.
    static QRect editFrame(bool editing, bool landscape);

  private:
    struct Grid;

    // The screen shows this section now: an answer that comes later draws nothing into
    // another section's area.
    bool isShown() const;
    bool landscape() const;
    Button* editButton() const;
    QWidget* deleteAllButton() const;
    // The edit and delete-all buttons as the mode wants them; animated or at once.
    void placeEditControls(bool animated);
    // The delete buttons to the mode's alpha, and the wobble running only when they show.
    void showDeleteButtons(bool animated);
    void removeEntry(const std::string& name);
    void clearAll();
    static void cancelDownloads(const std::vector<std::string>& names);
    void reloadBackView();
    void closeGrid();

    SectionScreen screen_;
    Json myHistory_ = Json::array();
    bool editing_ = false;
    bool drawnOnce_ = false;
    // the small file views send their taps here
    std::shared_ptr<Relay> relay_;
    QPointer<QWidget> holder_;
    std::shared_ptr<Grid> grid_;
    // work posted to the loop finds this false once the section is gone
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
