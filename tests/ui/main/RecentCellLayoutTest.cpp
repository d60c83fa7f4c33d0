/*
 * Checks RecentCellLayout's static frames in both orientations, and that a cell built for one
 * orientation can be re-framed for the other. The tags are walked with begin()/end(). Each frame
 * must lie inside a row of contentWidth by kRowHeight, and no two shown frames may overlap. The
 * header's size caption is included in that check at its shifted place.
 */
#include <cstdlib>
#include <utility>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "ui/kit/views/View.h"
#include "ui/main/RecentCellLayout.h"

namespace kelvo {

namespace {

// The shown elements of a row (the marker view is always hidden), and the header's size
// caption where the header puts it.
TEST(RecentCellLayout, ElementsStayInTheRowAndNeverOverlapInEitherOrientation) {
    for (bool landscape : {true, false}) {
        // The row starts at the origin, so every frame is checked as an offset inside one row.
        const QRect row(0, 0, RecentCellLayout::contentWidth(landscape),
                        RecentCellLayout::kRowHeight);
        std::vector<std::pair<int, QRect>> shown;
        for (const int* tag = RecentCellLayout::begin(); tag != RecentCellLayout::end(); ++tag) {
            const QRect frame = RecentCellLayout::frame(*tag, landscape);
            EXPECT_TRUE(row.contains(frame)) << *tag << " " << landscape;
            // The marker still has to fit inside the row, but it is left out of the overlap check.
            if (*tag != RecentCellLayout::kMarker) {
                shown.emplace_back(*tag, frame);
            }
        }
        QRect caption = RecentCellLayout::frame(RecentCellLayout::kSize, landscape);
        // The caption is the kSize frame moved right by kHeaderSizeShift. It is stored under the
        // negated tag, so the abs() test skips only the pair of caption and size.
        caption.translate(RecentCellLayout::kHeaderSizeShift, 0);
        shown.emplace_back(-RecentCellLayout::kSize, caption);
        for (std::size_t a = 0; a < shown.size(); ++a) {
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                if (std::abs(shown[a].first) == std::abs(shown[b].first)) {
                    continue;  // the caption stands in for the size in the header
                }
                EXPECT_FALSE(shown[a].second.intersects(shown[b].second))
                    << shown[a].first << " and " << shown[b].first << " " << landscape;
            }
        }
        // The picture is 48 by 48 in both orientations.
        EXPECT_EQ(RecentCellLayout::frame(RecentCellLayout::kPicture, landscape).size(),
                  QSize(48, 48));
    }
    EXPECT_STREQ(RecentCellLayout::name(true), "TableViewCell");
    EXPECT_STREQ(RecentCellLayout::name(false), "TableViewCell2");
}

TEST(RecentCellLayout, AKeptCellTakesTheFramesOfTheOtherOrientation) {
    QWidget content;
    // Built with landscape frames and then given portrait ones. Every tagged element must end up
    // with exactly the portrait frame.
    RecentCellLayout::build(&content, true);
    RecentCellLayout::apply(&content, false);
    for (const int* tag = RecentCellLayout::begin(); tag != RecentCellLayout::end(); ++tag) {
        QWidget* element = View::viewWithTag(&content, *tag);
        ASSERT_NE(element, nullptr) << *tag;
        EXPECT_EQ(View::frame(element), RecentCellLayout::frame(*tag, false)) << *tag;
    }
    EXPECT_TRUE(View::viewWithTag(&content, RecentCellLayout::kMarker)->isHidden());
}

}  // namespace

}  // namespace kelvo
