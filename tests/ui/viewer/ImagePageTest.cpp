/*
 * Checks ImagePage, which loads a picture file or photo-library address off the main thread, fits
 * it into a page-sized zoom view and keeps a preview and a display-sized copy in the document
 * folder. Each test builds a page through open(), which spins the main run loop until the page
 * reports its load, then inspects frames, pixels and the files left behind. The fixture sends the
 * log and the decode observer into vectors guarded by one mutex, because both are called from
 * worker threads. TearDown waits for both thread pools before the fixture's members, and the
 * folders they own, go away.
 */
#include "ui/viewer/ImagePage.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include "app/AccountSession.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/RunLoop.h"
#include "support/Patience.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "transfer/PhotoLibrary.h"
#include "ui/TestFiles.h"
#include "ui/kit/pictures/PictureWorkers.h"
#include "ui/kit/pictures/Scale.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ZoomScrollView.h"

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

using test::kWaitSeconds;
// Default page size for open() and most constructors here; the expected frames below are centred
// in 768 by 980 unless a test lays the page out again.
const QSize kPortrait(768, 980);

// Every test has its own home, so its own document folder, and its pictures in a folder
// outside it; the log is read, and decodings are counted with the thread they ran on.
class ImagePageTest : public ::testing::Test {
  protected:
    // The document folder is created up front so tree comparisons start from an empty folder, and
    // the previous sink is saved so TearDown can restore it.
    void SetUp() override {
        fs::create_directories(document());
        previousSink_ = Log::setSink([this](const std::string& line) {
            std::lock_guard lock(lock_);
            log_.push_back(line);
        });
        // Records the thread of each decode; decodings() counts these, so a load served from a
        // kept display copy leaves the count unchanged.
        ImagePage::setDecodeObserver([this] {
            std::lock_guard lock(lock_);
            decodeThreads_.push_back(QThread::currentThread());
        });
    }

    void TearDown() override {
        // loads still running end before the folders they write into go
        PictureWorkers::pool()->waitForDone();
        // Both pools are waited on and the run loop is drained first, so no worker result or
        // queued callback runs after the sink, the observer and the captured this are gone.
        QThreadPool::globalInstance()->waitForDone();
        test::drainRunLoop();
        // Cleared only once the pools are idle, since a running decode would still call a lambda
        // that captures this.
        ImagePage::setDecodeObserver(nullptr);
        Log::setSink(previousSink_);
    }

    static std::string document() { return IZENTCommon::documentFolder(); }

    std::string picture(const std::string& name, const std::string& bytes) {
        return pictures_.file(name, bytes);
    }

    // A page of the picture at `path`, once its load has ended; `ok` is what it reported.
    std::unique_ptr<ImagePage> open(const std::string& path, QSize page = kPortrait,
                                    std::optional<bool>* ok = nullptr) {
        // If no report comes within kWaitSeconds, the EXPECT fails but the page is still returned
        // and ok receives an empty optional.
        auto made = std::make_unique<ImagePage>(QString::fromStdString(path), page);
        std::optional<bool> reported;
        made->onLoaded([&reported](bool loaded) { reported = loaded; });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return reported.has_value(); }, kWaitSeconds));
        // The callback captures the local reported by reference, so it is removed before
        // returning; a later report would otherwise write to a dead stack variable.
        made->onLoaded(nullptr);
        if (ok) {
            *ok = reported;
        }
        return made;
    }

    // A substring match against every captured line, taken under the same lock the sink writes
    // with.
    bool logged(const std::string& part) {
        std::lock_guard lock(lock_);
        for (const auto& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::size_t decodings() {
        std::lock_guard lock(lock_);
        return decodeThreads_.size();
    }

    // The page as drawn, white where nothing is shown.
    static bool isWhiteAt(ImagePage& page, QPoint at) {
        // Renders the whole page and compares one pixel with pure white, so callers pick a point
        // in a margin or, for a failed load, the centre.
        return page.grab().toImage().pixelColor(at) == QColor(Qt::white);
    }

    test::TempHome home_;
    test::TempFolder pictures_{"kelvo-pictures"};
    // Guards log_ and decodeThreads_, which worker threads append to.
    std::mutex lock_;
    std::vector<std::string> log_;
    std::vector<QThread*> decodeThreads_;
    Log::Sink previousSink_;
};

TEST_F(ImagePageTest, PictureIsPlacedByItsSizeOnThePage) {
    struct Case {
        const char* name;
        QSize picture;
        QRect frame;
    };
    // Margins are halved and truncated: 300 by 200 sits at ((768-300)/2, (980-200)/2) = (234,
    // 390), while 301 by 201 gives 233.5 and 389.5, cut to 233 and 389. A larger picture keeps its
    // ratio: 4000 by 3000 scaled by 768/4000 is 768 by 576 at y 202, and 500 by 1960 scaled by
    // 980/1960 is 250 by 980 at x 259.
    const Case cases[] = {
        {"smaller than the page: its own size", {300, 200}, {234, 390, 300, 200}},
        {"odd margins truncated", {301, 201}, {233, 389, 301, 201}},
        {"larger: fitted to the width", {4000, 3000}, {0, 202, 768, 576}},
        {"exactly as wide as the page", {768, 500}, {0, 240, 768, 500}},
        {"taller: fitted to the height", {500, 1960}, {259, 0, 250, 980}},
        {"exactly as high as the page", {400, 980}, {184, 0, 400, 980}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name =
            std::to_string(c.picture.width()) + "-" + std::to_string(c.picture.height()) + ".png";
        auto page = open(picture(
            name, encoded(halves(c.picture.width(), c.picture.height()), "PNG").toStdString()));

        ASSERT_TRUE(page->isImageLoaded());
        EXPECT_EQ(View::viewWithTag(page.get(), ImagePage::kImageTag), page->imageView());
        // The view frame, the reported display size and the bitmap all equal the fitted size, so
        // the picture is already scaled when it is shown.
        EXPECT_EQ(page->imageView()->geometry(), c.frame);
        EXPECT_EQ(page->displaySize(), c.frame.size());
        EXPECT_EQ(page->imageView()->image().size(), c.frame.size());
        // The zoom view covers the whole page with content of the same size, so the margins scroll
        // and zoom together with the picture.
        EXPECT_EQ(page->zoomView()->geometry(), QRect(QPoint(0, 0), kPortrait));
        EXPECT_EQ(page->zoomView()->contentSize(), kPortrait);
        EXPECT_DOUBLE_EQ(page->zoomView()->zoomScale(), 1.0);
        EXPECT_DOUBLE_EQ(page->zoomView()->maximumZoomScale(), 3.0);
        // Every case leaves a margin at (2, 2): either the picture is narrower than 768, or it
        // spans the width and starts at y 202 or lower.
        EXPECT_TRUE(isWhiteAt(*page, {2, 2}));
    }
}

TEST_F(ImagePageTest, RotationFitsThePictureToTheNewSize) {
    std::string path = picture("small.png", encoded(halves(300, 200), "PNG").toStdString());
    auto page = open(path);
    ASSERT_TRUE(page->isImageLoaded());
    page->zoomView()->setZoomScale(2.0);

    // On 1024 by 724 the width ratio 1024/300 is smaller than 724/200, so 300 by 200 becomes 1024
    // by 682 and sits at y (724-682)/2 = 21; the earlier zoom of 2.0 and any scroll offset are
    // reset.
    page->layoutForSize(QSize(1024, 724), 1);

    // the small picture is now enlarged to fit, and the zoom is back at 1.0
    EXPECT_EQ(page->size(), QSize(1024, 724));
    EXPECT_EQ(page->imageView()->geometry(), QRect(0, 21, 1024, 682));
    EXPECT_EQ(page->zoomView()->geometry(), QRect(0, 0, 1024, 724));
    EXPECT_EQ(page->zoomView()->contentSize(), QSize(1024, 724));
    EXPECT_EQ(page->zoomView()->contentOffset(), QPoint(0, 0));
    EXPECT_DOUBLE_EQ(page->zoomView()->zoomScale(), 1.0);

    // a picture still loading takes the new size when it arrives
    auto turned = std::make_unique<ImagePage>(QString::fromStdString(path), kPortrait);
    // The new size is set before the load ends, so the frame computed when the picture arrives
    // must use 1024 by 724, not the kPortrait given to the constructor.
    turned->layoutForSize(QSize(1024, 724), 1);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return turned->isImageLoaded(); }, kWaitSeconds));
    EXPECT_EQ(turned->imageView()->geometry(), QRect(0, 21, 1024, 682));
}

TEST_F(ImagePageTest, KeepsADisplayCopyAndAPreviewAndShowsTheCopyNextTime) {
    std::string original = encoded(halves(1200, 900), "PNG").toStdString();
    std::string path = picture("photo.png", original);
    // a file the user downloaded whose name spells the display copy's
    const std::string namesake = document() + "/768x576photo.png";
    writeFile(namesake, "the user's own file");

    std::optional<bool> ok;
    auto first = open(path, kPortrait, &ok);
    ASSERT_EQ(ok, true);
    // One decode for the first open; 1200 by 900 fitted to the 768 width gives the 768 by 576
    // display copy.
    EXPECT_EQ(decodings(), 1u);
    QImage display =
        Scale::loadImageFile(QString::fromStdString(document() + "/display/768x576photo.png"));
    EXPECT_EQ(display.size(), QSize(768, 576));
    // The preview is checked against a thumbnail computed from the full-size picture, not against
    // a fixed size.
    QImage preview = Scale::loadImageFile(QString::fromStdString(document() + "/265x200photo.png"));
    // decoding reduced to the display size gives the preview the original would give
    EXPECT_EQ(preview.size(),
              Scale::thumbnailOfSize(halves(1200, 900), QSizeF(265, 200), std::nullopt).size());
    // Exactly the namesake, the preview, the display folder and the copy are present, so no other
    // file is written.
    EXPECT_EQ(tree(document()), (std::set<std::string>{namesake, document() + "/265x200photo.png",
                                                       document() + "/display",
                                                       document() + "/display/768x576photo.png"}));
    EXPECT_EQ(readFile(namesake), "the user's own file");
    // The first page is destroyed before the file is changed.
    first.reset();

    // the pixel data after the header becomes noise: the size still reads, the picture
    // would not decode
    std::size_t data = original.find("IDAT") + 4;
    ASSERT_NE(data, std::string::npos);
    // After this the original no longer decodes, so the second open can only succeed from the kept
    // display copy.
    writeFile(path, original.substr(0, data) + test::noise(original.size() - data, 3));

    auto second = open(path, kPortrait, &ok);
    ASSERT_EQ(ok, true);
    // Still one decode in all: showing the kept copy does not go through the decode observer.
    EXPECT_EQ(decodings(), 1u);
    EXPECT_EQ(second->imageView()->geometry(), QRect(0, 202, 768, 576));
    QImage shown = second->imageView()->image().toImage();
    ASSERT_EQ(shown.size(), QSize(768, 576));
    // Red on the left and blue on the right at mid-height show that the bitmap is the kept copy of
    // the original halves picture.
    EXPECT_TRUE(isRed(shown.pixel(100, 288)));
    EXPECT_TRUE(isBlue(shown.pixel(668, 288)));
}

TEST_F(ImagePageTest, DecodesOnAWorkerThread) {
    auto page = std::make_unique<ImagePage>(
        QString::fromStdString(
            picture("big.jpg", encoded(halves(3000, 2000), "JPEG").toStdString())),
        kPortrait);
    // the page stands before its picture is there
    EXPECT_FALSE(page->isImageLoaded());
    // The page becomes loaded only after work done elsewhere has been handed back through the main
    // run loop.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->isImageLoaded(); }, kWaitSeconds));

    // The lock is taken because decodeThreads_ is written from worker threads.
    std::lock_guard lock(lock_);
    ASSERT_EQ(decodeThreads_.size(), 1u);
    // The single decode ran on a thread other than the test's own, which is the one running the
    // main loop.
    EXPECT_NE(decodeThreads_[0], QThread::currentThread());
}

TEST_F(ImagePageTest, SidewaysCameraPictureComesUpright) {
    struct Case {
        const char* name;
        QSize stored;
        int orientation;
        QRect frame;
    };
    // orientation 6: the stored picture is turned a quarter clockwise to stand upright
    const Case cases[] = {
        {"smaller than the page", {200, 100}, 6, {334, 390, 100, 200}},
        {"fitted, reduced while decoding", {1200, 800}, 6, {57, 0, 653, 980}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = std::string("side-") + std::to_string(c.stored.width()) + ".jpg";
        auto page = open(picture(
            name, jpegWithOrientation(halves(c.stored.width(), c.stored.height()), c.orientation)
                      .toStdString()));

        ASSERT_TRUE(page->isImageLoaded());
        EXPECT_EQ(page->imageView()->geometry(), c.frame);
        QImage shown = page->imageView()->image().toImage();
        ASSERT_EQ(shown.size(), c.frame.size());
        // the stored left (red) half is now on top
        EXPECT_TRUE(isRed(shown.pixel(shown.width() / 2, shown.height() / 4)));
        EXPECT_TRUE(isBlue(shown.pixel(shown.width() / 2, shown.height() * 3 / 4)));
        // The display copy is named by the upright frame size placed in front of the file name,
        // for example 653x980side-1200.jpg.
        std::string kept =
            std::to_string(c.frame.width()) + "x" + std::to_string(c.frame.height()) + name;
        EXPECT_TRUE(fs::exists(document() + "/display/" + kept)) << kept;
    }
}

TEST_F(ImagePageTest, AlbumPictureShowsByEitherAddress) {
    std::string album = PhotoLibrary::current().folder();
    fs::create_directories(album);
    std::string path = album + "/kelvo-image-page.png";
    writeFile(path, encoded(halves(400, 300), "PNG").toStdString());
    std::string address = PhotoLibrary::addressOf(path);
    std::string key = address.substr(address.rfind('/') + 1);  // asset.PNG?id=...&ext=PNG

    // The full library address and its trailing key must both resolve to the same picture.
    for (const std::string& form : {address, key}) {
        SCOPED_TRACE(form);
        auto page = open(form);
        EXPECT_TRUE(page->isImageLoaded());
        // 400 by 300 is smaller than the page, so it sits at ((768-400)/2, (980-300)/2) = (184,
        // 340).
        EXPECT_EQ(page->imageView()->geometry(), QRect(184, 340, 400, 300));
        // Kept files are named after the key, not the full address, so both forms look for the
        // same names.
        EXPECT_TRUE(fs::exists(document() + "/265x200" + key));
        EXPECT_TRUE(fs::exists(document() + "/display/400x300" + key));
    }
    fs::remove(path);
}

TEST_F(ImagePageTest, PictureThatCannotBeShownLeavesThePageWhite) {
    std::string album = PhotoLibrary::current().folder();
    fs::create_directories(album);
    std::string brokenAlbumPicture = album + "/kelvo-broken.jpg";
    writeFile(brokenAlbumPicture, test::noise(5000, 4));
    struct Case {
        const char* name;
        std::string path;
        std::string log;
    };
    // Each case is one kind of failure paired with a fragment that some log line must contain;
    // album misses are matched only by the Error: prefix.
    const std::vector<Case> cases = {
        {"a corrupt file", picture("broken.jpg", test::noise(5000, 5)), "broken.jpg"},
        {"a missing file", pictures_.path() + "/gone.png", "gone.png"},
        {"a file that is not a picture", picture("notes.png", "just some words"), "notes.png"},
        {"an album address the album lacks",
         "assets-library://asset/asset.JPG?id=00000000-0000-0000-0000-000000000000&ext=JPG",
         "Error: "},
        {"a short album address the album lacks", "asset.JPG?id=42&ext=JPG", "Error: "},
        {"a corrupt album picture", PhotoLibrary::addressOf(brokenAlbumPicture), "图片无法读取"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> ok;
        auto page = open(c.path, kPortrait, &ok);

        EXPECT_EQ(ok, false);
        EXPECT_FALSE(page->isImageLoaded());
        EXPECT_TRUE(page->imageView()->image().isNull());
        // The page centre stays white, so nothing of the bad picture is drawn.
        EXPECT_TRUE(isWhiteAt(*page, {384, 490}));
        EXPECT_TRUE(logged(c.log));
        // A failed load leaves neither a preview nor a display copy.
        EXPECT_TRUE(tree(document()).empty());
    }
    fs::remove(brokenAlbumPicture);
}

TEST_F(ImagePageTest, DroppedPageLetsGoOfItsPictureAndIgnoresALateLoad) {
    std::string path = picture("drop.png", encoded(halves(1000, 800), "PNG").toStdString());
    auto loaded = open(path);
    ASSERT_TRUE(loaded->isImageLoaded());

    // On a page that finished loading, dropImage releases the bitmap and clears the loaded state.
    loaded->dropImage();
    EXPECT_TRUE(loaded->imageView()->image().isNull());
    EXPECT_FALSE(loaded->isImageLoaded());

    // dropped before its load ends: the result arrives and is not shown
    auto early = std::make_unique<ImagePage>(QString::fromStdString(path), kPortrait);
    int reports = 0;
    early->onLoaded([&](bool) { ++reports; });
    early->dropImage();
    // and one that goes before its load ends
    auto gone = std::make_unique<ImagePage>(QString::fromStdString(path), kPortrait);
    // This page is destroyed while its load is still running, so its result comes back to no page.
    gone.reset();
    // Waiting on the global pool and draining for 0.1 s gives both late results time to arrive
    // before the checks.
    QThreadPool::globalInstance()->waitForDone();
    test::drainRunLoop(0.1);

    // The callback of the dropped page never ran, so a page dropped before its load ends reports
    // nothing.
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(early->isImageLoaded());
    EXPECT_TRUE(early->imageView()->image().isNull());
    EXPECT_TRUE(isWhiteAt(*early, {500, 490}));
}

TEST_F(ImagePageTest, APageWhoseSessionEndedWritesNoCopy) {
    std::string path = picture("late.png", encoded(halves(1200, 900), "PNG").toStdString());
    // the decode is held until the session has ended (sign-out, or another account)
    std::mutex gate;
    // The test holds gate, so the observer, running on the worker, blocks in its lock_guard until
    // held.unlock(); decoding tells the main loop that the worker has reached that point.
    std::unique_lock held(gate);
    std::atomic<bool> decoding{false};
    ImagePage::setDecodeObserver([&] {
        decoding = true;
        std::lock_guard wait(gate);
    });
    auto page = std::make_unique<ImagePage>(QString::fromStdString(path), kPortrait);
    int reports = 0;
    page->onLoaded([&](bool) { ++reports; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return decoding.load(); }, kWaitSeconds));
    // The session ends while the decode is held, and only then is the worker released, so the load
    // completes after its session has ended.
    AccountSession::endCurrent();
    held.unlock();
    PictureWorkers::pool()->waitForDone();
    test::drainRunLoop(0.1);
    // Cleared here because the observer refers to this test's local gate and flag, which are gone
    // by the time TearDown runs.
    ImagePage::setDecodeObserver(nullptr);

    // neither a display copy nor a preview went into the folder, and nothing was shown
    EXPECT_TRUE(tree(document()).empty());
    EXPECT_FALSE(page->isImageLoaded());
}

TEST_F(ImagePageTest, HostileNameWritesNothingOutsideTheDocumentFolder) {
    fs::create_directories(pictures_.path() + "/inner");
    std::string sneaky = picture("a\\b.png", encoded(halves(300, 200), "PNG").toStdString());
    struct Case {
        const char* name;
        std::string path;
        bool shows;
    };
    // Paths ending in .. or / name no file and must fail; the name with a backslash is a real
    // picture and must show.
    const std::vector<Case> cases = {
        {"last component ..", pictures_.path() + "/inner/..", false},
        {"no last component", pictures_.path() + "/inner/", false},
        {"a name that is not one folder entry", sneaky, true},
    };
    // Trees of the whole home and of the pictures folder are taken once; every case, even the one
    // that shows, must leave both unchanged, so no copy is kept for any of these names.
    std::set<std::string> before = tree(home_.path());
    std::set<std::string> picturesBefore = tree(pictures_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> ok;
        auto page = open(c.path, kPortrait, &ok);

        EXPECT_EQ(ok, c.shows);
        EXPECT_EQ(page->isImageLoaded(), c.shows);
        EXPECT_EQ(tree(home_.path()), before);
        EXPECT_EQ(tree(pictures_.path()), picturesBefore);
    }
}

}  // namespace
}  // namespace kelvo
