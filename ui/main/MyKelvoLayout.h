#pragma once

#include <QRect>
#include <QWidget>

namespace kelvo {

class Button;
class Label;
class ScrollView;

// The main screen's elements and their places in both orientations. The table is read
// without a screen (frame()) by tests, and build()/apply() follow it.
//
// Numbers: 100 top bar, 1 background panel, 108 title, 111-113 tool buttons, 110 content
// area, 101-106 section buttons, 999 sign-out, 1101 album filter bar (its buttons 0-2),
// 1100 album status label, 1102 recent-uploads switch, 1105 history edit, 1108 history
// delete-all. The title area, the bottom bar, the back button and the album view have no
// number of the screen's; they carry our own (2001-2004) so that the table can name them.
class MyKelvoLayout {
  public:
    enum Tag {
        kBackground = 1,
        kTopBar = 100,
        kTitle = 108,
        kContent = 110,
        kListSwitch = 111,
        kNewFolder = 112,
        kSort = 113,
        kSignOut = 999,
        kPhotoStatus = 1100,
        kPhotoFilter = 1101,
        kRecentlySwitch = 1102,
        kHistoryEdit = 1105,
        kHistoryDeleteAll = 1108,
        kTitleArea = 2001,
        kBottomBar = 2002,
        kBackButton = 2003,
        kPhotoView = 2004,
        // inside the album view
        kPhotoContent = 2110,
        // the filter buttons inside the filter bar (numbers 0, 1 and 2 there)
        kFilterAll = 3000,
        kFilterBacked = 3001,
        kFilterNotBacked = 3002,
    };
    static constexpr int kFirstSection = 101;
    static constexpr int kLastSection = 106;
    static constexpr int kSettingsPanelWidth = 298;

    static constexpr const char* kTopBarPicture = "通用顶部";
    static constexpr const char* kBackgroundPicture = "通用左侧白背景";
    static constexpr const char* kGridPicture = "通用左右分栏按钮";
    static constexpr const char* kListPicture = "缩略图";

    struct Section {
        int tag;
        const char* title;
        const char* selected;
        const char* unselected;
    };
    static const Section* section(int tag);

    // The screen's own frame.
    static QRect viewFrame(bool landscape);
    // Where the element of a tag stands, in the coordinates of the view that holds it.
    static QRect frame(int tag, bool landscape);
    // The tags of the table, in building order.
    static const int* begin();
    static const int* end();
    // The title's x with the settings panel shown or not.
    static int titleX(bool landscape, bool settings);

    // Makes every element inside the screen's view (everything at alpha 1 but the album
    // view, the filter bar and the section switches of sections 103-105).
    static void build(QWidget* view, bool landscape);
    static void apply(QWidget* view, bool landscape);

    // The screen's element of a tag (not a part of a page drawn into it).
    static QWidget* find(QWidget* view, int tag);
    static Button* button(QWidget* view, int tag);
    static Label* title(QWidget* view);
    static ScrollView* content(QWidget* view);
    // The album view's own scrolling view (its number there is 110 as well).
    static ScrollView* photoContent(QWidget* view);
};

}  // namespace kelvo
