/*
 * Tests PhotoThumbnail, which makes a square thumbnail of a given side from a picture file. It can
 * do this at once through thumbnail, or through thumbnailAsync, whose callback the test expects on
 * the main run loop's thread. Test pictures are written into a temporary folder through the
 * fixture. The checks expect red on the left and blue on the right, so a centred square keeps that
 * split in its middle.
 */
#include "ui/kit/pictures/PhotoThumbnail.h"

#include <string>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/RunLoop.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"

namespace kelvo {
namespace {

using test::encoded;
using test::halves;
using test::jpegWithOrientation;
using test::writeFile;

// The pictures' bytes, as a file holds them.
std::string bytesOf(const QByteArray& bytes) {
    // toStdString copies all of the array's bytes, so encoded pictures that contain zero bytes are
    // written whole.
    return bytes.toStdString();
}

// Loose thresholds, so colours that have been scaled or JPEG-encoded still count as red or blue.
bool reddish(QRgb pixel) {
    return qRed(pixel) > 200 && qBlue(pixel) < 80;
}

bool bluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 80;
}

class PhotoThumbnailTest : public ::testing::Test {
  protected:
    // Writes the bytes under that name in the fixture's folder and returns the full path.
    std::string file(const std::string& name, const std::string& bytes) {
        return folder_.file(name, bytes);
    }

    test::TempFolder folder_;
};

TEST_F(PhotoThumbnailTest, SquareFilledFromTheMiddle) {
    struct Case {
        const char* name;
        const char* format;
        QImage picture;
        int side;
    };
    // The wide and tall pictures are cropped to their middle square, the 10 × 6 picture must be
    // enlarged up to 48, the 48 × 48 picture is used as it is, and the large JPEG goes to a side
    // of 100.
    const Case cases[] = {
        {"wide.png", "PNG", halves(300, 100), 48},
        {"tall.png", "PNG", halves(100, 300), 48},
        {"small.png", "PNG", halves(10, 6), 48},  // enlarged to fill
        {"exact.png", "PNG", halves(48, 48), 48},
        {"big.jpg", "JPG", halves(2000, 1500), 100},  // decoded scaled down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, bytesOf(encoded(c.picture, c.format, 100)));
        QImage thumbnail = PhotoThumbnail::thumbnail(path, c.side);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), QSize(c.side, c.side));
        // both halves show, split down the middle
        EXPECT_TRUE(reddish(thumbnail.pixel(2, c.side / 2)));
        EXPECT_TRUE(bluish(thumbnail.pixel(c.side - 3, c.side / 2)));
    }
}

// Read upright, orientation 6 turns the 80 × 40 picture into 40 × 80 with red on top; its middle
// square holds 20 rows of each colour, so the split falls across the middle of the thumbnail.
TEST_F(PhotoThumbnailTest, TurnedUprightByTheExifOrientation) {
    struct Case {
        int orientation;
        QPoint red;   // a point of the thumbnail that must be red
        QPoint blue;  // and one that must be blue
    };
    // a 20-point square from an 80 × 40 picture, red on its left as stored
    const Case cases[] = {
        {1, {2, 10}, {17, 10}},  // as stored
        {3, {17, 10}, {2, 10}},  // upside down
        {6, {10, 2}, {10, 17}},  // a quarter turn right: the left edge goes to the top
        {8, {10, 17}, {10, 2}},  // a quarter turn left: to the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Each case writes over the same file name, so only that case's orientation is read.
        std::string path =
            file("turned.jpg", bytesOf(jpegWithOrientation(halves(80, 40), c.orientation)));

        QImage thumbnail = PhotoThumbnail::thumbnail(path, 20);

        ASSERT_EQ(thumbnail.size(), QSize(20, 20));
        EXPECT_TRUE(reddish(thumbnail.pixel(c.red)));
        EXPECT_TRUE(bluish(thumbnail.pixel(c.blue)));
    }
}

TEST_F(PhotoThumbnailTest, NoPictureGivesANullImage) {
    std::string text = file("notes.jpg", "not a picture at all");
    std::string empty = file("empty.png", "");
    std::string good = file("good.png", bytesOf(encoded(halves(30, 30), "PNG")));

    EXPECT_TRUE(PhotoThumbnail::thumbnail(text, 48).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(empty, 48).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(folder_.path() + "/missing.png", 48).isNull());
    // Zero and negative sides give a null image even for a readable picture.
    EXPECT_TRUE(PhotoThumbnail::thumbnail(good, 0).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(good, -5).isNull());
}

TEST_F(PhotoThumbnailTest, AsynchronousThumbnailArrivesOnTheLoop) {
    // A non-ASCII name with a space checks that the path reaches the reader as it was given.
    std::string good = file("照片 1.png", bytesOf(encoded(halves(300, 200), "PNG")));
    std::string bad = file("bad.png", "garbage");
    int arrived = 0;
    QImage picture;
    bool badNull = false;
    // Starts true and is ANDed in each callback, so one call off the loop thread is enough to fail
    // the check.
    bool onLoop = true;

    PhotoThumbnail::thumbnailAsync(good, 48, [&](const QImage& image) {
        onLoop = onLoop && RunLoop::main().isLoopThread();
        picture = image;
        ++arrived;
    });
    PhotoThumbnail::thumbnailAsync(bad, 48, [&](const QImage& image) {
        onLoop = onLoop && RunLoop::main().isLoopThread();
        badNull = image.isNull();
        ++arrived;
    });

    // Waits up to 10 seconds for both answers, in whichever order they come; the failing file is
    // answered with a null image, not left unanswered.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return arrived == 2; }, 10));
    EXPECT_TRUE(onLoop);
    // The asynchronous result must equal the synchronous one for the same file and side.
    EXPECT_EQ(picture, PhotoThumbnail::thumbnail(good, 48));
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_TRUE(badNull);
}

}  // namespace
}  // namespace kelvo
