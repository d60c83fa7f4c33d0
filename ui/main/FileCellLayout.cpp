#include "ui/main/FileCellLayout.h"

namespace kelvo {

// A row is 1024 or 768 wide less the 30-point accessory; the time column holds
// "yyyy-MM-dd HH:mm:ss" at the detail size.
const CellLayout& FileCellLayout::table() {
    using Kind = CellLayout::Kind;
    static const CellLayout rows{
        {kCheckBox,
         Kind::CheckBox,
         {16, 19, 22, 22},
         {12, 19, 22, 22},
         kCheckBoxPicture,
         kCheckedPicture},
        {kIcon, Kind::Picture, {50, 6, 48, 48}, {44, 6, 48, 48}},
        {kMarker, Kind::Marker, {86, 2, 20, 20}, {80, 2, 20, 20}, kMarkerPicture},
        {kName, Kind::Name, {112, 0, 440, 60}, {104, 0, 300, 60}},
        {kSize, Kind::Detail, {570, 0, 150, 60}, {414, 0, 120, 60}},
        {kTime, Kind::Detail, {740, 0, 230, 60}, {544, 0, 180, 60}},
    };
    return rows;
}

}  // namespace kelvo
