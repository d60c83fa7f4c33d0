#pragma once

#include <QRect>
#include <QWidget>

namespace kelvo {

class Button;
class ProgressHud;

// The download page's elements and their places in both orientations: the bar (200) with
// the pause/start button (100) and the close button (101), and the progress overlay (201).
// The table is read without a page (frame()), and build()/apply() follow it.
class FileDownloadViewLayout {
  public:
    enum Tag {
        kPauseButton = 100,
        kCloseButton = 101,
        kBar = 200,
        kOverlay = 201,
    };

    static constexpr const char* kPausePicture = "暂停按钮";
    static constexpr const char* kStartPicture = "开始按钮";
    static constexpr const char* kClosePicture = "关闭按钮";
    // The overlay is 320 wide, so its box is centred at x 384 (portrait) or 512
    // (landscape); this height holds the tallest box it draws (300 x 200) with room for a
    // wrapped name.
    static constexpr int kOverlayHeight = 220;

    // Where the element of a tag stands in an orientation, in the page's coordinates.
    static QRect frame(int tag, bool landscape);
    // The tags of the table, in building order.
    static const int* begin();
    static const int* end();

    // Makes the bar, its buttons and the overlay inside `page`, placed for the orientation
    // code. The overlay is the page's child, not the bar's: a child is clipped to its
    // parent, and the bar is only 44 high.
    static void build(QWidget* page, int orientation);
    // Places every element for an orientation code.
    static void apply(QWidget* page, int orientation);

    static Button* button(QWidget* page, int tag);
    static ProgressHud* overlay(QWidget* page);
};

}  // namespace kelvo
