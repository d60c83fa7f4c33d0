#include <cstdlib>
#include <utility>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "ui/kit/View.h"
#include "ui/main/RecentCellLayout.h"

namespace kelvo {

namespace {

using Layout = RecentCellLayout;

// The shown elements of a row (the marker view is always hidden), and the header's size
// caption where the header puts it.
TEST(RecentCellLayout, ElementsStayInTheRowAndNeverOverlapInEitherOrientation) {
    for (bool landscape : {true, false}) {
        const QRect row(0, 0, Layout::contentWidth(landscape), Layout::kRowHeight);
        std::vector<std::pair<int, QRect>> shown;
        for (const int* tag = Layout::begin(); tag != Layout::end(); ++tag) {
            const QRect frame = Layout::frame(*tag, landscape);
            EXPECT_TRUE(row.contains(frame)) << *tag << " " << landscape;
            if (*tag != Layout::kMarker) {
                shown.emplace_back(*tag, frame);
            }
        }
        QRect caption = Layout::frame(Layout::kSize, landscape);
        caption.translate(Layout::kHeaderSizeShift, 0);
        shown.emplace_back(-Layout::kSize, caption);
        for (std::size_t a = 0; a < shown.size(); ++a) {
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                if (std::abs(shown[a].first) == std::abs(shown[b].first)) {
                    continue;  // the caption stands in for the size in the header
                }
                EXPECT_FALSE(shown[a].second.intersects(shown[b].second))
                    << shown[a].first << " and " << shown[b].first << " " << landscape;
            }
        }
        EXPECT_EQ(Layout::frame(Layout::kPicture, landscape).size(), QSize(48, 48));
    }
    EXPECT_STREQ(Layout::name(true), "TableViewCell");
    EXPECT_STREQ(Layout::name(false), "TableViewCell2");
}

TEST(RecentCellLayout, AKeptCellTakesTheFramesOfTheOtherOrientation) {
    QWidget content;
    Layout::build(&content, true);
    Layout::apply(&content, false);
    for (const int* tag = Layout::begin(); tag != Layout::end(); ++tag) {
        QWidget* element = View::viewWithTag(&content, *tag);
        ASSERT_NE(element, nullptr) << *tag;
        EXPECT_EQ(View::frame(element), Layout::frame(*tag, false)) << *tag;
    }
    EXPECT_TRUE(View::viewWithTag(&content, Layout::kMarker)->isHidden());
}

}  // namespace

}  // namespace kelvo
