#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace kelvo {

class Button;
class Label;
class PageControl;
class ScrollView;

// The viewer's elements and their places in both orientations: the container (300) of the
// pager and the page dots, the top bar (1860) with the back button, the open-with button
// (10000) and the title (10010). The pager, the page dots and the back button carry numbers
// of our own (301, 302, 1861) so that tests and the table can find them.
class FileViewLayout {
  public:
    enum Tag {
        kContainer = 300,
        kPager = 301,
        kPageDots = 302,
        kTopBar = 1860,
        kBackButton = 1861,
        kHint = 9999,
        kOpenWith = 10000,
        kTitle = 10010,
    };

    static constexpr const char* kPagerPattern = "登录页面标识4";
    static constexpr const char* kTopBarPattern = "通用顶部";
    static constexpr const char* kBackPicture = "通用返回按钮";
    static constexpr const char* kOpenWithPicture = "打开方式";
    static constexpr const char* kHintPicture = "指示";

    // The page size of an orientation: 768 x 980 upright, 1024 x 724 on its side.
    static QSize pageSize(bool landscape);
    // The viewer's own frame, in its parent's coordinates.
    static QRect viewFrame(bool landscape);
    // Where the element of a tag stands, in the coordinates of the view that holds it (the
    // viewer's view, or the top bar for the buttons and the title).
    static QRect frame(int tag, bool landscape);
    // The tags of the table, in building order.
    static const int* begin();
    static const int* end();

    // Makes every element inside the viewer's view, placed for the orientation.
    static void build(QWidget* view, bool landscape);
    // Places every element of the table for an orientation (the pager's content size is the
    // viewer's business).
    static void apply(QWidget* view, bool landscape);

    static ScrollView* pager(QWidget* view);
    static PageControl* pageDots(QWidget* view);
    static Button* button(QWidget* view, int tag);
    static Label* title(QWidget* view);
};

}  // namespace kelvo
