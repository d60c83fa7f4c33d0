#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include "app/Value.h"
#include "ui/main/SectionScreen.h"

namespace kelvo {

class Button;
class RecentPictureChahe;
class RecentlyTableViewList;
class Relay;
class ScrollView;

// The recent uploads section (104): the service's list of recent uploads (the root
// folder's "update" list), newest first, as a grid of icons or as a table
// (RecentlyTableViewList). The switch 1102 in the top bar toggles the two; the section
// keeps which one shows as recentlyTag(), 1102 for the grid and 1103 for the table (the
// switch itself keeps its number, by which the screen places and hides it). A tap on an
// icon or a row opens the file. Main thread only.
class RecentUploadsSection {
  public:
    static constexpr int kGridTag = 1102;
    static constexpr int kTableTag = 1103;
    static constexpr const char* kDefaultIcon = "默认图标";
    static constexpr const char* kLoading = "加载中...";
    static constexpr const char* kAnswerHandler = "recentlyFile";
    // The grid's icon buttons carry the path of their entry under this property.
    static constexpr const char* kPathProperty = "kelvoRecentPath";
    static constexpr int kCellWidth = 165;
    static constexpr int kCellHeight = 120;
    static constexpr QRect kIconFrame{60, 20, 48, 48};
    static constexpr QRect kNameFrame{5, 75, 165, 40};
    static constexpr int kTop = 10;
    static constexpr QSize kTableContentSize{724, 621};

    struct Columns {
        int defaultX;
        int linecount;
        int step;
    };

    // The grid's rules, read without a screen.
    static Columns columns(bool landscape);
    // Where the cell of entry `index` stands: the next row starts when x reaches
    // linecount × step − 20.
    static QPoint cellOrigin(int index, const Columns& columns);
    // (rows − 1) × 120 + 180 for `count` entries, 60 for none.
    static int contentHeight(int count, int linecount);

    explicit RecentUploadsSection(SectionScreen screen);
    ~RecentUploadsSection();
    RecentUploadsSection(const RecentUploadsSection&) = delete;
    RecentUploadsSection& operator=(const RecentUploadsSection&) = delete;

    // The section button was pressed: empties the content area, shows the switch and the
    // busy overlay and asks the service for the list.
    void show();
    // Draws the section again for the screen's orientation (after a rotation); nothing
    // before a list has come.
    void redraw();
    // The answer: a file record whose "update" is the list (anything else is an empty list).
    void recentlyFile(const Value& answer);
    // The switch: grid <-> table, then draws again.
    void recentlyReload();

    int recentlyTag() const { return recentlyTag_; }
    // Whether the list asked for by the last show() has come.
    bool received() const { return received_; }
    const Json& myRecentlyFile() const { return myRecentlyFile_; }
    const RecentPictureChahe& myRecentlyFileChahe() const { return *chahe_; }
    // The table while it is shown, else null.
    RecentlyTableViewList* viewList() const;
    // The grid's icon buttons, in the order drawn (none while the table shows).
    std::vector<Button*> icons() const;

  private:
    // Closes the busy overlay and draws the list, sorted, as the grid or the table.
    void fileList3(const Json& list);
    void drawGrid(ScrollView* area, const std::vector<Json>& entries);
    void drawTable(ScrollView* area, const std::vector<Json>& entries);
    void showIcon(Button* icon, const std::string& path);
    void open(const std::string& path);
    bool shown() const;

    SectionScreen screen_;
    std::shared_ptr<RecentPictureChahe> chahe_;
    // the sizes the tables learnt, for the life of the screen
    std::shared_ptr<std::map<std::string, QString>> sizes_;
    // the relay of the last request: an answer to an earlier one is dropped
    std::shared_ptr<Relay> relay_;
    Json myRecentlyFile_ = Json::array();
    bool received_ = false;
    int recentlyTag_ = kGridTag;
    QPointer<Button> switch_;
    QPointer<RecentlyTableViewList> viewList_;
    // what the buttons' actions and the answers hold, so they do nothing once this is gone
    std::shared_ptr<RecentUploadsSection*> self_;
};

}  // namespace kelvo
