#pragma once

#include <QRect>
#include <QWidget>

namespace kelvo {

class ImageView;
class Label;

// The two row layouts of the recent-uploads table, "TableViewCell" (landscape) and
// "TableViewCell2" (portrait), with their numbered elements: 1 a marker view (always
// hidden in this table), 2 picture, 3 name, 4 size, 5 upload time, 30 source. Frames are in
// the cell's content view, the row less its disclosure accessory; the landscape size column
// stands 50 points further right than the rows' proportions alone would put it. Nothing
// overlaps, not even the header's size caption, which stands kHeaderSizeShift further
// right. Read without a cell (frame()); build()/apply() follow it.
class RecentCellLayout {
  public:
    enum Tag {
        kMarker = 1,
        kPicture = 2,
        kName = 3,
        kSize = 4,
        kTime = 5,
        kSource = 30,
    };

    static constexpr const char* kLandscapeName = "TableViewCell";
    static constexpr const char* kPortraitName = "TableViewCell2";
    static constexpr int kRowHeight = 60;
    static constexpr int kHeaderSizeShift = 10;
    static constexpr int kNameFontSize = 17;
    static constexpr int kDetailFontSize = 15;

    static const char* name(bool landscape) { return landscape ? kLandscapeName : kPortraitName; }
    static QRect frame(int tag, bool landscape);
    static int contentWidth(bool landscape);
    // The tags, in building order.
    static const int* begin();
    static const int* end();

    static void build(QWidget* content, bool landscape);
    // Places every element for an orientation (a kept cell may come from the other one).
    static void apply(QWidget* content, bool landscape);

    static ImageView* picture(QWidget* content);
    static Label* label(QWidget* content, int tag);
};

}  // namespace kelvo
