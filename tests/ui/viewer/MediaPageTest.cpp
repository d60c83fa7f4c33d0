/*
 * Checks MediaPage on a copied demo movie, a demo tone and a file that is not a movie: its
 * background picture, the placement of its play button, and whether a 265x200 preview is written
 * beside the file. A movie's frame arrives later, so those tests spin the main run loop through
 * waitFor until the page reports a final picture.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QImage>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "support/TempHome.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/MediaPage.h"

namespace kelvo::test {

namespace {

// Media pages over the demo account's real clip (two seconds of colour bars with sound) and
// tone, copied into a document folder under Chinese names.
class MediaPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        IZENTCommon::userPath(std::string("alice"));
        folder_ = IZENTCommon::documentFolder();
        std::filesystem::create_directories(folder_);
    }

    QString copy(const std::string& demo, const std::string& name) {
        std::string path = folder_ + "/" + name;
        std::filesystem::copy_file(std::string(KELVO_SOURCE_DIR) + "/resources/demo/" + demo, path);
        return QString::fromStdString(path);
    }
    static bool waitFor(const std::function<bool()>& done, double seconds = 15) {
        return RunLoop::main().runUntil(done, seconds);
    }
    // Previews sit next to the media file, named with 265x200 in front of its name.
    std::string preview(const std::string& name) const { return folder_ + "/265x200" + name; }

    TempHome home_;
    std::string folder_;
};

TEST_F(MediaPageTest, AMovieShowsItsFrameAndKeepsItWhenTurned) {
    MediaPage page(copy("clip.mp4", "短片 #1.mp4"), false, QSize(1024, 724), 3);
    ASSERT_TRUE(waitFor([&] { return page.hasFinalPicture(); }));
    ASSERT_FALSE(page.frame().isNull());
    EXPECT_EQ(page.frame().size(), QSize(320, 240));
    EXPECT_TRUE(std::filesystem::exists(preview("短片 #1.mp4")));
    // The 162 by 162 play button is centred: ((1024-162)/2, (724-162)/2) = (431, 281); after the
    // page is laid out at 768 by 980 it moves to (303, 409).
    EXPECT_EQ(View::frame(page.playButton()), QRect(431, 281, 162, 162));

    page.layoutForSize(QSize(768, 980), 1);
    EXPECT_EQ(View::frame(page.playButton()), QRect(303, 409, 162, 162));
    EXPECT_EQ(View::frame(page.background()), QRect(0, 0, 768, 980));
    EXPECT_TRUE(page.background()->imageName().isEmpty());  // still the frame
}

TEST_F(MediaPageTest, AudioShowsThePlayerPictureOfItsOrientation) {
    MediaPage page(copy("tone.mp3", "铃声.mp3"), true, QSize(768, 980), 1);
    // No wait is needed: an audio page has its final picture as soon as it is built, and the
    // picture's name follows the orientation given at construction and later to layoutForSize.
    EXPECT_TRUE(page.hasFinalPicture());
    EXPECT_EQ(page.background()->imageName(), MediaPage::kPortraitPicture);
    EXPECT_TRUE(std::filesystem::exists(preview("铃声.mp3")));
    page.layoutForSize(QSize(1024, 724), 3);
    EXPECT_EQ(page.background()->imageName(), MediaPage::kLandscapePicture);
}

TEST_F(MediaPageTest, AMovieWithoutPicturesGetsThePlayerPictureAndNoPreview) {
    std::string path = folder_ + "/broken.mp4";
    writeFile(path, "not a movie at all");
    MediaPage page(QString::fromStdString(path), false, QSize(1024, 724), 3);
    ASSERT_TRUE(waitFor([&] { return page.hasFinalPicture(); }));
    // A file that yields no frame falls back to the landscape player picture and gets no preview.
    EXPECT_TRUE(page.frame().isNull());
    EXPECT_EQ(page.background()->imageName(), MediaPage::kLandscapePicture);
    EXPECT_FALSE(std::filesystem::exists(preview("broken.mp4")));
}

}  // namespace

}  // namespace kelvo::test
