/*
 * Checks DownloadProgress: the progress line with its bar, share, smoothed speed and time left,
 * and the texts for sizes and durations.
 */
#include <gtest/gtest.h>

#include "cli/DownloadProgress.h"

namespace kelvo {
namespace {

TEST(DownloadProgressTest, LineShowsShareSpeedAndTimeLeft) {
    DownloadProgress progress(100 << 20, 0);
    EXPECT_EQ(progress.line(10), "[----------]   0.0%  0 B/s  ETA --:--");
    progress.sample(10 << 20, 1.0);
    progress.sample(50 << 20, 2.0);
    // 10 MiB/s, then 40 MiB/s smoothed: 0.3 * 40 + 0.7 * 10 = 19 MiB/s
    EXPECT_NEAR(progress.speed(), 19.0 * (1 << 20), 1);
    // Half of 100 MiB fills 5 of the 10 bar cells. 50 MiB left at 19 MiB/s is about 2.6 s, shown
    // as 0:03.
    EXPECT_EQ(progress.line(10), "[#####-----]  50.0%  19.0 MiB/s  ETA 0:03");
    progress.sample(40 << 20, 3.0);  // started over: no negative speed
    EXPECT_GE(progress.speed(), 0);
}

TEST(DownloadProgressTest, SizesAndDurationsReadAsPeopleWriteThem) {
    EXPECT_EQ(DownloadProgress::bytesText(512), "512 B");
    EXPECT_EQ(DownloadProgress::bytesText(1536), "1.5 KiB");
    EXPECT_EQ(DownloadProgress::bytesText(3.0 * (1LL << 30)), "3.0 GiB");
    EXPECT_EQ(DownloadProgress::durationText(42), "0:42");
    EXPECT_EQ(DownloadProgress::durationText(723), "12:03");
    EXPECT_EQ(DownloadProgress::durationText(3723), "1:02:03");
    DownloadProgress empty(0, 0);
    // A download of zero bytes counts as complete.
    EXPECT_EQ(empty.share(), 1.0);
}

}  // namespace
}  // namespace kelvo
