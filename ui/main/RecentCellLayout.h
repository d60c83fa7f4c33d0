#pragma once

#include <QRect>
#include <QWidget>

#include "ui/main/CellLayout.h"

namespace kelvo {

// The two row layouts of the recent-uploads table, "TableViewCell" (landscape) and
// "TableViewCell2" (portrait), with their numbered elements: 1 a marker view (always
// hidden in this table), 2 picture, 3 name, 4 size, 5 upload time, 30 source. The landscape
// size column stands 50 points further right than the rows' proportions alone would put it.
// Nothing overlaps, not even the header's size caption, which stands kHeaderSizeShift further
// right. The rows are a CellLayout table.
class RecentCellLayout : public CellRows<RecentCellLayout> {
  public:
    enum Tag {
        kMarker = 1,
        kPicture = 2,
        kName = 3,
        kSize = 4,
        kTime = 5,
        kSource = 30,
    };

    // The table of the row's elements.
    static const CellLayout& table();

    static ImageView* picture(QWidget* content) { return imageView(content, kPicture); }
};

}  // namespace kelvo
