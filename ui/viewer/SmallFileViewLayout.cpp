#include "ui/viewer/SmallFileViewLayout.h"

#include <map>

namespace kelvo {

// Maps each element tag to its fixed frame; at() throws std::out_of_range for any other tag.
QRect SmallFileViewLayout::frame(int tag) {
    static const std::map<int, QRect> table{
        {kArea, {0, 0, 265, 200}},
        {kFinishedTile, {0, 0, 265, 200}},
        {kFinishedName, {0, 160, 265, 40}},
    };
    return table.at(tag);
}

}  // namespace kelvo
