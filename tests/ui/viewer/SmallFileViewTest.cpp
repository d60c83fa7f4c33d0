/*
 * Checks SmallFileViewController, the tile that follows one file in the document folder. While a
 * name.download file exists it shows a progress overlay, and once the finished file is there it
 * becomes a button tile with a preview. makeView builds the file record from a name and a size,
 * gives the controller a RecordingTarget for fullScreen: calls, and shows its view inside tile_.
 * The controller picks up file changes by itself, so each check waits on the main run loop;
 * isTicking tells whether it is still watching.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "files/FileInfo.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "ui/kit/pictures/Images.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/SmallFileViewController.h"
#include "ui/viewer/SmallFileViewLayout.h"

namespace kelvo::test {

namespace {

using Mode = ProgressHud::Mode;

class SmallFileViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        folder_ = IZENTCommon::documentFolder();
        std::filesystem::create_directories(folder_);
    }

    // The size goes into the record as given, so tests pass a number, a numeric string or null;
    // withTarget false leaves the controller with no main screen.
    std::shared_ptr<SmallFileViewController> makeView(const std::string& name, Json size,
                                                      bool withTarget = true) {
        Json record{{"name", name}, {"size", size}, {"url", "u"}, {"parent", "/Netdisk/"}};
        auto view = std::make_shared<SmallFileViewController>(
            FileInfo::fromDictNeedRease(record), withTarget ? main_ : nullptr, &tile_, record);
        // Parented to tile_ and shown, so frames and mouse clicks act on a visible widget.
        view->view()->setParent(&tile_);
        tile_.show();
        return view;
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        return RunLoop::main().runUntil(done, seconds);
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    std::unique_ptr<TempHome> home_;
    std::string folder_;
    QWidget tile_;
    // Records calls made to the fullScreen: handler so tests can wait for them and read the value
    // passed.
    std::shared_ptr<RecordingTarget> main_ =
        std::make_shared<RecordingTarget>(std::vector<std::string>{"fullScreen:"});
};

}  // namespace

TEST_F(SmallFileViewTest, ShowsThePartOfThePartialFileWithTheNameCut) {
    struct Case {
        std::string name;
        Json size;
        std::size_t partial;
        Mode mode;
        std::string text;
        std::string details;
    };
    const std::string sixty(56, 'n');
    // Progress is partial bytes over the record size with two decimals: 400/1000 is 40.00 %, 1
    // over the string "3000" is 0.03 %, and 999/1000 is 99.90 %. The 60-character name is shown
    // whole, while the 61-character one is cut to its first 20 characters plus an ellipsis. A size
    // of 0 or null gives the busy mode and --% instead of a percentage.
    const std::vector<Case> cases = {
        {"a.bin", 1000, 400, Mode::Determinate, "已完成 40.00 %", "a.bin"},
        {"b.bin", "3000", 1, Mode::Determinate, "已完成 0.03 %", "b.bin"},
        {sixty + ".bin", 1000, 999, Mode::Determinate, "已完成 99.90 %", sixty + ".bin"},
        {sixty + "x.bin", 1000, 10, Mode::Determinate, "已完成 1.00 %",
         (sixty + "x.bin").substr(0, 20) + "..."},
        {"nosize.bin", 0, 10, Mode::Busy, "--%", "nosize.bin"},
        {"nosize2.bin", Json(), 10, Mode::Busy, "--%", "nosize2.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(c.name + ".download"), std::string(c.partial, 'x'));
        auto view = makeView(c.name, c.size);
        // Right after construction the overlay shows the loading text, before the partial file has
        // been read.
        EXPECT_EQ(view->hud()->labelText().toStdString(), SmallFileViewController::kLoading);
        EXPECT_EQ(View::frame(View::viewWithTag(view->view(), SmallFileViewLayout::kArea)),
                  QRect(0, 0, 265, 200));
        ASSERT_TRUE(waitFor([&] { return view->hud()->labelText().toStdString() == c.text; }));
        EXPECT_EQ(view->hud()->mode(), c.mode);
        EXPECT_EQ(view->hud()->detailsLabelText().toStdString(), c.details);
        // Still ticking with no finished tile, because only the .download file exists.
        EXPECT_TRUE(view->isTicking());
        EXPECT_EQ(view->finishedTile(), nullptr);
    }
}

TEST_F(SmallFileViewTest, FinishedFileTurnsIntoATileByItsKind) {
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    struct Case {
        std::string name;
        bool picture;                     // the tile shows a picture
        std::vector<std::string> kept;    // the previews written
        std::vector<std::string> absent;  // previews that must not be there
    };
    // The 400 by 300 photo fitted to 265 by 200 is limited by width (265/400), giving 265 by 198,
    // the size in its display copy's name; the pdf gets neither a preview nor a picture on its
    // tile.
    const std::vector<Case> cases = {
        {"photo.png", true, {"265x200photo.png", "display/265x198photo.png"}, {}},
        {"song.mp3", true, {"265x200song.mp3"}, {}},
        {"archive.zip", true, {"265x200archive.zip"}, {}},
        {"notes.pdf", false, {}, {"265x200notes.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name.ends_with(".png")) {
            ASSERT_TRUE(photo.save(QString::fromStdString(path(c.name)), "PNG"));
        } else {
            writeFile(path(c.name), "content");
        }
        auto view = makeView(c.name, 7);
        ASSERT_TRUE(waitFor([&] { return view->finishedTile() != nullptr; }));
        EXPECT_EQ(view->hud()->labelText().toStdString(), SmallFileViewController::kDone);
        // A finished file shows full progress and stops ticking.
        EXPECT_EQ(view->hud()->progress(), 1.0);
        EXPECT_FALSE(view->isTicking());
        Button* tile = view->finishedTile();
        EXPECT_EQ(View::tag(tile), SmallFileViewLayout::kFinishedTile);
        EXPECT_EQ(View::frame(tile), QRect(0, 0, 265, 200));
        EXPECT_EQ(tile->currentImage().isNull(), !c.picture);
        auto* name =
            static_cast<Label*>(View::viewWithTag(tile, SmallFileViewLayout::kFinishedName));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text().toStdString(), c.name);
        // The name label is a 40-pixel white strip along the bottom of the 265 by 200 tile.
        EXPECT_EQ(View::frame(name), QRect(0, 160, 265, 40));
        EXPECT_EQ(name->textColor(), QColor(Qt::white));
        for (const auto& kept : c.kept) {
            EXPECT_TRUE(std::filesystem::is_regular_file(path(kept))) << kept;
        }
        for (const auto& absent : c.absent) {
            EXPECT_FALSE(std::filesystem::exists(path(absent))) << absent;
        }
    }
}

TEST_F(SmallFileViewTest, FinishedMovieShowsItsFrameBehindThePlayButton) {
    // an uncompressed movie of grey frames, 2 seconds at 10 a second
    std::string movie = "YUV4MPEG2 W32 H24 F10:1 Ip A1:1 C420jpeg\n";
    for (int n = 0; n < 20; ++n) {
        movie += "FRAME\n";
        movie += std::string(32 * 24, static_cast<char>(100));
        movie += std::string(32 * 24 / 2, static_cast<char>(128));
    }
    writeFile(path("clip.mp4"), movie);
    auto view = makeView("clip.mp4", movie.size());
    ASSERT_TRUE(waitFor([&] { return view->finishedTile() != nullptr; }));
    // The tile can appear before the movie's preview is written, so the preview is waited for
    // separately, with a longer limit.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(path("265x200clip.mp4")); }, 10));
    QImage shown = view->finishedTile()->currentImage().toImage();
    ASSERT_FALSE(shown.isNull());
    // the frame fills the tile behind the play button in its middle
    QRgb corner = shown.pixel(3, 100);
    EXPECT_NEAR(qRed(corner), qGreen(corner), 8);
    EXPECT_LT(qRed(corner), 200);
}

TEST_F(SmallFileViewTest, TapsOpenTheTileRecord) {
    // Two of four bytes are there, so the view is still the overlay, and tapping it already sends
    // the record to fullScreen:.
    writeFile(path("later.zip.download"), "12");
    auto view = makeView("later.zip", 4);
    QWidget* overlay = view->hud();
    QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, overlay->rect().center());
    ASSERT_TRUE(main_->waitForCalls(1, 5));
    EXPECT_EQ(main_->calls[0].handler, "fullScreen:");
    EXPECT_EQ(main_->calls[0].value.json()["name"], "later.zip");

    // Writing the full file and removing the .download turns the view into a finished tile with no
    // call from the test.
    writeFile(path("later.zip"), "1234");
    std::filesystem::remove(path("later.zip.download"));
    ASSERT_TRUE(waitFor([&] { return view->finishedTile() != nullptr; }));
    // Tapping the finished tile sends the same record again, as the second call.
    QTest::mouseClick(view->finishedTile(), Qt::LeftButton);
    ASSERT_TRUE(main_->waitForCalls(2, 5));
    EXPECT_EQ(main_->calls[1].value.json()["name"], "later.zip");
}

TEST_F(SmallFileViewTest, WithoutAMainScreenNoTileIsMade) {
    writeFile(path("alone.zip"), "1234");
    // With no target the download still completes and stops ticking, but no tile is built and no
    // preview is written.
    auto view = makeView("alone.zip", 4, false);
    ASSERT_TRUE(waitFor([&] { return !view->isTicking(); }));
    EXPECT_EQ(view->hud()->labelText().toStdString(), SmallFileViewController::kDone);
    EXPECT_EQ(view->finishedTile(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path("265x200alone.zip")));
}

}  // namespace kelvo::test
