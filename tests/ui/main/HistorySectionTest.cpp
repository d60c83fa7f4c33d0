/*
 * Tests the main screen's history section, which shows downloaded entries of the document folder
 * as a grid of tiles with an edit mode for deleting them. SetUp opens the main screen in landscape
 * and fills the folder with one partial download, four large previews and two complete files. Each
 * test calls showHistory first, then finds a cell, its tile button or its delete button by entry
 * name through the helpers. Deletes and clears are confirmed through answer, and their effect is
 * checked by comparing the folder tree with an expected set. TearDown resets the download pool
 * before the base teardown, so downloads made by downloading() do not carry into the next test.
 */
#include "ui/main/HistorySection.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/LocalStore.h"
#include "files/ViewerListFile.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/MainScreenFixture.h"
#include "ui/TestFiles.h"
#include "ui/Touches.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/RotatedButton.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/Wobble.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/HistoryTile.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/viewer/FileViewController.h"
#include "ui/viewer/SmallFileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

// An album entry name with a query part; its tile shows it as 42.JPG, built from the id and ext
// values, as TilesShowTheirPreviewsAndNames checks.
const std::string kAlbumName = "asset.JPG?id=42&ext=JPG";

// The signed-in demo user's history section over a document folder holding: the partial
// file of x.doc with its information file, the large previews of the pictures y.jpg
// (200 x 150) and the album photo 42.JPG (150 x 200), of the movie clip.mp4 and of
// broken.png (which is no picture), the complete files y.jpg and keep.txt.
class HistorySectionTest : public MainScreenFixture {
  protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        // Orientation 3 is landscape: the grid test treats every orientation above 2 as landscape.
        openMainScreen(3);
        folder_ = IZENTCommon::documentFolder();
        ASSERT_TRUE(Paths::ensureFolder(folder_));
        writeFile(path("x.doc.download"), std::string(300, 'x'));
        // The information file records a size of 1000 against the 300 bytes written, so x.doc
        // stays partial and gets a small file view instead of a name strip.
        writeFile(
            path("x.doc.fileinfo"),
            LocalStore::fileInfoText(Json(1000), "http://127.0.0.1:9/x", "/Netdisk/", "x.doc"));
        // The 265x200 prefix names a large preview. The picture inside is only 200 x 150, so the
        // tile centres it and places its strip and delete button from the picture's own frame.
        writeFile(path("265x200y.jpg"), encoded(halves(200, 150), "JPG").toStdString());
        writeFile(path("265x200" + kAlbumName), encoded(halves(150, 200), "PNG").toStdString());
        // The movie's preview fills the whole 265 x 200 tile, and the broken one below decodes to
        // nothing; both get the plain strip.
        writeFile(path("265x200clip.mp4"), encoded(halves(265, 200), "PNG").toStdString());
        writeFile(path("265x200broken.png"), "this is not a picture");
        writeFile(path("y.jpg"), encoded(halves(800, 600), "JPG").toStdString());
        // keep.txt has no preview and gets no tile, so the grid shows five entries: x.doc and the
        // four previews. The delete and clear tests check that it survives.
        writeFile(path("keep.txt"), "kept");
    }
    void TearDown() override {
        // Downloads taken from the pool by downloading() would otherwise stay in it for the next
        // test.
        FileDownloadPool::resetForTesting();
        MainScreenFixture::TearDown();
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    HistorySection& section() { return *screen_->historySection(); }
    // Chooses the section and waits for its grid.
    void showHistory(std::size_t cells = 5) {
        waitOutTheGuard();
        tap(105);
        ASSERT_TRUE(waitFor([&] { return section().cells().size() == cells; }))
            << section().cells().size();
    }
    // Matches on the entry name stored in each cell's record and returns null once no cell has
    // that name, which the delete tests use to see a cell gone.
    QWidget* cell(const std::string& name) {
        for (QWidget* cell : section().cells()) {
            if (HistoryTile::entryName(View::record(cell)) == name) {
                return cell;
            }
        }
        return nullptr;
    }
    Button* tile(const std::string& name) {
        QWidget* found = cell(name);
        // Only a direct child is taken, so a button nested deeper in the tile, such as one in a
        // small file view, is never returned.
        return found ? found->findChild<Button*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    RotatedButton* remove(const std::string& name) {
        QWidget* found = cell(name);
        return found ? found->findChild<RotatedButton*>() : nullptr;
    }
    Button* editButton() { return Layout::button(root(), Layout::kHistoryEdit); }
    QWidget* deleteAll() { return Layout::find(root(), Layout::kHistoryDeleteAll); }
    void toggleEdit() {
        click(editButton());
        // Settles a tenth of a second past the edit animation, so the alphas and frames read
        // afterwards are final.
        settle(HistorySection::kEditSeconds + 0.1);
    }
    // Answers the question on top with its button (0 取消, 1 确定).
    void answer(const char* question, int button) {
        AlertView* alert = nullptr;
        // Waits up to 3 seconds for an alert, then checks that its title is the expected question
        // before tapping the button.
        ASSERT_TRUE(waitFor([&] { return (alert = AlertView::top()) != nullptr; }, 3));
        EXPECT_EQ(alert->title().toStdString(), question);
        alert->tapButton(button);
        settle(0.2);
    }
    std::set<std::string> names(const Json& list) {
        std::set<std::string> found;
        // A record without a name adds an empty string, and duplicate names collapse into one.
        for (const Json& record : list) {
            found.insert(record.value("name", ""));
        }
        return found;
    }
    // A pool download that holds the file of that name, as one under way does.
    std::shared_ptr<FileDownload> downloading(const std::string& name) {
        auto download = FileDownloadPool::pool()->get();
        download->setFileList(FileInfo::fromDictNeedRease(
            Json{{"name", name}, {"size", 1000}, {"parent", "/Netdisk/"}}));
        // Marks the download as under way. The delete and clear tests later expect downloaded() to
        // turn true for the one they stop.
        download->setDownloaded(false);
        return download;
    }

    std::string folder_;
};

}  // namespace

TEST_F(HistorySectionTest, GridPlacesTilesInBothOrientations) {
    showHistory();
    EXPECT_EQ(Layout::title(root())->text(), "浏览记录");
    EXPECT_EQ(View::alpha(editButton()), 1.0);
    EXPECT_EQ(View::alpha(deleteAll()), 0.0);
    // the top bar lies over the grid scrolling under it, and under the title and its buttons
    const QObjectList parts = root()->children();
    const auto bar = parts.indexOf(Layout::find(root(), Layout::kTopBar));
    EXPECT_GT(bar, parts.indexOf(Layout::content(root())));
    EXPECT_LT(bar, parts.indexOf(Layout::find(root(), Layout::kTitleArea)));
    EXPECT_LT(bar, parts.indexOf(editButton()));
    struct Case {
        int orientation;
        std::set<int> xs;
        int height;
    };
    // five entries: two rows of three in landscape, three rows of two in portrait
    const std::vector<Case> cases = {
        {3, {20, 350, 680}, 215 + 275},
        {1, {54, 384}, 2 * 215 + 275},
        {4, {20, 350, 680}, 215 + 275},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        window()->setOrientation(c.orientation);
        const bool landscape = c.orientation > 2;
        // The wait ends when all five cells lie on the orientation's columns, so the positions
        // read below come from the finished layout.
        ASSERT_TRUE(waitFor([&] {
            auto cells = section().cells();
            return cells.size() == 5 && std::all_of(cells.begin(), cells.end(), [&](QWidget* cell) {
                       return c.xs.count(cell->x()) != 0;
                   });
        }));
        std::vector<QPoint> drawn;
        for (QWidget* cell : section().cells()) {
            EXPECT_EQ(cell->size(), HistoryTile::kCellSize);
            drawn.push_back(cell->pos());
        }
        // Positions are compared in the order cells() returns them, so tileOrigins must list them
        // in that same order.
        EXPECT_EQ(drawn, HistorySection::tileOrigins(5, landscape));
        // Rows are 215 apart and the last row takes 275. Landscape holds 5 entries in 2 rows (215
        // + 275 = 490); portrait holds them in 3 rows (2 * 215 + 275 = 705).
        EXPECT_EQ(Layout::content(root())->contentSize().height(), c.height);
        screenshot(landscape ? "section-history-landscape" : "section-history-portrait");
    }
    EXPECT_EQ(HistorySection::tileOrigins(3, false),
              (std::vector<QPoint>{{54, 40}, {384, 40}, {54, 255}}));
    // With no entries only 60 remains. Three entries in rows of three give one row of 275, and
    // four give 215 + 275 = 490.
    EXPECT_EQ(HistorySection::contentHeight(0, 3), 60);
    EXPECT_EQ(HistorySection::contentHeight(3, 3), 275);
    EXPECT_EQ(HistorySection::contentHeight(4, 3), 490);
}

TEST_F(HistorySectionTest, TilesShowTheirPreviewsAndNames) {
    showHistory();
    struct Case {
        std::string name;
        const char* label;  // null: no label (the file is still downloading)
        QRect strip;
        QRect labelFrame;
        QRect deleteFrame;
    };
    // a preview that is no image's counts as 247 x 199
    const QRect plainStrip(0, 180, 265, 20);
    const QRect plainLabel(0, 179, 235, 20);
    const std::vector<Case> cases = {
        {"x.doc", nullptr, {}, {}, {18, 1, 20, 20}},
        // 200 x 150: the strip lies on the picture's lower edge
        {"y.jpg", "y.jpg", {32, 155, 199, 20}, {32, 155, 170, 20}, {50, 26, 20, 20}},
        {kAlbumName, "42.JPG", {57, 180, 149, 20}, {57, 180, 120, 20}, {75, 1, 20, 20}},
        {"clip.mp4", "clip.mp4", plainStrip, plainLabel, {18, 1, 20, 20}},
        {"broken.png", "broken.png", plainStrip, plainLabel, {18, 1, 20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button* button = tile(c.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(View::frame(button), HistoryTile::kTileFrame);
        EXPECT_EQ(View::record(button).value("name", ""), c.name);
        EXPECT_EQ(View::frame(remove(c.name)), c.deleteFrame);
        EXPECT_EQ(remove(c.name)->imageName(Button::State::Normal), "浏览记录页面差按钮");
        // the tile's own name strip (a download page's overlay inside it has labels too)
        auto* label = button->findChild<Label*>(QString(), Qt::FindDirectChildrenOnly);
        auto* strip = button->findChild<ImageView*>(QString(), Qt::FindDirectChildrenOnly);
        // Only the partial file has neither a label nor a strip.
        if (!c.label) {
            EXPECT_EQ(label, nullptr);
            EXPECT_EQ(strip, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.label);
        EXPECT_EQ(strip->imageName(), "浏览记录透明背景");
        EXPECT_EQ(View::frame(strip), c.strip);
        EXPECT_EQ(View::frame(label), c.labelFrame);
    }
    // the partial file has its small file view on its tile
    ASSERT_EQ(section().smallViews().size(), 1U);
    auto small = section().smallViews()[0];
    EXPECT_EQ(small->file()->name(), "x.doc");
    EXPECT_EQ(small->view()->parentWidget(), tile("x.doc"));
    EXPECT_EQ(View::frame(small->view()), QRect(0, 0, 265, 200));
    // the previews are decoded on a worker and shown when they come: the movie its frame
    // behind the play button, the picture itself; the broken preview leaves a plain tile
    EXPECT_EQ(tile("clip.mp4")->currentImageName(), "播放按钮小");
    // Decoding runs on a worker, so the picture is waited for, while the play button name is
    // already set when the grid is drawn.
    ASSERT_TRUE(waitFor([&] { return !tile("y.jpg")->currentImage().isNull(); }));
    EXPECT_FALSE(tile("clip.mp4")->currentBackgroundImage().isNull());
    EXPECT_TRUE(tile("broken.png")->currentImage().isNull());
    // drawn again (a delete, a turn), the grid shows the decoded previews at once
    section().fileList4(section().myHistory());
    EXPECT_FALSE(tile("y.jpg")->currentImage().isNull());

    // An album URL shows as its id and ext values joined by a dot; a plain name is shown
    // unchanged.
    EXPECT_EQ(HistoryTile::displayName("assets-library://asset/asset.PNG?id=7&ext=PNG"), "7.PNG");
    EXPECT_EQ(HistoryTile::displayName("asset.txt"), "asset.txt");
}

TEST_F(HistorySectionTest, EditModeShowsWobblingDeleteButtons) {
    showHistory();
    EXPECT_FALSE(section().editing());
    EXPECT_FALSE(section().wobble()->isRunning());

    toggleEdit();
    EXPECT_TRUE(section().editing());
    EXPECT_EQ(editButton()->currentImageName(), "浏览记录完成");
    // In edit mode the button sits 68 in from the right edge of the 1024-wide landscape screen. In
    // portrait it sits against 768.
    EXPECT_EQ(View::frame(editButton()), QRect(1024 - 68, 6, 43, 30));
    EXPECT_EQ(View::alpha(deleteAll()), 1.0);
    for (QWidget* cell : section().cells()) {
        EXPECT_EQ(View::alpha(cell->findChild<RotatedButton*>()), 1.0);
    }
    // the delete buttons really turn, both ways, while the mode lasts
    ASSERT_TRUE(section().wobble()->isRunning());
    RotatedButton* button = remove("y.jpg");
    std::set<int> angles;
    QElapsedTimer clock;
    clock.start();
    // Samples the angle every 20 ms for 600 ms and expects at least five distinct whole-degree
    // angles that reach beyond 4 degrees on both sides.
    while (clock.elapsed() < 600) {
        settle(0.02);
        angles.insert(static_cast<int>(button->angle()));
    }
    EXPECT_GE(angles.size(), 5U);
    EXPECT_LT(*angles.begin(), -4);
    EXPECT_GT(*angles.rbegin(), 4);
    screenshot("section-history-landscape-edit");

    // a rotation keeps the mode
    window()->setOrientation(1);
    // Portrait's first column at x 54 shows that the relayout after the turn has finished.
    ASSERT_TRUE(waitFor([&] {
        auto cells = section().cells();
        return cells.size() == 5 && cells[0]->x() == 54;
    }));
    EXPECT_TRUE(section().editing());
    EXPECT_EQ(View::frame(editButton()), QRect(768 - 68, 6, 43, 30));
    EXPECT_EQ(View::alpha(remove("y.jpg")), 1.0);
    EXPECT_TRUE(section().wobble()->isRunning());
    settle(0.3);
    screenshot("section-history-portrait-edit");

    toggleEdit();
    EXPECT_FALSE(section().editing());
    EXPECT_EQ(editButton()->currentImageName(), "通用编辑按钮");
    EXPECT_EQ(View::frame(editButton()), Layout::frame(Layout::kHistoryEdit, false));
    EXPECT_EQ(View::alpha(deleteAll()), 0.0);
    EXPECT_EQ(View::alpha(remove("y.jpg")), 0.0);
    EXPECT_FALSE(section().wobble()->isRunning());
}

TEST_F(HistorySectionTest, LeavingTheSectionStopsTheWobbleAndKeepsTheMode) {
    showHistory();
    toggleEdit();
    // A QPointer turns null when the wobble is destroyed, so leaving the section is seen to free
    // it and not only stop it.
    QPointer<Wobble> wobble = section().wobble();
    ASSERT_TRUE(wobble && wobble->isRunning());
    waitOutTheGuard();
    tap(104);
    ASSERT_TRUE(waitFor([&] { return wobble.isNull(); }));
    EXPECT_TRUE(section().cells().empty());
    EXPECT_TRUE(section().smallViews().empty());
    EXPECT_EQ(View::alpha(deleteAll()), 0.0);

    // Coming back rebuilds the grid in edit mode, with the buttons visible and a new wobble
    // running.
    showHistory();
    EXPECT_TRUE(section().editing());
    EXPECT_EQ(editButton()->currentImageName(), "浏览记录完成");
    EXPECT_EQ(View::alpha(deleteAll()), 1.0);
    EXPECT_EQ(View::alpha(remove("y.jpg")), 1.0);
    EXPECT_TRUE(section().wobble()->isRunning());
}

TEST_F(HistorySectionTest, AnAnswerAfterLeavingTheSectionDrawsNothingThere) {
    showHistory();
    waitOutTheGuard();
    tap(104);
    // The section has been left, so the questions below are asked and confirmed while no grid is
    // shown.
    ASSERT_TRUE(waitFor([&] { return section().cells().empty(); }));
    struct Case {
        const char* question;
        std::function<void()> ask;
    };
    const std::vector<Case> cases = {
        {HistorySection::kDeleteQuestion, [&] { section().deleteLocalFile("y.jpg"); }},
        {HistorySection::kClearQuestion, [&] { section().historyDeleteAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        c.ask();
        answer(c.question, 1);
        settle(0.2);
        // The confirmed delete or clear must leave the section without cells.
        EXPECT_TRUE(section().cells().empty());
    }
    // The single delete removed y.jpg's preview, and the clear removed the partial file, while the
    // complete keep.txt stays.
    EXPECT_FALSE(exists("265x200y.jpg"));
    EXPECT_FALSE(exists("x.doc.download"));
    EXPECT_TRUE(exists("keep.txt"));
}

TEST_F(HistorySectionTest, ATapOpensTheEntryOnlyOutsideEditMode) {
    showHistory();
    auto viewer = screen_->fileViewController();
    // A copy of the viewer's list, so the test can show that taps in edit mode leave it unchanged.
    const Json before = *viewer->dataArray();

    toggleEdit();
    click(tile("y.jpg"));
    click(section().smallViews()[0]->hud());
    settle(0.6);
    EXPECT_EQ(View::alpha(viewer->view()), 0.0);
    EXPECT_EQ(*viewer->dataArray(), before);

    toggleEdit();
    click(tile("y.jpg"));
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 5));
    ASSERT_FALSE(viewer->dataArray()->empty());
    EXPECT_EQ((*viewer->dataArray())[0].value("name", ""), "y.jpg");
    // The viewer opens the entry through its preview file, not the complete y.jpg.
    EXPECT_EQ((*viewer->dataArray())[0].value("url", ""), path("265x200y.jpg"));
}

TEST_F(HistorySectionTest, ThePartialFileThatFinishesTurnsIntoItsTile) {
    showHistory();
    auto small = section().smallViews()[0];
    // Writing the complete file and removing the partial one turns x.doc complete. The small view
    // then produces a finished tile within 5 seconds, and the cell count stays at 5.
    writeFile(path("x.doc"), std::string(1000, 'x'));
    std::filesystem::remove(path("x.doc.download"));
    ASSERT_TRUE(waitFor([&] { return small->finishedTile() != nullptr; }, 5));
    EXPECT_EQ(section().cells().size(), 5U);

    auto viewer = screen_->fileViewController();
    click(small->finishedTile());
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 5));
    EXPECT_EQ((*viewer->dataArray())[0].value("name", ""), "x.doc");
}

TEST_F(HistorySectionTest, DeletingOneEntryAsksAndRemovesOnlyItsFiles) {
    showHistory();
    toggleEdit();
    auto download = downloading("x.doc");
    auto other = downloading("keep.txt");
    // Recorded before the deletes, so a larger generation afterwards shows the download of x.doc
    // was stopped.
    const auto generation = download->generation();
    // the viewer showed y.jpg: its display copy is kept with the others
    ASSERT_TRUE(Paths::ensureFolder(path("display")));
    // A display copy in the display subfolder, which deleting y.jpg must also remove.
    writeFile(path("display/1024x703y.jpg"), "display copy");
    const std::set<std::string> everything = tree(folder_);

    // 取消 changes nothing
    click(remove("y.jpg"));
    // Answering 0 cancels, so the tree and the five cells stay as they were.
    answer(HistorySection::kDeleteQuestion, 0);
    EXPECT_EQ(tree(folder_), everything);
    EXPECT_EQ(section().cells().size(), 5U);

    struct Case {
        std::string name;
        std::vector<std::string> gone;
    };
    const std::vector<Case> cases = {
        {"y.jpg", {"y.jpg", "265x200y.jpg", "display/1024x703y.jpg"}},
        {"x.doc", {"x.doc.download", "x.doc.fileinfo"}},
        {kAlbumName, {"265x200" + kAlbumName}},
    };
    std::set<std::string> left = everything;
    std::size_t cells = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click(remove(c.name));
        answer(HistorySection::kDeleteQuestion, 1);
        ASSERT_TRUE(waitFor([&] { return section().cells().size() == cells - 1; }));
        --cells;
        EXPECT_EQ(cell(c.name), nullptr);
        for (const auto& name : c.gone) {
            left.erase(path(name));
        }
        // The first delete saves the viewer list as backFileList.data. Inserting it on each pass
        // changes nothing after the first, because left is a set.
        left.insert(path("backFileList.data"));
        EXPECT_EQ(tree(folder_), left);
        EXPECT_EQ(names(section().myHistory()).count(c.name), 0U);
        // the viewer list is made again from what is left
        EXPECT_EQ(names(*screen_->fileViewController()->dataArray()),
                  names(LocalStore::current().historyScan()));
        // and saved, so that the next start does not bring the entry back
        auto saved = ViewerListFile::load(LocalStore::current().viewerListFile());
        ASSERT_TRUE(saved);
        EXPECT_EQ(names(*saved), names(LocalStore::current().historyScan()));
        EXPECT_TRUE(section().editing());
    }
    // the download of the deleted partial file is stopped; the other goes on
    EXPECT_TRUE(download->downloaded());
    EXPECT_GT(download->generation(), generation);
    EXPECT_FALSE(other->downloaded());
    EXPECT_TRUE(exists("keep.txt"));
}

TEST_F(HistorySectionTest, ADeleteKeepsThePlaceScrolledToWithinTheGrid) {
    for (int i = 0; i < 12; ++i) {
        writeFile(path("265x200more" + std::to_string(i) + ".pdf"),
                  encoded(halves(200, 200), "PNG").toStdString());
    }
    // Seventeen entries: the five of the fixture plus these twelve.
    showHistory(17);
    ScrollView* area = Layout::content(root());
    // six rows of three: 5 x 215 + 275
    ASSERT_EQ(area->contentSize().height(), 1350);
    area->setContentOffset(area->maximumContentOffset());
    const int bottom = area->contentOffset().y();
    // The new grid end is bottom - 215. Because bottom exceeds 215, the clamped offset after a row
    // disappears is still above zero and can be told from the top.
    ASSERT_GT(bottom, 215);
    toggleEdit();
    struct Case {
        std::string name;
        int height;
        int offset;
    };
    // Fifteen entries leave 5 rows: 4 * 215 + 275 = 1135.
    const int shorter = 4 * 215 + 275;
    const std::vector<Case> cases = {
        // still six rows: the place stays
        {"more11.pdf", 1350, bottom},
        // five rows: the grid's new end, never past it
        {"more10.pdf", shorter, shorter - area->height()},
    };
    std::size_t cells = 17;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting more11 leaves 16 entries, still 6 rows. Deleting more10 leaves 15, and the
        // offset is clamped to the shorter grid's end.
        click(remove(c.name));
        answer(HistorySection::kDeleteQuestion, 1);
        ASSERT_TRUE(waitFor([&] { return section().cells().size() == cells - 1; }));
        --cells;
        EXPECT_EQ(area->contentSize().height(), c.height);
        EXPECT_EQ(area->contentOffset().y(), c.offset);
    }
}

TEST_F(HistorySectionTest, ClearingAsksAndKeepsOnlyCompleteFiles) {
    showHistory();
    auto viewer = screen_->fileViewController();
    toggleEdit();
    auto download = downloading("x.doc");
    const std::set<std::string> everything = tree(folder_);

    click(deleteAll());
    // Cancelling leaves the files and cells as they were, and the download stays under way.
    answer(HistorySection::kClearQuestion, 0);
    EXPECT_EQ(tree(folder_), everything);
    EXPECT_EQ(section().cells().size(), 5U);
    EXPECT_FALSE(download->downloaded());

    // something in the viewer, which the clear empties
    viewer->addRecord(Json{{"name", "keep.txt"}, {"parent", "/Netdisk/"}, {"size", 4}});
    ASSERT_TRUE(waitFor([&] { return viewer->pageAt(0) != nullptr; }));
    viewer->returnParent();
    settle(0.6);

    click(deleteAll());
    answer(HistorySection::kClearQuestion, 1);
    ASSERT_TRUE(waitFor([&] { return section().cells().empty(); }));
    std::set<std::string> kept;
    // Only file names are compared, so kept holds the folder's entries without their paths.
    for (const std::string& entry : tree(folder_)) {
        kept.insert(std::filesystem::path(entry).filename().string());
    }
    for (const char* gone : {"x.doc.download", "x.doc.fileinfo", "265x200y.jpg", "265x200clip.mp4",
                             "265x200broken.png"}) {
        EXPECT_EQ(kept.count(gone), 0U) << gone;
    }
    EXPECT_EQ(kept.count("265x200" + kAlbumName), 0U);
    // Complete files survive the clear, while every preview and the partial file with its
    // information file are removed.
    EXPECT_EQ(kept.count("y.jpg"), 1U);
    EXPECT_EQ(kept.count("keep.txt"), 1U);
    EXPECT_TRUE(section().myHistory().empty());
    EXPECT_TRUE(download->downloaded());
    EXPECT_TRUE(viewer->dataArray()->empty());
    EXPECT_EQ(viewer->pageAt(0), nullptr);
    // the mode ends with the clear
    EXPECT_FALSE(section().editing());
    EXPECT_EQ(editButton()->currentImageName(), "通用编辑按钮");
    EXPECT_EQ(View::alpha(deleteAll()), 0.0);
}

TEST_F(HistorySectionTest, HostileNamesDeleteNothingOutsideTheDocumentFolder) {
    // entries whose names would step out of the folder
    writeFile(path("265x200.."), "x");
    writeFile(path("...download"), "x");
    writeFile(path(".download"), "x");
    const std::string outside = std::filesystem::path(folder_).parent_path().string();
    // Files beside the document folder, named as the tried entries would reach them.
    writeFile(outside + "/victim", "mine");
    writeFile(outside + "/victim.download", "mine");
    writeFile(outside + "/265x200victim", "mine");
    // no tile for them: the grid holds only the five entries of safe names
    showHistory(5);
    // a delete saves the viewer list: the list file is there before, as after
    screen_->saveViewerList();
    // The snapshot is taken after the save, so the list file written by each confirmed delete does
    // not change the tree.
    const std::set<std::string> before = tree(outside);

    toggleEdit();
    for (const std::string& name :
         {std::string("../victim"), outside + "/victim", std::string(".."), std::string(""),
          std::string("a/../../victim")}) {
        SCOPED_TRACE(name);
        section().deleteLocalFile(name);
        answer(HistorySection::kDeleteQuestion, 1);
        // After each confirmed delete the tree beside the folder must be unchanged.
        EXPECT_EQ(tree(outside), before);
    }
    EXPECT_EQ(readFile(outside + "/victim"), "mine");
    // The five cells stay, since none of the tried names matches an entry.
    EXPECT_EQ(section().cells().size(), 5U);
}

}  // namespace kelvo::test
