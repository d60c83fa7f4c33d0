#include "ui/main/FolderSelection.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(FolderSelection, TheArrowsMoveByAnEntryOrARowAndStopAtTheEdges) {
    struct Case {
        int index;
        int key;
        int count;
        int perRow;
        int moved;
    };
    // 14 entries, 6 to a row: rows 0-5, 6-11, 12-13
    const Case cases[] = {
        {-1, Qt::Key_Down, 14, 6, 0},  // nothing selected: any arrow takes the first
        {-1, Qt::Key_Left, 14, 6, 0},  //
        {-1, Qt::Key_Down, 0, 6, -1},  // an empty folder has nothing to take
        {-1, Qt::Key_Return, 14, 6, -1},
        {0, Qt::Key_Left, 14, 6, 0},     // the first stays first
        {13, Qt::Key_Right, 14, 6, 13},  // the last stays last
        {5, Qt::Key_Right, 14, 6, 6},    // right from a row's end goes on to the next row
        {2, Qt::Key_Down, 14, 6, 8},
        {8, Qt::Key_Down, 14, 6, 13},   // the row below is short: its last entry
        {12, Qt::Key_Down, 14, 6, 12},  // the last row: stays
        {3, Qt::Key_Up, 14, 6, 3},      // the first row: stays
        {13, Qt::Key_Up, 14, 6, 7},
        {4, Qt::Key_Down, 9, 1, 5},  // a list: one to a row
        {20, Qt::Key_F2, 9, 1, 8},   // a selection past a shorter folder's end is its last
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderSelection::moved(c.index, c.key, c.count, c.perRow), c.moved)
            << "from " << c.index << " key " << c.key << " of " << c.count << " by " << c.perRow;
    }
}

}  // namespace
}  // namespace kelvo
