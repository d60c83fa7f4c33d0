/*
 * Exercises the file viewer controller against a recording parent and a 1024x768 host widget. It
 * drives the viewer through its public calls, key and mouse events, and timed waits. The fixture
 * builds the viewer in SetUp, puts files in the document folder with put, putImage and
 * localEntries, and reads pages back through pageAt and filePage. The tests check layout frames,
 * list order and capping, page kinds, download-to-file page swaps, zoom, turning, taps and keys,
 * open-with behaviour and tolerance of malformed callback arguments. The parent records the
 * viewer's show and hide callbacks, so tests count those to see whether the viewer appeared or
 * closed.
 */
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "app/IZENTCommon.h"
#include "app/Presenter.h"
#include "app/RunLoop.h"
#include "support/RecordingPresenter.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/desktop/OpenWithMenu.h"
#include "ui/kit/documents/MoviePlayer.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/PageControl.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ZoomScrollView.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/FileViewController.h"
#include "ui/viewer/FileViewLayout.h"
#include "ui/viewer/ImagePage.h"
#include "ui/viewer/MediaPage.h"
#include "ui/viewer/UnsupportedPage.h"
#include "ui/viewer/ViewerDownloadFixture.h"
#include "ui/viewer/ViewerPage.h"

namespace kelvo::test {

namespace {

using Kind = ViewerPage::Kind;

// The viewer over a plain parent screen that records what the viewer asks of it.
class FileViewControllerTest : public ViewerDownloadFixture {
  protected:
    void SetUp() override {
        ViewerDownloadFixture::SetUp();
        // When the base fixture marks the test skipped, nothing below is built and the members
        // stay null, which TearDown's resets tolerate.
        if (IsSkipped()) {
            return;
        }
        // The parent records only these two selectors, which tests later count through valuesOf
        // and waitForCalls.
        parent_ = std::make_shared<RecordingTarget>(
            std::vector<std::string>{"playHiddenScrollViewDownload", "playShowScrollViewDownload"});
        screen_ = std::make_unique<QWidget>();
        screen_->resize(1024, 768);
        viewer_ = FileViewController::initWithParent(parent_);
        // The viewer's root view becomes a Qt child of the screen, so key clicks sent to the
        // screen reach it and its frames are measured inside a shown window.
        viewer_->view()->setParent(screen_.get());
        // Orientations above 2 count as landscape (see LayoutTableInBothOrientations), so every
        // test starts in the 1024-wide layout unless it turns the viewer.
        viewer_->changeScr(3);
        screen_->show();
    }

    void TearDown() override {
        // Releases the viewer before the screen that owns its view as a Qt child, then lets the
        // base fixture clean up.
        viewer_.reset();
        screen_.reset();
        ViewerDownloadFixture::TearDown();
    }

    // A file in the document folder (or below it) with some bytes.
    std::string put(const std::string& relative, const std::string& bytes = "x") {
        // Relative paths with folders, such as history/old.bin, get their parent folders created
        // first; the default content is a single byte.
        std::string path = documentFolder() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, bytes);
        return path;
    }
    std::string putImage(const std::string& relative, QSize size) {
        std::string path = put(relative);
        // Overwrites the placeholder byte from put with a real PNG of the given size in one
        // colour, so image pages can decode it and report its pixel size.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // The smallest record the viewer accepts: just a name.
    static Json entry(const std::string& name) { return Json{{"name", name}}; }
    // Entries named `prefix`0 ... `prefix`(n-1) + `suffix`, each with a local file.
    Json localEntries(int count, const std::string& suffix = ".bin") {
        // For count 3 the names are f0.bin, f1.bin, f2.bin in that order, each backed by a
        // one-byte file.
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            std::string name = "f" + std::to_string(i) + suffix;
            put(name);
            list.push_back(entry(name));
        }
        return list;
    }
    // Null both when no page is loaded at index and when the loaded page is not a ViewerPage, such
    // as a download page still in progress.
    ViewerPage* filePage(int index) { return qobject_cast<ViewerPage*>(viewer_->pageAt(index)); }
    // The pager comes to rest on a page as after a swipe.
    void settleOn(int index) {
        // The offset is index times the current page width, e.g. 2 * 1024 = 2048 in landscape; the
        // deceleration callback then makes the viewer treat that page as current.
        viewer_->scrollViewDownload()->setContentOffset(QPoint(index * viewer_->currentWidth(), 0));
        viewer_->scrollViewDidEndDecelerating();
    }
    QWidget* topBar() { return View::viewWithTag(viewer_->view(), FileViewLayout::kTopBar); }

    std::shared_ptr<RecordingTarget> parent_;
    std::unique_ptr<QWidget> screen_;
    std::shared_ptr<FileViewController> viewer_;
};

TEST_F(FileViewControllerTest, LayoutTableInBothOrientations) {
    // The order 1, 3, 2, 4 switches between portrait and landscape in both directions, and each
    // orientation is checked against the layout table tag by tag.
    for (int orientation : {1, 3, 2, 4}) {
        bool landscape = orientation > 2;
        viewer_->changeScr(orientation);
        QWidget* root = viewer_->view();
        EXPECT_EQ(root->size(), FileViewLayout::viewFrame(landscape).size());
        EXPECT_EQ(viewer_->currentWidth(), landscape ? 1024 : 768);
        // Height is 44 less than the screen side: 768 - 44 = 724 in landscape and 1024 - 44 = 980
        // in portrait.
        EXPECT_EQ(viewer_->currentHeight(), landscape ? 724 : 980);
        for (const int* tag = FileViewLayout::begin(); tag != FileViewLayout::end(); ++tag) {
            QWidget* element = View::viewWithTag(root, *tag);
            ASSERT_NE(element, nullptr) << *tag;
            EXPECT_EQ(View::frame(element), FileViewLayout::frame(*tag, landscape)) << *tag;
        }
    }
    // These spot checks pin table values directly, so a change to the table itself fails here, not
    // only a change in how the view applies it.
    EXPECT_EQ(FileViewLayout::frame(FileViewLayout::kOpenWith, false), QRect(706, 7, 47, 33));
    EXPECT_EQ(FileViewLayout::frame(FileViewLayout::kTitle, true), QRect(250, 0, 520, 44));
    EXPECT_EQ(FileViewLayout::frame(FileViewLayout::kPageDots, false), QRect(0, 978, 768, 24));
}

TEST_F(FileViewControllerTest, AddingKeepsNamesUniqueAndAtMostTwentyEntries) {
    Json list = localEntries(3);
    // addToBackground puts each new entry at the head, so after f0, f1 and f2 the head is f2.bin.
    for (const Json& record : list) {
        viewer_->addToBackground(record);
    }
    ASSERT_EQ(viewer_->dataArray()->size(), 3u);
    EXPECT_EQ((*viewer_->dataArray())[0]["name"], "f2.bin");
    viewer_->addRecord(entry("f0.bin"));  // already there: moves to the head
    ASSERT_EQ(viewer_->dataArray()->size(), 3u);
    EXPECT_EQ((*viewer_->dataArray())[0]["name"], "f0.bin");
    EXPECT_EQ((*viewer_->dataArray())[1]["name"], "f2.bin");
    EXPECT_EQ((*viewer_->dataArray())[2]["name"], "f1.bin");
    // Exactly one show callback: the background adds made none, and the addRecord above made one.
    EXPECT_EQ(parent_->valuesOf("playShowScrollViewDownload").size(), 1u);
    EXPECT_EQ(viewer_->shownName(), "f0.bin");
    EXPECT_EQ(FileViewLayout::title(viewer_->view())->text(), "f0.bin");

    // Adding 25 more entries to the 3 already present keeps only the newest 20: f24.dat at index 0
    // down to f5.dat at index 19, so the three .bin entries and f0 to f4.dat are dropped.
    for (const Json& record : localEntries(25, ".dat")) {
        viewer_->addToBackground(record);
    }
    const Json& entries = *viewer_->dataArray();
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries[0]["name"], "f24.dat");
    EXPECT_EQ(entries[19]["name"], "f5.dat");
    // A set collapses duplicates, so a size of 20 shows that no name appears twice.
    std::set<std::string> names;
    for (const Json& record : entries) {
        names.insert(record["name"].get<std::string>());
    }
    EXPECT_EQ(names.size(), 20u);
    // the page dots count the entries
    EXPECT_EQ(viewer_->pageControlDownload()->numberOfPages(), 20);
}

TEST_F(FileViewControllerTest, BackgroundAddingShowsTheOverlayTexts) {
    // A recording presenter captures the loading and message texts; the Qt presenter is put back
    // before any assert, so a failing assert cannot leave the recorder installed for later tests.
    auto presenter = RecordingPresenter::install();
    viewer_->addToBackground(localEntries(1)[0]);
    QtPresenter::install();
    ASSERT_EQ(presenter->loadings.size(), 1u);
    EXPECT_EQ(presenter->loadings[0], FileViewController::kAdding);
    ASSERT_EQ(presenter->messages.size(), 1u);
    EXPECT_EQ(presenter->messages[0], FileViewController::kAdded);
    // Background adding loads page 0 but neither asks the parent to show the viewer nor scrolls.
    EXPECT_TRUE(parent_->valuesOf("playShowScrollViewDownload").empty());
    // loaded, not shown
    EXPECT_NE(viewer_->pageAt(0), nullptr);
    EXPECT_EQ(viewer_->scrollViewDownload()->contentOffset().x(), 0);
}

TEST_F(FileViewControllerTest, ShowingAPageOfAnEmptyListHidesTheViewer) {
    // With no entries, showing index 0 parks the viewer 54 points from the right edge (x = 1024 -
    // 54 = 970 in landscape) and fades it to alpha 0, in both orientations.
    for (int orientation : {3, 1}) {
        viewer_->changeScr(orientation);
        View::setAlpha(viewer_->view(), 1);
        viewer_->showViewAtIndex(0, true);
        EXPECT_EQ(viewer_->view()->x(), viewer_->currentWidth() - 54);
        EXPECT_EQ(View::alpha(viewer_->view()), 0.0);
    }
    // an index outside a list that has entries changes nothing
    viewer_->setDataArray(localEntries(2));
    View::setAlpha(viewer_->view(), 1);
    // 2 is one past the last of two entries and -1 is below the first; neither loads a page nor
    // touches alpha.
    for (int index : {2, 5, -1}) {
        viewer_->showViewAtIndex(index, true);
    }
    EXPECT_EQ(View::alpha(viewer_->view()), 1.0);
    EXPECT_EQ(viewer_->scrollviewList().size(), 0u);
}

TEST_F(FileViewControllerTest, FirstShowingAddsTheHintAndSwipesTakeItThenTheViewerAway) {
    // The hint marker lives in the document folder, and its content is expected to be its own
    // path.
    std::string marker = documentFolder() + "/isShow.data";
    viewer_->addRecord(localEntries(1)[0]);
    // The first addRecord with no marker present adds a hint overlay over a 1024 by 1024 square
    // and writes the marker.
    QWidget* hint = viewer_->hintOverlay();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(View::frame(hint), QRect(0, 0, 1024, 1024));
    EXPECT_EQ(readFile(marker), marker);

    // The first swipe only removes the hint, and does so asynchronously, hence the wait of up to 3
    // seconds; the parent gets no hide callback yet.
    viewer_->handleSwipeFrom();
    EXPECT_TRUE(waitFor([&] { return viewer_->hintOverlay() == nullptr; }, 3));
    EXPECT_TRUE(parent_->valuesOf("playHiddenScrollViewDownload").empty());
    // The second swipe hides the viewer; the wait is for the parent's second recorded call, after
    // the show from addRecord.
    viewer_->handleSwipeFrom();
    EXPECT_TRUE(parent_->waitForCalls(2));
    EXPECT_EQ(parent_->valuesOf("playHiddenScrollViewDownload").size(), 1u);

    // once the marker exists, a new viewer shows no hint
    auto again = FileViewController::initWithParent(parent_);
    again->addRecord(entry("f0.bin"));
    EXPECT_EQ(again->hintOverlay(), nullptr);
}

TEST_F(FileViewControllerTest, PageKindComesFromTheName) {
    struct Case {
        std::string name;
        Kind kind;
    };
    // The kind follows the last extension, regardless of case: Song.MP3 is media, but
    // notes.mp3.txt is a document because only .txt counts.
    const std::vector<Case> cases{
        {"Song.MP3", Kind::Media},          {"clip.mp4", Kind::Media},
        {"notes.mp3.txt", Kind::Document},  {"slides.pptx", Kind::Document},
        {"page.htm", Kind::Document},       {"photo.png", Kind::Image},
        {"photo.jpeg", Kind::Image},        {"archive.zip", Kind::Unsupported},
        {"noextension", Kind::Unsupported},
    };
    for (const Case& c : cases) {
        // Images get real PNG content so the image page can decode them; the other kinds get
        // arbitrary bytes.
        if (c.kind == Kind::Image) {
            putImage(c.name, QSize(40, 30));
        } else {
            put(c.name, "some bytes");
        }
        viewer_->setDataArray(Json::array({entry(c.name)}));
        // removeAllView also empties the list (see ListChangesMovePagesAndClearingEmptiesAll), so
        // the list is set again and each case starts with no loaded pages.
        viewer_->removeAllView();
        viewer_->setDataArray(Json::array({entry(c.name)}));
        viewer_->showViewAtIndex(0, true);
        ViewerPage* page = filePage(0);
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(page->kind(), c.kind) << c.name;
    }
    // open builds a page straight from a path without placing it in the pager; the test owns the
    // result and deletes it below.
    auto* audio = qobject_cast<MediaPage*>(
        viewer_->open(QString::fromStdString(documentFolder() + "/Song.MP3")));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->isAudio());
    delete audio;
}

TEST_F(FileViewControllerTest, FilesAreLookedForInTheDocumentFolderOnly) {
    // localFile looks in the document folder and its history and iphoto subfolders, and accepts a
    // full path or a /Netdisk prefix. It rejects paths outside the folder, relative escapes, the
    // client's chahe.data and missing files.
    put("history/old.bin");
    put("iphoto/photo.bin");
    put("plain.bin");
    // A real file just outside the folder, so its rejection cannot come from the file not
    // existing.
    std::string outside = home_->path() + "/outside.bin";
    writeFile(outside, "not the client's");
    struct Case {
        std::string name;
        std::string found;  // empty: none
    };
    const std::vector<Case> cases{
        {"plain.bin", documentFolder() + "/plain.bin"},
        {"old.bin", documentFolder() + "/history/old.bin"},
        {"photo.bin", documentFolder() + "/iphoto/photo.bin"},
        {documentFolder() + "/plain.bin", documentFolder() + "/plain.bin"},
        {"/Netdisk/plain.bin", documentFolder() + "/plain.bin"},
        {outside, ""},
        {"../outside.bin", ""},
        {"chahe.data", ""},
        {"missing.bin", ""},
    };
    // chahe.data is created before the loop, so its rejection is not merely a missing file.
    put("chahe.data");
    for (const Case& c : cases) {
        auto found = FileViewController::localFile(c.name);
        if (c.found.empty()) {
            EXPECT_FALSE(found) << c.name;
        } else {
            ASSERT_TRUE(found) << c.name;
            // Both sides are canonicalised, so dot segments or symlinked temp folders cannot make
            // the same file compare unequal.
            EXPECT_EQ(std::filesystem::canonical(found->toStdString()),
                      std::filesystem::canonical(c.found))
                << c.name;
        }
    }
}

TEST_F(FileViewControllerTest, ADownloadPageTurnsIntoTheFilesPageWhenTheFileArrives) {
    Json list = localEntries(2);
    // The kOtherFile record at index 1 has no local file, so showing it starts a download and puts
    // a download page in the second slot, at x = currentWidth.
    list.insert(list.begin() + 1, record(kOtherFile));
    viewer_->setDataArray(list);
    viewer_->showViewAtIndex(1, true);
    ASSERT_EQ(viewer_->downloadList().count(kOtherFile), 1u);
    QWidget* downloading = viewer_->pageAt(1);
    ASSERT_NE(downloading, nullptr);
    EXPECT_EQ(qobject_cast<ViewerPage*>(downloading), nullptr);
    EXPECT_EQ(downloading->x(), viewer_->currentWidth());

    // Once the fixture's download completes, a ViewerPage replaces the download page in the same
    // slot. The offset stays on it, the download entry goes, and the bytes reach the complete
    // path.
    ASSERT_TRUE(waitFor([&] { return filePage(1) != nullptr; }));
    ViewerPage* arrived = filePage(1);
    EXPECT_EQ(arrived->kind(), Kind::Unsupported);
    EXPECT_EQ(arrived->x(), viewer_->currentWidth());
    EXPECT_EQ(viewer_->scrollViewDownload()->contentOffset().x(), viewer_->currentWidth());
    EXPECT_EQ(viewer_->downloadList().count(kOtherFile), 0u);
    EXPECT_EQ(readFile(completePath(kOtherFile)), content(kOtherFile));
}

TEST_F(FileViewControllerTest, ASmallImageIsShownAtItsSizeAndFittedAfterTurning) {
    putImage("small.png", QSize(300, 200));
    // In portrait the 300x200 image is smaller than the 768x980 page, so it keeps its size,
    // centred: x = (768 - 300) / 2 = 234, y = (980 - 200) / 2 = 390.
    viewer_->changeScr(1);
    viewer_->addRecord(entry("small.png"));
    auto* page = qobject_cast<ImagePage*>(filePage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->isImageLoaded(); }));
    EXPECT_EQ(View::frame(page->imageView()), QRect(234, 390, 300, 200));
    // After turning to landscape it is fitted to the width: 1024 wide and 1024 * 200 / 300 = 682
    // high (truncated), inside a 1024x724 page.
    viewer_->changeScr(3);
    EXPECT_EQ(page->imageView()->size(), QSize(1024, 682));
    EXPECT_EQ(View::frame(page), QRect(0, 0, 1024, 724));
}

TEST_F(FileViewControllerTest, TurningMovesPagesToTheirPlacesAndTheSameOrientationMovesNone) {
    viewer_->setDataArray(localEntries(3));
    // Pages 2, 0 and 1 end up loaded, with page 2 current; in portrait each must sit at index *
    // 768 and the offset must stay on page 2, at 1536.
    viewer_->showViewAtIndex(2, true);
    viewer_->showViewAtIndex(0, false);  // loads page 1 with it
    viewer_->changeScr(1);
    for (int index : {0, 1, 2}) {
        ASSERT_NE(viewer_->pageAt(index), nullptr) << index;
        EXPECT_EQ(View::frame(viewer_->pageAt(index)), QRect(index * 768, 0, 768, 980));
    }
    EXPECT_EQ(viewer_->scrollViewDownload()->contentOffset().x(), 2 * 768);
    auto* unsupported = qobject_cast<UnsupportedPage*>(viewer_->pageAt(1));
    ASSERT_NE(unsupported, nullptr);
    // The button is centred across the width: (768 - 107) / 2 = 330 after truncation.
    EXPECT_EQ(View::frame(unsupported->openWithButton()), QRect(330, 535, 107, 30));
    // upside down keeps the width, and so every place
    viewer_->changeScr(2);
    // The second call repeats the current orientation and must leave every page where it is.
    viewer_->changeScr(2);
    for (int index : {0, 1, 2}) {
        EXPECT_EQ(viewer_->pageAt(index)->x(), index * 768) << index;
    }
}

TEST_F(FileViewControllerTest, TapsToggleTheTopBarOutsideTheTopAndTheControls) {
    putImage("picture.png", QSize(50, 50));
    put("Song.mp3");
    // One picture page and one audio page; taps toggle the top bar, except near the top and on the
    // audio controls.
    viewer_->setDataArray(Json::array({entry("picture.png"), entry("Song.mp3")}));
    viewer_->showViewAtIndex(0, true);
    QWidget* bar = topBar();
    // The centre of the 1024x724 landscape page area, since 724 / 2 = 362.
    const QPoint middle(512, 362);
    // the first 64 points never start a tap, and the first 44 never toggle
    EXPECT_FALSE(viewer_->gestureRecognizerShouldBegin(QPoint(512, 63)));
    EXPECT_TRUE(viewer_->gestureRecognizerShouldBegin(middle));  // a picture: anywhere
    // A long press at y 43 lies in the first 44 points, so the bar stays shown; endAnimation
    // finishes any fade so alpha can be read at once.
    viewer_->handleLongPress(QPoint(512, 43));
    View::endAnimation(bar);
    EXPECT_EQ(View::alpha(bar), 1.0);
    // A click in the middle hides the bar, and the long press below shows it again.
    QTest::mouseClick(viewer_->pageAt(0), Qt::LeftButton, Qt::NoModifier, middle);
    View::endAnimation(bar);
    EXPECT_EQ(View::alpha(bar), 0.0);
    viewer_->handleLongPress(middle);
    View::endAnimation(bar);
    EXPECT_EQ(View::alpha(bar), 1.0);

    // on an audio page the middle belongs to the play button
    settleOn(1);
    EXPECT_EQ(viewer_->shownName(), "Song.mp3");
    EXPECT_FALSE(viewer_->gestureRecognizerShouldBegin(middle));
    EXPECT_TRUE(viewer_->gestureRecognizerShouldBegin(QPoint(100, 362)));
    auto* audio = qobject_cast<MediaPage*>(viewer_->pageAt(1));
    ASSERT_NE(audio, nullptr);
    // Pressing play leaves the bar shown and creates the player; a finish callback with empty
    // error text then releases it.
    QTest::mouseClick(audio->playButton(), Qt::LeftButton);
    View::endAnimation(bar);
    EXPECT_EQ(View::alpha(bar), 1.0);
    ASSERT_NE(viewer_->videoPlayer(), nullptr);
    viewer_->moviePlayBackDidFinish(QString());
    EXPECT_EQ(viewer_->videoPlayer(), nullptr);
}

TEST_F(FileViewControllerTest, PlaybackFailuresSayWhy) {
    struct Case {
        QString error;
        std::string message;  // empty: none
    };
    // Finish errors map by their text: a cannot-open error and an unsupported-format error each
    // give one message, while an empty error gives none.
    const std::vector<Case> cases{
        {"Cannot Open: no such file", FileViewController::kCannotOpen},
        {"This movie format is not supported", FileViewController::kFormatRejected},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto presenter = RecordingPresenter::install();
        viewer_->moviePlayBackDidFinish(c.error);
        QtPresenter::install();
        if (c.message.empty()) {
            EXPECT_TRUE(presenter->messages.empty());
        } else {
            ASSERT_EQ(presenter->messages.size(), 1u);
            EXPECT_EQ(presenter->messages[0], c.message);
        }
    }
}

TEST_F(FileViewControllerTest, SettlingOnManyPagesKeepsTwentyAndTheDownloadPages) {
    // Settling on all 25 pages in turn loads each one; at most 20 pages stay loaded, the earliest
    // file pages go first, and download pages are kept.
    Json list = localEntries(25);
    // a download page that starts paused (its partial file is there), so it stays one
    put(std::string(kFile) + ".download", "part");
    // Index 3 becomes the download record, so it loads early and would be among the first dropped
    // if it were a file page.
    list[3] = record(kFile);
    viewer_->setDataArray(list);
    for (int index = 0; index < 25; ++index) {
        settleOn(index);
    }
    const auto& pages = viewer_->scrollviewList().pages();
    EXPECT_EQ(pages.size(), 20u);
    bool downloadKept = false;
    for (const auto& page : pages) {
        downloadKept = downloadKept || page.isDownload();
    }
    EXPECT_TRUE(downloadKept);
    // the earliest file pages went
    EXPECT_EQ(viewer_->pageAt(0), nullptr);
    EXPECT_NE(viewer_->pageAt(24), nullptr);
    // Page 3 outlasts later file pages such as page 0 because it is the download page.
    EXPECT_NE(viewer_->pageAt(3), nullptr);
}

TEST_F(FileViewControllerTest, ArrowsTurnThePagesWithinTheListAndEscClosesTheViewer) {
    viewer_->setDataArray(localEntries(3));
    viewer_->showViewAtIndex(0, true);
    View::setAlpha(viewer_->view(), 1);
    // Key clicks reach the viewer only once the window is active.
    screen_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get()));
    PageControl* dots = viewer_->pageControlDownload();
    ASSERT_EQ(dots->numberOfPages(), 3);
    const struct {
        Qt::Key key;
        int page;
    } presses[] = {{Qt::Key_Left, 0},
                   {Qt::Key_Right, 1},
                   {Qt::Key_Right, 2},
                   {Qt::Key_Right, 2},
                   {Qt::Key_Left, 1}};
    // Left on page 0 and Right on the last page stay put, so the dots read 0, 1, 2, 2, 1.
    for (const auto& press : presses) {
        QTest::keyClick(screen_.get(), press.key);
        EXPECT_EQ(dots->currentPage(), press.page) << press.key;
    }
    const std::size_t before = parent_->valuesOf("playHiddenScrollViewDownload").size();
    QTest::keyClick(screen_.get(), Qt::Key_Escape);
    // The predicate is never true, so the loop simply runs for 0.1 seconds to let Escape's hide
    // callback reach the parent.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(parent_->valuesOf("playHiddenScrollViewDownload").size(), before + 1);
}

TEST_F(FileViewControllerTest, PlusMinusAndZeroZoomThePictureShownAndFitItAgain) {
    putImage("large.png", QSize(2000, 1500));
    viewer_->setDataArray(Json::array({entry("large.png")}));
    viewer_->showViewAtIndex(0, true);
    View::setAlpha(viewer_->view(), 1);
    auto* page = qobject_cast<ImagePage*>(filePage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->isImageLoaded(); }));
    screen_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_.get()));
    ZoomScrollView* zoom = page->zoomView();
    // fitted is the scale once the image has loaded. Plus and Equal each zoom in, the second past
    // 1.5 times fitted; Minus drops below 90 percent of that, and 0 restores fitted within 1e-6.
    const double fitted = zoom->zoomScale();
    QTest::keyClick(screen_.get(), Qt::Key_Plus);
    ASSERT_TRUE(waitFor([&] { return zoom->zoomScale() > fitted * 1.2; }));
    QTest::keyClick(screen_.get(), Qt::Key_Equal);
    ASSERT_TRUE(waitFor([&] { return zoom->zoomScale() > fitted * 1.5; }));
    const double twice = zoom->zoomScale();
    QTest::keyClick(screen_.get(), Qt::Key_Minus);
    ASSERT_TRUE(waitFor([&] { return zoom->zoomScale() < twice * 0.9; }));
    QTest::keyClick(screen_.get(), Qt::Key_0);
    ASSERT_TRUE(waitFor([&] { return std::abs(zoom->zoomScale() - fitted) < 1e-6; }));
}

TEST_F(FileViewControllerTest, ListChangesMovePagesAndClearingEmptiesAll) {
    viewer_->setDataArray(localEntries(4));
    // Pages 0, 2 and 3 are loaded and slot 1 is left empty, so the moves below cover both filled
    // and empty slots.
    for (int index : {0, 2, 3}) {
        viewer_->showViewAtIndex(index, false);
    }
    const int w = viewer_->currentWidth();
    // the entry at 2 goes to the head: 0 and 1 move right, 2 leaves, 3 stays
    QWidget* first = viewer_->pageAt(0);
    QWidget* third = viewer_->pageAt(2);
    QWidget* fourth = viewer_->pageAt(3);
    // Pages before index 2 move one slot right, the page at 2 leaves its parent, and later pages
    // keep their places.
    viewer_->reloadToIndex(2);
    EXPECT_EQ(first->x(), w);
    EXPECT_EQ(third->parentWidget(), nullptr);
    EXPECT_EQ(fourth->x(), 3 * w);
    // closing the gap at 1: the page there leaves, those beyond move left
    viewer_->reloadFromIndex(1);
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(fourth->x(), 2 * w);
    // more positions than loaded pages: nothing
    viewer_->reloadToIndex(10);
    EXPECT_EQ(fourth->x(), 2 * w);

    // removeAllView clears the list, the loaded pages, the downloads and the dot count together.
    viewer_->removeAllView();
    EXPECT_EQ(viewer_->dataArray()->size(), 0u);
    EXPECT_EQ(viewer_->scrollviewList().size(), 0u);
    EXPECT_TRUE(viewer_->downloadList().empty());
    EXPECT_EQ(viewer_->pageControlDownload()->numberOfPages(), 0);
}

TEST_F(FileViewControllerTest, OpenWithANameNoApplicationTakesShowsThePopover) {
    TempFolder data("kelvo-xdg");
    // Every XDG location points at an empty temp folder, so the open-with menu finds no
    // application and shows its empty text; the variables are unset at the end so later tests
    // don't inherit them.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(data.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(data.path()));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(data.path()));
    // .zzq has no known type, so the page is unsupported and shows the name and a message on
    // separate lines.
    put("thing.zzq", "unknown");
    viewer_->addRecord(entry("thing.zzq"));
    auto* page = qobject_cast<UnsupportedPage*>(filePage(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->message()->text(), "thing.zzq\n文件格式不支持,请选择其它打开方式");
    // Clicking the page's open-with button builds the menu and shows its popover.
    QTest::mouseClick(page->openWithButton(), Qt::LeftButton);
    OpenWithMenu* menu = viewer_->documentInteractionController();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->popover(), nullptr);
    EXPECT_TRUE(menu->popover()->isPopoverVisible());
    auto* text = qobject_cast<QLabel*>(View::viewWithTag(menu->content(), OpenWithMenu::kTextTag));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "没有可供打开的应用程序");
    menu->dismiss(false);
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        qunsetenv(name);
    }
}

// A service file named as one of the client's own files never opens that file elsewhere.
TEST_F(FileViewControllerTest, OpenWithNeverHandsOutTheClientsOwnFiles) {
    // For each of the client's own files the menu still appears, but its file stays empty; the
    // viewer is cleared before the next name.
    for (const char* name : {"chahe.data", "backFileList.data", "a.txt.fileinfo"}) {
        SCOPED_TRACE(name);
        put(name, "the client's own");
        viewer_->addRecord(entry(name));
        // openWith is reached through the string call interface with an empty Value, the same way
        // the file loop above uses it.
        viewer_->call("openWith", Value());
        OpenWithMenu* menu = viewer_->documentInteractionController();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->file().isEmpty()) << menu->file().toStdString();
        menu->dismiss(false);
        viewer_->removeAllView();
    }
    // an ordinary file of the folder is handed out
    put("report.txt", "a report");
    viewer_->addRecord(entry("report.txt"));
    viewer_->call("openWith", Value());
    ASSERT_NE(viewer_->documentInteractionController(), nullptr);
    EXPECT_TRUE(viewer_->documentInteractionController()->file().endsWith("/report.txt"));
    viewer_->documentInteractionController()->dismiss(false);
}

TEST_F(FileViewControllerTest, CallbacksWithArgumentsOfTheWrongShapeChangeNothing) {
    viewer_->setDataArray(localEntries(2));
    const int before = viewer_->current();
    // Each handler gets an argument of the wrong shape: a string or an array for the orientation,
    // a string index, a missing name, a string for reloadFromIndex and null for reloadToIndex.
    const std::vector<std::pair<std::string, Value>> calls{
        {"changeScr:", Value("portrait")},
        {"changeScr:", Value(Json::array())},
        {"showViewAtIndex:isShow:", Value(Json{{"index", "0"}, {"isShow", true}})},
        {"openWithIndex:name:", Value(Json{{"index", 0}})},
        {"reloadFromIndex:", Value(Json("1"))},
        {"reloadToIndex:", Value(Json(nullptr))},
    };
    for (const auto& [handler, argument] : calls) {
        EXPECT_TRUE(viewer_->call(handler, argument)) << handler;
    }
    // call returns true for each of them, yet the current index and loaded pages stay unchanged.
    EXPECT_EQ(viewer_->current(), before);
    EXPECT_EQ(viewer_->scrollviewList().size(), 0u);
    // a number stands for the flag
    EXPECT_TRUE(viewer_->call("showViewAtIndex:isShow:", Value(Json{{"index", 1}, {"isShow", 1}})));
    EXPECT_EQ(viewer_->shownName(), "f1.bin");
}

}  // namespace

}  // namespace kelvo::test
