#include "ui/kit/PhotoThumbnail.h"

#include <string>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include "app/RunLoop.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::writeFile;

// Left half red, right half blue: tells which way a picture has been turned.
QImage halves(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    return picture;
}

std::string encoded(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 100);
    return bytes.toStdString();
}

// A JPEG carrying an EXIF orientation, as a camera held sideways writes it.
std::string jpegWithOrientation(const QImage& picture, int orientation) {
    std::string jpeg = encoded(picture, "JPG");
    std::string tiff("MM\0\x2a\0\0\0\x08", 8);           // big-endian, first directory at 8
    tiff += std::string("\0\x01", 2);                    // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, one value
    tiff += std::string("\0", 1) + static_cast<char>(orientation) + std::string("\0\0", 2);
    tiff += std::string("\0\0\0\0", 4);  // no next directory
    std::string segment = std::string("Exif\0\0", 6) + tiff;
    int length = static_cast<int>(segment.size()) + 2;
    std::string app1 = std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) +
                       static_cast<char>(length & 0xff) + segment;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

bool reddish(QRgb pixel) {
    return qRed(pixel) > 200 && qBlue(pixel) < 80;
}

bool bluish(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 80;
}

class PhotoThumbnailTest : public ::testing::Test {
  protected:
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
    const Case cases[] = {
        {"wide.png", "PNG", halves(300, 100), 48},
        {"tall.png", "PNG", halves(100, 300), 48},
        {"small.png", "PNG", halves(10, 6), 48},  // enlarged to fill
        {"exact.png", "PNG", halves(48, 48), 48},
        {"big.jpg", "JPG", halves(2000, 1500), 100},  // decoded scaled down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, encoded(c.picture, c.format));
        QImage thumbnail = PhotoThumbnail::thumbnail(path, c.side);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), QSize(c.side, c.side));
        // both halves show, split down the middle
        EXPECT_TRUE(reddish(thumbnail.pixel(2, c.side / 2)));
        EXPECT_TRUE(bluish(thumbnail.pixel(c.side - 3, c.side / 2)));
    }
}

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
        std::string path = file("turned.jpg", jpegWithOrientation(halves(80, 40), c.orientation));

        QImage thumbnail = PhotoThumbnail::thumbnail(path, 20);

        ASSERT_EQ(thumbnail.size(), QSize(20, 20));
        EXPECT_TRUE(reddish(thumbnail.pixel(c.red)));
        EXPECT_TRUE(bluish(thumbnail.pixel(c.blue)));
    }
}

TEST_F(PhotoThumbnailTest, NoPictureGivesANullImage) {
    std::string text = file("notes.jpg", "not a picture at all");
    std::string empty = file("empty.png", "");
    std::string good = file("good.png", encoded(halves(30, 30), "PNG"));

    EXPECT_TRUE(PhotoThumbnail::thumbnail(text, 48).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(empty, 48).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(folder_.path() + "/missing.png", 48).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(good, 0).isNull());
    EXPECT_TRUE(PhotoThumbnail::thumbnail(good, -5).isNull());
}

TEST_F(PhotoThumbnailTest, AsynchronousThumbnailArrivesOnTheLoop) {
    std::string good = file("照片 1.png", encoded(halves(300, 200), "PNG"));
    std::string bad = file("bad.png", "garbage");
    int arrived = 0;
    QImage picture;
    bool badNull = false;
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

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return arrived == 2; }, 10));
    EXPECT_TRUE(onLoop);
    EXPECT_EQ(picture, PhotoThumbnail::thumbnail(good, 48));
    EXPECT_EQ(picture.size(), QSize(48, 48));
    EXPECT_TRUE(badNull);
}

}  // namespace
}  // namespace kelvo
