#pragma once

#include <QRect>
#include <QWidget>

#include "ui/main/CellLayout.h"

namespace kelvo {

class ImageView;
class Label;

// The two row layouts of the recent-uploads table, "TableViewCell" (landscape) and
// "TableViewCell2" (portrait), with their numbered elements: 1 a marker view (always
// hidden in this table), 2 picture, 3 name, 4 size, 5 upload time, 30 source. The landscape
// size column stands 50 points further right than the rows' proportions alone would put it.
// Nothing overlaps, not even the header's size caption, which stands kHeaderSizeShift further
// right. The rows are a CellLayout table.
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

    static constexpr const char* kLandscapeName = CellLayout::kLandscapeName;
    static constexpr const char* kPortraitName = CellLayout::kPortraitName;
    static constexpr int kRowHeight = CellLayout::kRowHeight;
    static constexpr int kHeaderSizeShift = CellLayout::kHeaderSizeShift;
    static constexpr int kNameFontSize = CellLayout::kNameFontSize;
    static constexpr int kDetailFontSize = CellLayout::kDetailFontSize;

    // The table of the row's elements.
    static const CellLayout& table();

    static const char* name(bool landscape) { return CellLayout::name(landscape); }
    static QRect frame(int tag, bool landscape) { return table().frame(tag, landscape); }
    static int contentWidth(bool landscape) { return CellLayout::contentWidth(landscape); }
    static const int* begin() { return table().begin(); }
    static const int* end() { return table().end(); }
    static void build(QWidget* content, bool landscape) { table().build(content, landscape); }
    static void apply(QWidget* content, bool landscape) { table().apply(content, landscape); }

    static ImageView* picture(QWidget* content) { return CellLayout::imageView(content, kPicture); }
    static Label* label(QWidget* content, int tag) { return CellLayout::label(content, tag); }
};

}  // namespace kelvo
