#include "ui/main/RecentCellLayout.h"

namespace kelvo {

// A row is 1024 or 768 wide less the 30-point accessory; the time column holds
// "yyyy-MM-dd HH:mm" at the detail size.
const CellLayout& RecentCellLayout::table() {
    using Kind = CellLayout::Kind;
    static const CellLayout rows{
        {kMarker, Kind::Hidden, {4, 19, 22, 22}, {4, 19, 22, 22}},
        {kSource, Kind::Detail, {30, 0, 110, 60}, {28, 0, 88, 60}},
        {kPicture, Kind::Picture, {146, 6, 48, 48}, {120, 6, 48, 48}},
        {kName, Kind::Name, {204, 0, 390, 60}, {176, 0, 252, 60}},
        {kSize, Kind::Detail, {604, 0, 150, 60}, {436, 0, 110, 60}},
        {kTime, Kind::Detail, {774, 0, 200, 60}, {560, 0, 170, 60}},
    };
    return rows;
}

}  // namespace kelvo
