#pragma once

#include <QRect>
#include <QWidget>

namespace kelvo {

class Button;
class ImageView;
class Label;

// The two row layouts of the folder list, "TableViewCell" (landscape) and "TableViewCell2"
// (portrait), with their numbered elements: 1 check box, 2 icon, 3 name, 4 size, 5 time,
// 6 downloaded marker. Frames are in the cell's content view, which is the row less its
// disclosure accessory. The marker sits on the icon's top right corner; nothing else
// overlaps. The table is read without a cell (frame()), and build()/apply() follow it.
class FileCellLayout {
  public:
    enum Tag {
        kCheckBox = 1,
        kIcon = 2,
        kName = 3,
        kSize = 4,
        kTime = 5,
        kMarker = 6,
    };

    static constexpr const char* kLandscapeName = "TableViewCell";
    static constexpr const char* kPortraitName = "TableViewCell2";
    static constexpr int kRowHeight = 60;
    // The header's size caption stands this much right of the rows' sizes.
    static constexpr int kHeaderSizeShift = 10;
    static constexpr int kNameFontSize = 17;
    static constexpr int kDetailFontSize = 15;
    static constexpr const char* kCheckBoxPicture = "记住我选匡";
    static constexpr const char* kCheckedPicture = "记住我勾选对号";
    // Element 6 shows this unless told otherwise: the file is on the device.
    static constexpr const char* kMarkerPicture = "图钉图标2";

    static const char* name(bool landscape) { return landscape ? kLandscapeName : kPortraitName; }
    // Where the element of a tag stands in an orientation, in the content view.
    static QRect frame(int tag, bool landscape);
    // The content view's width: the table's width less the accessory.
    static int contentWidth(bool landscape);
    // The tags of the table, in building order.
    static const int* begin();
    static const int* end();

    // Makes every element inside `content`, placed for the orientation.
    static void build(QWidget* content, bool landscape);
    // Places every element for an orientation (a reused cell may come from the other one).
    static void apply(QWidget* content, bool landscape);

    static Button* checkBox(QWidget* content);
    static ImageView* imageView(QWidget* content, int tag);
    static Label* label(QWidget* content, int tag);
};

}  // namespace kelvo
