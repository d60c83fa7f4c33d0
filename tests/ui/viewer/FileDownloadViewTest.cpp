/*
 * Tests FileDownloadView, the page shown while a viewer's file downloads, together with its layout
 * and text helpers. The layout and text tests need no fixture. The rest use ViewerDownloadFixture,
 * whose setFaults takes dropAfter or latencyMs settings and whose resetFaults clears them. Each
 * page is made with the fixture's viewer target, a shared entries list and an index. The tests
 * then read the page's progress HUD label and mode, the pause button's image, FileDownloadPool,
 * and the calls the viewer records, such as openWithIndex:name:.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTest>
#include <QWidget>

#include "files/FileInfo.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/View.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/FileDownloadViewLayout.h"
#include "ui/viewer/ViewerDownloadFixture.h"

namespace kelvo::test {

namespace {

using Mode = ProgressHud::Mode;

// Formats a share with two decimals and a spaced percent sign, the same way the page's label shows
// progress: percent(1, 4) gives "25.00 %".
std::string percent(std::size_t part, std::size_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", 100.0 * part / whole);
    return text;
}

// Clicks the centre of the tagged button. The ASSERT only returns from this helper.
void tapButton(const std::shared_ptr<FileDownloadView>& page, int tag) {
    QWidget* button = View::viewWithTag(page->view(), tag);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

std::string label(const std::shared_ptr<FileDownloadView>& page) {
    return page->hud()->labelText().toStdString();
}

// The pause button's current image name, which the tests see switch between the pause and start
// images as the page runs or pauses.
std::string picture(const std::shared_ptr<FileDownloadView>& page) {
    return FileDownloadViewLayout::button(page->view(), FileDownloadViewLayout::kPauseButton)
        ->currentImageName()
        .toStdString();
}

// Entries carry only a name and an empty url, which is enough for the page to find an entry by
// name.
Json list(const std::vector<std::string>& names) {
    Json entries = Json::array();
    for (const auto& name : names) {
        entries.push_back(Json{{"name", name}, {"url", ""}});
    }
    return entries;
}

}  // namespace

// Codes 3 and 4 count as landscape and codes 1 and 2 as portrait. The page is built once with code
// 3, then apply moves each element for every code in turn.
TEST(FileDownloadViewLayoutTest, TableInEveryOrientation) {
    struct Case {
        int tag;
        QRect landscape;
        QRect portrait;
    };
    const int h = FileDownloadViewLayout::kOverlayHeight;
    const std::vector<Case> cases = {
        {FileDownloadViewLayout::kBar, {0, 0, 1024, 44}, {0, 0, 768, 44}},
        {FileDownloadViewLayout::kPauseButton, {870, 10, 34, 34}, {614, 10, 34, 34}},
        {FileDownloadViewLayout::kCloseButton, {940, 10, 34, 34}, {684, 10, 34, 34}},
        {FileDownloadViewLayout::kOverlay, {352, 365, 320, h}, {224, 512, 320, h}},
    };
    QWidget page;
    FileDownloadViewLayout::build(&page, 3);
    for (int orientation : {3, 1, 4, 2}) {
        bool landscape = orientation >= 3;
        FileDownloadViewLayout::apply(&page, orientation);
        for (const auto& c : cases) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + " tag " +
                         std::to_string(c.tag));
            QRect expected = landscape ? c.landscape : c.portrait;
            EXPECT_EQ(FileDownloadViewLayout::frame(c.tag, landscape), expected);
            QWidget* element = View::viewWithTag(&page, c.tag);
            ASSERT_NE(element, nullptr);
            // mapTo gives the position relative to the page, so an element nested inside the bar
            // is still compared in page coordinates.
            EXPECT_EQ(element->mapTo(&page, QPoint(0, 0)), expected.topLeft());
            EXPECT_EQ(element->size(), expected.size());
        }
        // the buttons lie in the bar, apart; the overlay's box is centred at x 512 or 384
        QRect bar = FileDownloadViewLayout::frame(FileDownloadViewLayout::kBar, landscape);
        QRect pause =
            FileDownloadViewLayout::frame(FileDownloadViewLayout::kPauseButton, landscape);
        QRect close =
            FileDownloadViewLayout::frame(FileDownloadViewLayout::kCloseButton, landscape);
        EXPECT_TRUE(bar.contains(pause) && bar.contains(close));
        EXPECT_FALSE(pause.intersects(close));
        QRect overlay = FileDownloadViewLayout::frame(FileDownloadViewLayout::kOverlay, landscape);
        EXPECT_FALSE(overlay.intersects(bar));
        // The overlay is 320 wide: 352 + 160 gives 512 in landscape, and 224 + 160 gives 384 in
        // portrait.
        EXPECT_EQ(overlay.x() + overlay.width() / 2, landscape ? 512 : 384);
    }
    EXPECT_EQ(FileDownloadViewLayout::button(&page, FileDownloadViewLayout::kPauseButton)
                  ->imageName(Button::State::Normal),
              "暂停按钮");
    EXPECT_EQ(FileDownloadViewLayout::button(&page, FileDownloadViewLayout::kCloseButton)
                  ->imageName(Button::State::Normal),
              "关闭按钮");
}

// A name up to limit characters stays as it is; a longer one keeps its first cut characters
// followed by "...". Thirty a's stay, thirty-one become thirty plus "...". Sixty-one x's with
// limit 60 and cut 20 become twenty x's plus "...". Chinese characters count one each, like ASCII
// ones. Percentages round to two places, so 0.99999 shows as 100.00.
TEST(FileDownloadViewTextTest, DetailsNamesAndPercentages) {
    struct Case {
        QString name;
        std::size_t limit;
        std::size_t cut;
        QString shown;
    };
    const QString thirty = QString(30, 'a');
    const QString chinese31 = QString("文").repeated(31);
    const std::vector<Case> names = {
        {thirty, 30, 30, thirty},
        {thirty + "b", 30, 30, thirty + "..."},
        {chinese31, 30, 30, QString("文").repeated(30) + "..."},
        {QString(60, 'x'), 60, 20, QString(60, 'x')},
        {QString(61, 'x'), 60, 20, QString(20, 'x') + "..."},
        {"", 30, 30, ""},
    };
    for (const auto& c : names) {
        EXPECT_EQ(FileDownloadView::shortName(c.name, c.limit, c.cut), c.shown) << c.name.size();
    }
    const std::vector<std::pair<double, QString>> percentages = {
        {0.0, "0.00 %"}, {0.1234, "12.34 %"}, {0.99999, "100.00 %"}, {1.0, "100.00 %"}};
    for (const auto& [progress, text] : percentages) {
        EXPECT_EQ(FileDownloadView::percentText(progress), text) << progress;
    }
}

class FileDownloadViewTest : public ViewerDownloadFixture {
  protected:
    std::shared_ptr<FileDownloadView> makePage(const Json& entry, int index = 0,
                                               int orientation = 3) {
        // The page shares entries_ with the test, so changes to the list made afterwards are seen
        // by the page.
        auto page = FileDownloadView::create(entry, viewer_, entries_, index, orientation);
        page->view()->show();
        return page;
    }

    // The first bytes of the file, as an earlier attempt left them.
    void leavePartial(const std::string& name, std::size_t size) {
        // Writes the first size bytes of the content the server gives for that name to the partial
        // path.
        writeFile(partialPath(name), content(name).substr(0, size));
    }

    // Waits until at least calls openWithIndex:name: calls are recorded.
    bool handedOver(std::size_t calls = 1) {
        return waitFor([&] { return viewer_->valuesOf("openWithIndex:name:").size() >= calls; });
    }

    std::shared_ptr<Json> entries_ = std::make_shared<Json>(list({kFile}));
};

// A new page starts busy, with the connecting text, the file name as details and a download in the
// pool. Once the whole file is saved it is handed over at index 0, and the page stops ticking and
// leaves its parent.
TEST_F(FileDownloadViewTest, StartsConnectingAndHandsOverTheCompleteFile) {
    Json entry = record(kFile);
    ASSERT_TRUE(entry.is_object());
    auto page = makePage(entry);
    EXPECT_EQ(label(page), FileDownloadView::kConnecting);
    EXPECT_EQ(page->hud()->detailsLabelText().toStdString(), kFile);
    EXPECT_EQ(page->hud()->mode(), Mode::Busy);
    EXPECT_TRUE(FileDownloadPool::pool()->containsFile(kFile));
    EXPECT_EQ(picture(page), "暂停按钮");
    EXPECT_TRUE(page->isTicking());

    ASSERT_TRUE(handedOver());
    EXPECT_EQ(viewer_->valuesOf("openWithIndex:name:").front().json(),
              (Json{{"index", 0}, {"name", kFile}}));
    EXPECT_EQ(readFile(completePath(kFile)), content(kFile));
    EXPECT_EQ(label(page), FileDownloadView::kFinished);
    EXPECT_FALSE(page->isTicking());
    EXPECT_EQ(page->view()->parentWidget(), nullptr);
}

// A partial file with no download running starts paused and does not enter the pool. The label
// becomes the partial file's share, percent(400000, kFileSize), on the first tick. Tapping pause
// then resumes the download.
TEST_F(FileDownloadViewTest, PartialFileWithoutDownloadStartsPausedAndResumes) {
    const std::size_t left = 400000;
    leavePartial(kFile, left);
    auto page = makePage(record(kFile));
    EXPECT_TRUE(page->isPaused());
    EXPECT_EQ(label(page), FileDownloadView::kUnknownProgress);
    EXPECT_EQ(page->hud()->mode(), Mode::Determinate);
    EXPECT_EQ(picture(page), "开始按钮");
    EXPECT_FALSE(FileDownloadPool::pool()->containsFile(kFile));

    ASSERT_TRUE(waitFor([&] { return label(page) == percent(left, kFileSize); }));
    tapButton(page, FileDownloadViewLayout::kPauseButton);
    EXPECT_FALSE(page->isPaused());
    EXPECT_EQ(page->hud()->mode(), Mode::Busy);
    EXPECT_EQ(picture(page), "暂停按钮");
    EXPECT_TRUE(FileDownloadPool::pool()->containsFile(kFile));

    ASSERT_TRUE(handedOver());
    EXPECT_EQ(readFile(completePath(kFile)), content(kFile));
}

TEST_F(FileDownloadViewTest, PauseStopsTheDownloadAndResumeCompletesIt) {
    const std::size_t dropped = 500000;
    ASSERT_TRUE(setFaults(R"({"dropAfter": 500000})"));
    auto page = makePage(record(kFile));
    // The transfer stops at 500000 bytes, and the label settles on that share.
    ASSERT_TRUE(waitFor([&] { return label(page) == percent(dropped, kFileSize); }));
    EXPECT_EQ(page->hud()->detailsLabelText().toStdString(), kFile);

    // Pausing removes the download from the pool and stops ticking, and the label keeps the last
    // share.
    tapButton(page, FileDownloadViewLayout::kPauseButton);
    EXPECT_TRUE(page->isPaused());
    EXPECT_EQ(page->hud()->mode(), Mode::Determinate);
    EXPECT_EQ(picture(page), "开始按钮");
    EXPECT_FALSE(page->isTicking());
    EXPECT_FALSE(FileDownloadPool::pool()->containsFile(kFile));
    EXPECT_EQ(label(page), percent(dropped, kFileSize));

    // The fault is cleared before resuming, so the second run can reach the end.
    ASSERT_TRUE(resetFaults());
    tapButton(page, FileDownloadViewLayout::kPauseButton);
    EXPECT_FALSE(page->isPaused());
    EXPECT_TRUE(page->isTicking());
    ASSERT_TRUE(handedOver());
    EXPECT_EQ(readFile(completePath(kFile)), content(kFile));
}

// With no pause tapped, the page turns itself to paused after the stall, within 30 seconds. The
// partial file holds exactly the 300000 bytes received, and the viewer is told nothing.
TEST_F(FileDownloadViewTest, DroppedConnectionPausesThePageOnceItStalls) {
    const std::size_t dropped = 300000;
    ASSERT_TRUE(setFaults(R"({"dropAfter": 300000})"));
    auto page = makePage(record(kFile));
    ASSERT_TRUE(waitFor([&] { return page->isPaused(); }, 30));
    EXPECT_EQ(label(page), percent(dropped, kFileSize));
    EXPECT_EQ(page->hud()->mode(), Mode::Determinate);
    EXPECT_EQ(picture(page), "开始按钮");
    EXPECT_FALSE(page->isTicking());
    EXPECT_FALSE(FileDownloadPool::pool()->containsFile(kFile));
    EXPECT_EQ(std::filesystem::file_size(partialPath(kFile)), dropped);
    EXPECT_TRUE(viewer_->calls.empty());
}

// The entry stands at index 1 of three. The question is declined first and confirmed second;
// declining must leave the partial file, the list, the viewer and the ticking untouched.
TEST_F(FileDownloadViewTest, CancelAsksThenRemovesTheFilesAndTheEntry) {
    leavePartial(kFile, 1000);
    // An info file beside the partial one, which a confirmed cancel must also delete.
    writeFile(infoPath(kFile), "1#.#url#.#/Netdisk/medium.bin");
    *entries_ = list({"a.txt", kFile, "b.txt"});
    auto page = makePage(record(kFile), 1);
    std::shared_ptr<FileDownloadView> keep = page;
    QWidget holder;  // the viewer's pager, for the page to leave
    holder.resize(1024, 748);
    page->view()->setParent(&holder);
    page->view()->show();
    holder.show();

    for (bool confirm : {false, true}) {
        tapButton(page, FileDownloadViewLayout::kCloseButton);
        AlertView* question = AlertView::top();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->title().toStdString(), FileDownloadView::kCancelQuestion);
        EXPECT_EQ(question->buttonTitles(), (std::vector<QString>{"取消", "确定"}));
        question->tapButton(confirm ? 1 : 0);
        drainRunLoop(0.1);
        if (!confirm) {
            EXPECT_TRUE(std::filesystem::exists(partialPath(kFile)));
            EXPECT_EQ(*entries_, list({"a.txt", kFile, "b.txt"}));
            EXPECT_TRUE(viewer_->calls.empty());
            EXPECT_TRUE(page->isTicking());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(partialPath(kFile)));
    EXPECT_FALSE(std::filesystem::exists(infoPath(kFile)));
    EXPECT_EQ(label(page), FileDownloadView::kCancelled);
    EXPECT_EQ(page->hud()->progress(), 0);
    EXPECT_FALSE(page->isTicking());
    // Only kFile leaves the list. The viewer is then asked to show index 1 and to reload from
    // index 2, in that order.
    EXPECT_EQ(*entries_, list({"a.txt", "b.txt"}));
    ASSERT_TRUE(viewer_->waitForCalls(2, 5));
    EXPECT_EQ(viewer_->calls[0].handler, "showViewAtIndex:isShow:");
    EXPECT_EQ(viewer_->calls[0].value.json(), (Json{{"index", 1}, {"isShow", true}}));
    EXPECT_EQ(viewer_->calls[1].handler, "reloadFromIndex:");
    EXPECT_EQ(viewer_->calls[1].value.json(), Json(2));
    EXPECT_EQ(page->view()->parentWidget(), nullptr);

    // the buttons have lost their actions
    page->view()->show();
    tapButton(page, FileDownloadViewLayout::kPauseButton);
    tapButton(page, FileDownloadViewLayout::kCloseButton);
    EXPECT_FALSE(FileDownloadPool::pool()->containsFile(kFile));
    EXPECT_EQ(AlertView::top(), nullptr);
}

// The page is made at index 1, then the list changes before the handover. The index sent is where
// the name stands at the end: 2 after an insert in front, 0 after a move to the front. When the
// name is gone, the expected value is 1, the index the page was made with.
TEST_F(FileDownloadViewTest, HandOverNamesThePositionTheEntryStandsAtNow) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
        int expected;
    };
    const std::vector<Case> cases = {
        {"unchanged", {"a", kOtherFile, "b"}, {"a", kOtherFile, "b"}, 1},
        {"a file opened meanwhile", {"a", kOtherFile, "b"}, {"new", "a", kOtherFile, "b"}, 2},
        {"moved to the front", {"a", kOtherFile, "b"}, {kOtherFile, "a", "b"}, 0},
        {"no longer listed", {"a", kOtherFile, "b"}, {"a", "b"}, 1},
    };
    Json entry = record(kOtherFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The complete file is removed and the recorded calls cleared, so each case downloads and
        // hands over afresh.
        std::filesystem::remove(completePath(kOtherFile));
        viewer_->calls.clear();
        *entries_ = list(c.before);
        auto page = makePage(entry, 1);
        *entries_ = list(c.after);  // the viewer reorders its list while the file downloads
        ASSERT_TRUE(handedOver());
        EXPECT_EQ(viewer_->valuesOf("openWithIndex:name:").front().json(),
                  (Json{{"index", c.expected}, {"name", kOtherFile}}));
    }
}

// A missing size, a size of 0 and an empty size give no total to divide by. The page spins in busy
// mode with the unknown-progress text instead of showing a share.
TEST_F(FileDownloadViewTest, RecordWithoutSizeSpinsInsteadOfDividing) {
    const std::vector<std::pair<const char*, Json>> cases = {
        {"no size", Json()}, {"size 0", Json(0)}, {"empty size", Json("")}};
    for (const auto& [what, size] : cases) {
        SCOPED_TRACE(what);
        // The 1000-byte partial file is written again for every case.
        writeFile(partialPath("nosize.bin"), std::string(1000, 'x'));
        Json entry{{"name", "nosize.bin"}, {"url", "http://127.0.0.1:1/x"}};
        if (!size.is_null()) {
            entry["size"] = size;
        }
        auto page = makePage(entry);
        ASSERT_TRUE(waitFor([&] { return page->hud()->mode() == Mode::Busy; }, 5));
        EXPECT_EQ(label(page), FileDownloadView::kUnknownProgress);
        EXPECT_EQ(page->hud()->detailsLabelText().toStdString(), "nosize.bin");
        page->stop();  // a pause keeps it spinning, without a quotient
        EXPECT_TRUE(page->isPaused());
        EXPECT_EQ(page->hud()->mode(), Mode::Busy);
        EXPECT_EQ(label(page), FileDownloadView::kUnknownProgress);
    }
}

TEST_F(FileDownloadViewTest, NameWithoutAPlaceInTheFolderIsNotWatched) {
    // For each of these names the page does not tick, no .download file appears beside the name,
    // the viewer is told nothing, and the document folder itself is still there afterwards.
    for (const char* name : {"chahe.data", "..", "x.download"}) {
        SCOPED_TRACE(name);
        Json entry{{"name", name}, {"size", 10}, {"url", "http://127.0.0.1:1/x"}};
        auto page = makePage(entry);
        EXPECT_FALSE(page->isTicking());
        drainRunLoop(0.2);
        EXPECT_FALSE(std::filesystem::exists(documentFolder() + "/" + name + ".download"));
        EXPECT_TRUE(viewer_->calls.empty());
    }
    EXPECT_TRUE(std::filesystem::exists(documentFolder()));
}

TEST_F(FileDownloadViewTest, WatchesADownloadThePoolAlreadyRuns) {
    const std::size_t dropped = 500000;
    ASSERT_TRUE(setFaults(R"({"dropAfter": 500000})"));
    // A download started outside any page, with its own target and a fault that stops it at 500000
    // bytes.
    auto other = std::make_shared<RecordingTarget>(std::vector<std::string>{"done:"});
    auto download = FileDownloadPool::pool()->get();
    download->setTarget(other);
    download->fileDownload(FileInfo::fromDictNeedRease(record(kFile)), "done");
    // Waiting for the failure means the transfer has stopped at the dropped count before the page
    // is made.
    ASSERT_TRUE(waitFor([&] { return download->lastFailure().has_value(); }));

    auto page = makePage(record(kFile));
    // The page leaves the download's target as it was, and on its first tick shows the share
    // already received. The pool still holds exactly one download for kFile.
    EXPECT_EQ(label(page), "");  // nothing to say until the first tick
    EXPECT_EQ(page->hud()->detailsLabelText().toStdString(), kFile);
    EXPECT_EQ(download->target(), other);
    ASSERT_TRUE(waitFor([&] { return label(page) == percent(dropped, kFileSize); }));
    std::size_t holding = 0;
    for (const auto& each : FileDownloadPool::pool()->pools()) {
        holding += each->fileList() && each->fileList()->name() == kFile ? 1 : 0;
    }
    EXPECT_EQ(holding, 1u);
}

TEST_F(FileDownloadViewTest, RotationPlacesThePartsForTheNewOrientation) {
    leavePartial(kFile, 1000);
    auto page = makePage(record(kFile), 0, 3);
    // Landscape views are 1024×748 and portrait views 768×1004. Every tag from begin to end must
    // sit at its layout frame after each setCurrent.
    for (int orientation : {1, 4, 2, 3}) {
        bool landscape = orientation >= 3;
        page->setCurrent(orientation);
        EXPECT_EQ(page->current(), orientation);
        EXPECT_EQ(page->view()->size(), landscape ? QSize(1024, 748) : QSize(768, 1004));
        for (const int* tag = FileDownloadViewLayout::begin(); tag != FileDownloadViewLayout::end();
             ++tag) {
            QWidget* element = View::viewWithTag(page->view(), *tag);
            EXPECT_EQ(QRect(element->mapTo(page->view(), QPoint(0, 0)), element->size()),
                      FileDownloadViewLayout::frame(*tag, landscape))
                << "orientation " << orientation << " tag " << *tag;
        }
    }
}

TEST_F(FileDownloadViewTest, PageWhoseViewWentStopsTicking) {
    leavePartial(kFile, 1000);
    auto page = makePage(record(kFile));
    ASSERT_TRUE(page->isTicking());
    // The view is deleted behind the page's back. Within five seconds the page must stop ticking
    // and report its view as not loaded.
    delete page->view();  // the pager that held it was taken down
    ASSERT_TRUE(waitFor([&] { return !page->isTicking(); }, 5));
    EXPECT_FALSE(page->isViewLoaded());
}

TEST_F(FileDownloadViewTest, ScreenshotsPausedAndRunningInBothOrientations) {
    // Each orientation starts from the same 1200000-byte partial file, with no complete copy and
    // no faults.
    const std::size_t left = 1200000;
    Json entry = record(kFile);
    for (int orientation : {3, 1}) {
        std::string suffix = orientation == 3 ? "landscape" : "portrait";
        SCOPED_TRACE(suffix);
        std::filesystem::remove(completePath(kFile));
        leavePartial(kFile, left);
        ASSERT_TRUE(resetFaults());
        auto page = makePage(entry, 0, orientation);
        EXPECT_EQ(page->view()->size(), orientation == 3 ? QSize(1024, 748) : QSize(768, 1004));
        ASSERT_TRUE(waitFor([&] { return label(page) == percent(left, kFileSize); }));
        screenshot(page->view(), "download-page-paused-" + suffix);

        // The answer is delayed by 2.5 seconds, so after one tick of 1.2 seconds the page is busy
        // while its label still shows the partial share. stop at the end leaves nothing running
        // for the next orientation.
        ASSERT_TRUE(setFaults(R"({"latencyMs": 2500})"));
        tapButton(page, FileDownloadViewLayout::kPauseButton);
        EXPECT_EQ(page->hud()->mode(), Mode::Busy);
        drainRunLoop(1.2);  // one tick while the answer is held back
        EXPECT_EQ(label(page), percent(left, kFileSize));
        screenshot(page->view(), "download-page-running-" + suffix);
        ASSERT_TRUE(resetFaults());
        page->stop();
    }
}

}  // namespace kelvo::test
