/*
 * Tests Scale. Its thumbnailOfSize fits a picture into a box without enlarging it and paints
 * transparency as opaque white. When it is given a name, it keeps the result as a file: the box's
 * sides rounded to whole numbers (as with %.0f) are joined to the name, and later calls with that
 * box and name read the file instead of the picture. The 265x200 and 48x48 files go directly into
 * the document folder and all others into its display subfolder. Further tests cover
 * loadImageFile, fixOrientation, scaleToSize and imageFristPageFromWebView. The fixture catches
 * log lines in a vector and expects the document folder under its TempHome to start each test
 * empty.
 */
#include "ui/kit/pictures/Scale.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::encoded;
using test::halves;
using test::isBlue;
using test::isRed;
using test::jpegWithOrientation;
using test::readFile;
using test::tree;
using test::writeFile;

// The first bytes of kept files are compared with these two signatures to tell which format was
// written, whatever the file name says.
const std::string kPngMagic("\x89PNG\r\n\x1a\n", 8);
const std::string kJpegMagic("\xff\xd8\xff", 3);

// ARGB32 by default; the orientation test passes RGB32 so that it can check that the format is
// kept.
QImage solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_ARGB32) {
    QImage picture(width, height, format);
    picture.fill(colour);
    return picture;
}

class ScaleTest : public ::testing::Test {
  protected:
    // The previous sink is saved so that TearDown can put it back; until then every log line is
    // appended to log_ for logged() to search.
    void SetUp() override {
        previousSink_ = Log::setSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override { Log::setSink(previousSink_); }

    std::string document() const { return IZENTCommon::documentFolder(); }
    // Where the picture of that name is kept: the previews 265x200N and 48x48N in the document
    // folder, every other size with the display copies.
    std::string kept(const std::string& fileName) const {
        // For example, "265x200a.jpg" is kept as document()/265x200a.jpg and "300x200b.png" as
        // document()/display/300x200b.png.
        const bool preview = fileName.starts_with("265x200") || fileName.starts_with("48x48");
        return document() + (preview ? "/" : "/display/") + fileName;
    }
    // Matches any part of any line caught since the last clear.
    bool logged(const std::string& part) const {
        for (const auto& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    test::TempHome home_;
    std::vector<std::string> log_;
    Log::Sink previousSink_;
};

TEST_F(ScaleTest, KeptFileIsNamedByBoxAndNameAndAnswersLaterCalls) {
    // 530 × 400 into 265 × 200 is exactly half on both sides, so the box is filled.
    QImage first = Scale::thumbnailOfSize(solid(530, 400, Qt::red), QSizeF(265, 200), "a.jpg");
    ASSERT_EQ(first.size(), QSize(265, 200));
    EXPECT_TRUE(isRed(first.pixel(100, 100)));

    // PNG content whatever the name says
    std::string data = readFile(kept("265x200a.jpg"));
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(data.substr(0, 8), kPngMagic);

    // the receiver is not looked at once the file exists: none, or another picture
    for (const QImage& receiver : {QImage(), solid(40, 40, Qt::blue)}) {
        QImage again = Scale::thumbnailOfSize(receiver, QSizeF(265, 200), "a.jpg");
        ASSERT_EQ(again.size(), QSize(265, 200));
        EXPECT_TRUE(isRed(again.pixel(100, 100)));
    }
    // The later calls leave the kept file byte for byte as it was.
    EXPECT_EQ(readFile(kept("265x200a.jpg")), data);
}

TEST_F(ScaleTest, FitsIntoTheBoxWithoutEnlarging) {
    struct Case {
        QSize picture;
        QSizeF box;
        QSize expected;
    };
    // The expected sizes follow the smaller ratio: 300 × 400 takes 200/400 = 0.5 to 150 × 200, 720
    // × 720 takes 200/720 to 200 × 200, 74 × 74 fills 48 × 48, and 100 × 50 already fits, so it
    // stays as it is.
    const Case cases[] = {
        {{530, 400}, {265, 200}, {265, 200}},
        {{100, 50}, {265, 200}, {100, 50}},
        {{300, 400}, {265, 200}, {150, 200}},
        // target 265 x 198; the width step gives 265 x 198.75, the height step 264 x 198
        {{640, 480}, {265, 200}, {264, 198}},
        // sides that are whole in exact arithmetic stay whole in single precision
        {{4032, 3024}, {265, 200}, {264, 198}},
        {{720, 720}, {265, 200}, {200, 200}},
        {{74, 74}, {48, 48}, {48, 48}},
        // the truncated target height (2.4 to 2) takes the width with it
        {{200, 10}, {48, 48}, {40, 2}},
        // a very thin picture keeps one pixel instead of vanishing
        {{1000, 1}, {265, 200}, {265, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in "
                                        << c.box.width() << "x" << c.box.height());
        QImage picture = solid(c.picture.width(), c.picture.height(), Qt::red);
        // Without a name the size is the same, and nothing is kept.
        EXPECT_EQ(Scale::thumbnailOfSize(picture, c.box, std::nullopt).size(), c.expected);

        QString name = QString("fit%1x%2.png").arg(c.picture.width()).arg(c.picture.height());
        EXPECT_EQ(Scale::thumbnailOfSize(picture, c.box, name).size(), c.expected);
        // For example, 640 × 480 in 265 × 200 is kept as "265x200fit640x480.png" and read back at
        // 264 × 198.
        std::string file =
            QString::asprintf("%.0fx%.0f", c.box.width(), c.box.height()).toStdString() +
            name.toStdString();
        EXPECT_EQ(Scale::loadImageFile(QString::fromStdString(kept(file))).size(), c.expected);
    }
}

TEST_F(ScaleTest, BoxIsWrittenAsWholeNumbersInTheFileName) {
    struct Case {
        QSizeF box;
        QString name;
        std::string file;
    };
    // 300.4 × 199.6 becomes 300x200, so the sides are rounded rather than truncated, and a name
    // such as "x" is simply added after the box.
    const Case cases[] = {
        {{300.4, 199.6}, "b.png", "300x200b.png"},
        {{265, 200}, "report.pdf", "265x200report.pdf"},
        {{48, 48}, "x", "48x48x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(Scale::thumbnailOfSize(solid(600, 600, Qt::red), c.box, c.name).isNull());
        EXPECT_TRUE(fs::is_regular_file(kept(c.file)));
    }
    // and the folder of the display copies
    EXPECT_EQ(tree(document()).size(), std::size(cases) + 1);
}

TEST_F(ScaleTest, WithoutANameOrAPictureNothingIsKept) {
    // A picture without a name is still made at 48 × 48 but not kept; a null picture gives
    // nothing, even with a name.
    EXPECT_EQ(Scale::thumbnailOfSize(solid(50, 50, Qt::red), QSizeF(48, 48), std::nullopt).size(),
              QSize(48, 48));
    EXPECT_TRUE(Scale::thumbnailOfSize(QImage(), QSizeF(48, 48), std::nullopt).isNull());
    EXPECT_TRUE(Scale::thumbnailOfSize(QImage(), QSizeF(48, 48), "none.png").isNull());
    EXPECT_TRUE(tree(document()).empty());
}

TEST_F(ScaleTest, EmptyBoxGivesNothingAndKeepsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero, negative, NaN or infinite side gives a null result and writes no file.
    const QSizeF boxes[] = {{0, 200}, {265, -1}, {nan, 200}, {265, inf}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(testing::Message() << box.width() << "x" << box.height());
        EXPECT_TRUE(Scale::thumbnailOfSize(solid(50, 50, Qt::red), box, "e.png").isNull());
    }
    EXPECT_TRUE(tree(document()).empty());
}

TEST_F(ScaleTest, TransparencyBecomesOpaqueWhite) {
    QImage picture = solid(40, 40, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    // A red 20 × 20 square sits in the middle of a clear 40 × 40 picture, which fits the box
    // without change.
    QPainter(&picture).fillRect(10, 10, 20, 20, Qt::red);

    QImage thumbnail = Scale::thumbnailOfSize(picture, QSizeF(265, 200), "w.png");
    QImage stored = Scale::loadImageFile(QString::fromStdString(kept("265x200w.png")));
    // The picture handed back and the one read from the kept file must both have white, fully
    // opaque corners and an opaque red middle.
    for (const QImage& result : {thumbnail, stored}) {
        ASSERT_EQ(result.size(), QSize(40, 40));
        EXPECT_EQ(result.pixel(2, 2), qRgba(255, 255, 255, 255));
        EXPECT_EQ(result.pixel(37, 37), qRgba(255, 255, 255, 255));
        EXPECT_TRUE(isRed(result.pixel(20, 20)));
        EXPECT_EQ(qAlpha(result.pixel(20, 20)), 255);
    }
}

TEST_F(ScaleTest, HostileNamesNeitherReadNorWriteThroughTheName) {
    // Names with a parent step, a subfolder, an absolute path and a backslash.
    const QString names[] = {"../evil.png", "a/b.png", "/abs.png", "..\\evil.png"};
    fs::create_directories(document());
    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A blue picture waits where the name would lead if it were joined as it is.
        fs::path lure = fs::path(document() + "/265x200" + name.toStdString()).lexically_normal();
        fs::create_directories(lure.parent_path());
        QByteArray blue = encoded(solid(10, 10, Qt::blue), "PNG");
        writeFile(lure.string(), blue.toStdString());
        // A snapshot of the whole home tree, so that a new file anywhere fails the later
        // comparison.
        std::set<std::string> before = tree(home_.path());
        log_.clear();

        QImage result = Scale::thumbnailOfSize(solid(530, 400, Qt::red), QSizeF(265, 200), name);
        ASSERT_EQ(result.size(), QSize(265, 200));
        // Red shows the picture came from the given image, not from the blue lure; the unchanged
        // tree and lure show nothing was written, and the log must name the refused name.
        EXPECT_TRUE(isRed(result.pixel(10, 10)));
        EXPECT_EQ(tree(home_.path()), before);
        EXPECT_EQ(readFile(lure.string()), blue.toStdString());
        EXPECT_TRUE(logged(name.toStdString()));
    }
}

TEST_F(ScaleTest, UnreadableKeptFileIsDrawnAgain) {
    fs::create_directories(document());
    const std::string bad[] = {"", "not a picture"};
    for (const auto& content : bad) {
        SCOPED_TRACE(content);
        // An empty file and a non-picture are both at the kept path before the call.
        writeFile(kept("265x200c.png"), content);
        QImage result = Scale::thumbnailOfSize(solid(100, 50, Qt::red), QSizeF(265, 200), "c.png");
        // The result is the given 100 × 50 picture, not enlarged, and the kept file is rewritten
        // as PNG.
        EXPECT_EQ(result.size(), QSize(100, 50));
        EXPECT_EQ(readFile(kept("265x200c.png")).substr(0, 8), kPngMagic);
    }
}

TEST_F(ScaleTest, FailedWriteStillGivesThePictureAndLeavesNoFile) {
    // a folder where the file should go: it can be neither read nor replaced
    fs::create_directories(kept("265x200d.png"));
    QImage result = Scale::thumbnailOfSize(solid(530, 400, Qt::red), QSizeF(265, 200), "d.png");
    EXPECT_EQ(result.size(), QSize(265, 200));
    EXPECT_TRUE(logged("265x200d.png"));
    // The blocking folder is all that is left: no file under another name appears next to it.
    EXPECT_EQ(tree(document()), std::set<std::string>{kept("265x200d.png")});
}

TEST_F(ScaleTest, PictureThatCannotBeDrawnIntoFallsBackToStretched) {
    // a palette picture: no bitmap of its own format can be drawn into
    QImage palette(100, 50, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0)});
    palette.fill(0);

    struct Case {
        QSizeF box;
        QString name;
        std::string file;
        std::string magic;
        QSize expected;
    };
    // Stretched to the whole box instead of fitted: 100 × 50 becomes 265 × 200 and 300.4 × 199.6
    // becomes 300 × 200. The names ending ".png" and ".PNG" are kept as PNG, while ".jpg" and a
    // name without an extension are kept as JPEG.
    const Case cases[] = {
        {{265, 200}, "p.png", "265x200p.png", kPngMagic, {265, 200}},
        {{265, 200}, "p.PNG", "265x200p.PNG", kPngMagic, {265, 200}},
        {{265, 200}, "p.jpg", "265x200p.jpg", kJpegMagic, {265, 200}},
        {{300.4, 199.6}, "p", "300x200p", kJpegMagic, {300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QImage result = Scale::thumbnailOfSize(palette, c.box, c.name);
        ASSERT_EQ(result.size(), c.expected);
        EXPECT_TRUE(isRed(result.pixel(5, 5)));
        EXPECT_EQ(readFile(kept(c.file)).substr(0, c.magic.size()), c.magic);
        EXPECT_EQ(Scale::loadImageFile(QString::fromStdString(kept(c.file))).size(), c.expected);
    }
    // without a name there is no fallback: the empty picture
    EXPECT_TRUE(Scale::thumbnailOfSize(palette, QSizeF(265, 200), std::nullopt).isNull());
}

TEST_F(ScaleTest, PaletteFilesLoadInFullColourAndAreFittedNotStretched) {
    QImage palette(100, 50, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // Every pixel is colour index 1, which is blue.
    palette.fill(1);
    std::string path = home_.path() + "/palette.png";
    writeFile(path, encoded(palette, "PNG").toStdString());

    QImage loaded = Scale::loadImageFile(QString::fromStdString(path));
    ASSERT_EQ(loaded.size(), QSize(100, 50));
    // Loaded files are not left as palette pictures; the 100 × 50 result then fits the box
    // unchanged, unlike the 265 × 200 stretch used for palette pictures above.
    EXPECT_NE(loaded.format(), QImage::Format_Indexed8);
    EXPECT_TRUE(isBlue(loaded.pixel(3, 3)));
    EXPECT_EQ(Scale::thumbnailOfSize(loaded, QSizeF(265, 200), "palette.png").size(),
              QSize(100, 50));
}

TEST_F(ScaleTest, LoadImageFileReadsByContentAndRefusesNonPictures) {
    std::string png = home_.path() + "/named.jpg";
    // PNG bytes behind a ".jpg" name still load, so the reader goes by content.
    writeFile(png, encoded(solid(7, 3, Qt::red), "PNG").toStdString());
    EXPECT_EQ(Scale::loadImageFile(QString::fromStdString(png)).size(), QSize(7, 3));

    std::string text = home_.path() + "/text.png";
    writeFile(text, "hello");
    EXPECT_TRUE(Scale::loadImageFile(QString::fromStdString(text)).isNull());
    EXPECT_TRUE(Scale::loadImageFile(QString::fromStdString(home_.path() + "/absent")).isNull());
}

TEST_F(ScaleTest, SidewaysCameraJpegLoadsAndThumbnailsUpright) {
    // stored 40 x 20, red left; orientation 6 means turn a quarter clockwise to view
    std::string sideways = home_.path() + "/sideways.jpg";
    writeFile(sideways, jpegWithOrientation(halves(40, 20), 6).toStdString());
    std::string plain = home_.path() + "/plain.jpg";
    writeFile(plain, jpegWithOrientation(halves(40, 20), 1).toStdString());

    QImage asStored = Scale::loadImageFile(QString::fromStdString(plain));
    // Orientation 1 leaves the picture as stored: 40 × 20 with red on the left.
    ASSERT_EQ(asStored.size(), QSize(40, 20));
    EXPECT_TRUE(isRed(asStored.pixel(5, 10)));

    QImage upright = Scale::loadImageFile(QString::fromStdString(sideways));
    // Orientation 6 gives 20 × 40, with the red half now on top.
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_TRUE(isRed(upright.pixel(10, 5)));
    EXPECT_TRUE(isBlue(upright.pixel(10, 35)));

    struct Case {
        QSizeF box;
        QSize expected;
    };
    // 20 × 40 already fits 265 × 200 and stays as it is; in 16 × 16 the ratio 16/40 = 0.4 gives 8
    // × 16.
    const Case cases[] = {{{265, 200}, {20, 40}}, {{16, 16}, {8, 16}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.width());
        QImage thumbnail = Scale::thumbnailOfSize(upright, c.box, "sideways.jpg");
        QImage stored = Scale::loadImageFile(QString::fromStdString(
            kept(QString::asprintf("%.0fx%.0f", c.box.width(), c.box.height()).toStdString() +
                 "sideways.jpg")));
        for (const QImage& result : {thumbnail, stored}) {
            ASSERT_EQ(result.size(), c.expected);
            // The middle column of both the returned and the kept picture must run from red at the
            // top to blue at the bottom.
            int x = c.expected.width() / 2;
            EXPECT_TRUE(isRed(result.pixel(x, 1)));
            EXPECT_TRUE(isBlue(result.pixel(x, c.expected.height() - 2)));
        }
    }
}

TEST(ScaleOrientationTest, CodesTurnThePixelsUpright) {
    // stored 3 x 2: red at the top left, green at the top right, the rest white
    QImage stored = solid(3, 2, Qt::white, QImage::Format_RGB32);
    stored.setPixel(0, 0, qRgb(255, 0, 0));
    stored.setPixel(2, 0, qRgb(0, 255, 0));

    struct Case {
        int code;
        QSize size;
        QPoint red;
        QPoint green;
    };
    // For example, code 3 turns the 3 × 2 picture a quarter clockwise into 2 × 3: red at (0, 0)
    // moves to (1, 0) and green at (2, 0) moves to (1, 2).
    const Case cases[] = {
        {1, {3, 2}, {2, 1}, {0, 1}},  // down: half a turn
        {2, {2, 3}, {0, 2}, {0, 0}},  // left: a quarter anticlockwise
        {3, {2, 3}, {1, 0}, {1, 2}},  // right: a quarter clockwise
        {4, {3, 2}, {2, 0}, {0, 0}},  // up mirrored: left-right
        {5, {3, 2}, {0, 1}, {2, 1}},  // down mirrored: top-bottom
        {6, {2, 3}, {0, 0}, {0, 2}},  // left mirrored: transpose
        {7, {2, 3}, {1, 2}, {1, 0}},  // right mirrored: the other diagonal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        QImage upright = Scale::fixOrientation(stored, c.code);
        ASSERT_EQ(upright.size(), c.size);
        EXPECT_EQ(upright.format(), stored.format());
        int whites = 0;
        for (int y = 0; y < upright.height(); ++y) {
            for (int x = 0; x < upright.width(); ++x) {
                whites += upright.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        EXPECT_EQ(upright.pixel(c.red), qRgb(255, 0, 0));
        EXPECT_EQ(upright.pixel(c.green), qRgb(0, 255, 0));
        // Six pixels minus the red and the green leave four whites, so no pixel was lost or
        // doubled.
        EXPECT_EQ(whites, 4);
    }
}

TEST(ScaleOrientationTest, UprightUnknownOrNoneIsTheSamePicture) {
    QImage picture = halves(4, 2);
    for (int code : {0, 8, -1}) {
        SCOPED_TRACE(code);
        // The same cacheKey means the very same image data comes back, not a transformed copy.
        EXPECT_EQ(Scale::fixOrientation(picture, code).cacheKey(), picture.cacheKey());
    }
    // A null picture stays null even for a code that turns it.
    EXPECT_TRUE(Scale::fixOrientation(QImage(), 3).isNull());
}

TEST(ScaleStretchTest, StretchesToExactlyTheSize) {
    const QSize sizes[] = {{40, 40}, {30, 7}, {1, 1}, {400, 10}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage stretched = Scale::scaleToSize(halves(20, 10), size);
        ASSERT_EQ(stretched.size(), size);
        // Only the 1 × 1 size is skipped, because a single pixel cannot show both halves.
        if (size.width() >= 4) {
            EXPECT_TRUE(isRed(stretched.pixel(0, size.height() / 2)));
            EXPECT_TRUE(isBlue(stretched.pixel(size.width() - 1, size.height() / 2)));
        }
    }
    EXPECT_TRUE(Scale::scaleToSize(QImage(), QSize(10, 10)).isNull());
    // A null picture or a zero width gives a null result.
    EXPECT_TRUE(Scale::scaleToSize(halves(20, 10), QSize(0, 10)).isNull());
}

TEST(ScaleWebViewTest, PictureOfTheWidgetBounds) {
    QWidget view;
    view.resize(120, 80);
    view.setStyleSheet("background: rgb(0, 128, 0);");
    // The attribute lets a plain QWidget paint its style-sheet background, so that the colours can
    // be checked in the grabbed picture.
    view.setAttribute(Qt::WA_StyledBackground);
    QWidget child(&view);
    child.setGeometry(10, 10, 20, 20);
    child.setStyleSheet("background: rgb(255, 0, 0);");
    child.setAttribute(Qt::WA_StyledBackground);

    QImage page = Scale::imageFristPageFromWebView(&view);
    // The picture has the widget's own size and includes its children: green background and the
    // red child at (10, 10).
    ASSERT_EQ(page.size(), QSize(120, 80));
    EXPECT_EQ(page.pixel(100, 60), qRgb(0, 128, 0));
    EXPECT_EQ(page.pixel(15, 15), qRgb(255, 0, 0));
    // A null widget gives a null picture.
    EXPECT_TRUE(Scale::imageFristPageFromWebView(nullptr).isNull());
}

}  // namespace
}  // namespace kelvo
