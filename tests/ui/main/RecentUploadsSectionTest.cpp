/*
 * Drives the recent-uploads section, button 104, of the signed-in main screen against the test
 * service. putRecent writes the list with mox.vfs.setattr through FileManager. openSection taps
 * 104 and waits until the loading overlay is gone and the section reports received(). The tests
 * then check grid icons and the RecentlyTableViewList shown after the switch, thumbnail keeping in
 * myRecentlyFileChahe, counts of getattr and resize requests, and what a failed or late answer
 * leaves on screen.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFontMetrics>
#include <QTest>
#include <QTextDocumentFragment>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/Relay.h"
#include "beans/Update.h"
#include "files/FileManager.h"
#include "support/ServiceCalls.h"
#include "support/TempHome.h"
#include "ui/MainScreenFixture.h"
#include "ui/TestFiles.h"
#include "ui/Touches.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/RecentCellLayout.h"
#include "ui/main/RecentPictureChahe.h"
#include "ui/main/RecentUploadsSection.h"
#include "ui/main/RecentlyTableViewList.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;
using Section = RecentUploadsSection;

// Each upload carries a path and its time as text, exactly as written to the service.
struct Upload {
    std::string path;
    std::string utime;
};

// The signed-in main screen of the demo account, with the recent-upload list on the
// service set by each test before it opens section 104.
class RecentUploadsSectionTest : public MainScreenFixture {
  protected:
    // Waits for the first lsdir, so the screen's first folder listing has been asked for before a
    // test changes what the service holds.
    void SetUp() override {
        MainScreenFixture::SetUp();
        openMainScreen(3);
        ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", 1));
    }

    Section& section() { return *screen_->recentUploadsSection(); }

    // Writes the list on the service and forgets the one the file manager keeps.
    void putRecent(const std::vector<Upload>& uploads) {
        // Every entry gets the source "iPad", which the table test later expects in its source
        // column.
        std::vector<std::shared_ptr<Update>> entries;
        for (const auto& upload : uploads) {
            auto entry = std::make_shared<Update>();
            entry->path = upload.path;
            entry->utime = upload.utime;
            entry->source = "iPad";
            entry->ip = "127.0.0.1";
            entries.push_back(entry);
        }
        auto relay = std::make_shared<Relay>("test");
        // The count is taken before the write, so the wait is for this setattr and not an earlier
        // one.
        const std::size_t before = server().requestsOf("mox.vfs.setattr").size();
        FileManager::manager(relay)->setRecentlyFile(entries);
        ASSERT_TRUE(server().waitForRequests("mox.vfs.setattr", before + 1));
        FileManager::manager(nullptr)->setRecentlyFileEntry(nullptr);
    }
    // Opens section 104 and waits until its list is drawn.
    void openSection() {
        waitOutTheGuard();
        tap(104);
        // Both waits are needed: the button switches first, and the list is drawn only once the
        // answer is in.
        ASSERT_TRUE(waitFor([&] { return screen_->currentBtn() == 104; }));
        ASSERT_TRUE(waitFor([&] { return drawn(); }));
    }
    // With no presenter installed, or no overlay, the overlay counts as closed. Drawn also needs
    // the section to have received an answer.
    bool drawn() {
        auto* hud = QtPresenter::installed() ? QtPresenter::installed()->hud() : nullptr;
        bool closed = !hud || !hud->isVisible();
        return closed && section().received();
    }
    std::vector<std::string> iconPaths() {
        std::vector<std::string> paths;
        // Each icon's path property is read, so the list follows grid order.
        for (Button* icon : section().icons()) {
            paths.push_back(icon->property(Section::kPathProperty).toString().toStdString());
        }
        return paths;
    }
    std::vector<std::string> tableNames() {
        std::vector<std::string> names;
        for (const Json& entry : section().viewList()->data()) {
            names.push_back(entry["path"].get<std::string>());
        }
        return names;
    }
    // The short settle lets the switch finish rebuilding the grid or the table.
    void toggle() {
        tap(Layout::kRecentlySwitch);
        settle(0.05);
    }
    // The viewer counts as open when its first record has this name and its view is more than half
    // opaque.
    bool viewerOpened(const std::string& name) {
        auto viewer = screen_->fileViewController();
        return !viewer->dataArray()->empty() && (*viewer->dataArray())[0]["name"] == name &&
               View::alpha(viewer->view()) > 0.5;
    }
};

TEST_F(RecentUploadsSectionTest, NewestFirstInTheGridAndInTheTable) {
    putRecent({{"/Netdisk/文档/a.txt", "1000"},
               {"/Netdisk/文档/c.txt", "3000"},
               {"/Netdisk/文档/b.txt", "2000"}});
    openSection();
    const std::vector<std::string> newestFirst{"/Netdisk/文档/c.txt", "/Netdisk/文档/b.txt",
                                               "/Netdisk/文档/a.txt"};
    // An alpha of 1 means the switch is shown. The section starts in the grid, with the grid
    // picture on the switch.
    EXPECT_EQ(View::alpha(Layout::find(root(), Layout::kRecentlySwitch)), 1);
    EXPECT_EQ(section().recentlyTag(), Section::kGridTag);
    EXPECT_EQ(Layout::button(root(), Layout::kRecentlySwitch)->imageName(Button::State::Normal),
              Layout::kGridPicture);
    EXPECT_EQ(iconPaths(), newestFirst);

    toggle();
    EXPECT_EQ(section().recentlyTag(), Section::kTableTag);
    EXPECT_EQ(Layout::button(root(), Layout::kRecentlySwitch)->imageName(Button::State::Normal),
              Layout::kListPicture);
    ASSERT_NE(section().viewList(), nullptr);
    EXPECT_TRUE(section().icons().empty());
    EXPECT_EQ(tableNames(), newestFirst);
    // Four rows are one header plus the three entries.
    EXPECT_EQ(section().viewList()->numberOfRows(), 4);

    toggle();
    EXPECT_EQ(section().recentlyTag(), Section::kGridTag);
    // Back in the grid the table is gone, and the icons are rebuilt in the same order.
    EXPECT_EQ(section().viewList(), nullptr);
    EXPECT_EQ(iconPaths(), newestFirst);
}

TEST_F(RecentUploadsSectionTest, ALongNameKeepsItsStartAndExtensionInTheCell) {
    // The name is too long for the cell label, so only its start and extension should stay
    // visible.
    const std::string name = "2026-12-13 04.56.41 a photo with a long name (3).JPG";
    putRecent({{"/Netdisk/照片/" + name, "1000"}, {"/Netdisk/文档/a.txt", "900"}});
    openSection();
    ASSERT_EQ(section().icons().size(), 2u);
    std::vector<Label*> labels;
    for (Button* icon : section().icons()) {
        labels.push_back(icon->parentWidget()->findChild<Label*>());
    }
    ASSERT_NE(labels[0], nullptr);
    const QString shown = labels[0]->text();
    EXPECT_TRUE(shown.startsWith("2026-12-13")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("(3).JPG")) << shown.toStdString();
    // The shortened text must fit inside the label's width.
    EXPECT_LE(QFontMetrics(labels[0]->font()).horizontalAdvance(shown), labels[0]->width());
    // the whole name in the tooltip, as written whatever it holds
    EXPECT_EQ(QTextDocumentFragment::fromHtml(labels[0]->toolTip()).toPlainText().toStdString(),
              name);
    EXPECT_EQ(labels[1]->text(), "a.txt");
}

TEST_F(RecentUploadsSectionTest, GridAndTableFollowTheOrientation) {
    std::vector<Upload> uploads;
    for (int i = 0; i < 7; ++i) {
        uploads.push_back(
            {"/Netdisk/文档/f" + std::to_string(i) + ".txt", std::to_string(9000 - i)});
    }
    // The picture's 13-digit time is far larger than 9000, so it sorts first and is the only entry
    // with a thumbnail.
    uploads.push_back({"/Netdisk/图片/beach.jpg", "1386900000000"});
    putRecent(uploads);
    openSection();
    struct Case {
        int orientation;
        std::vector<QPoint> origins;  // of cells 0, 1, last of the first row, first of the next
        int lastOfRow;
        int height;
        QRect table;
    };
    // Landscape: cells are 165 apart, so the sixth (index 5) is at 10 + 5 * 165 = 835 and the
    // seventh starts row two at y 130. Portrait: cells are 185 apart and four fit, so index 3 is
    // at 15 + 3 * 185 = 570. Eight cells need two rows in both, hence height 300.
    const Case cases[] = {
        {3, {{10, 10}, {175, 10}, {835, 10}, {10, 130}}, 5, 300, {0, -45, 1024, 710}},
        {1, {{15, 10}, {200, 10}, {570, 10}, {15, 130}}, 3, 300, {0, -45, 768, 1026}},
    };
    for (const Case& c : cases) {
        const std::string shot = c.orientation == 1 ? "portrait" : "landscape";
        window()->setOrientation(c.orientation);
        settle(0.4);
        ASSERT_EQ(section().recentlyTag(), Section::kGridTag);
        std::vector<Button*> icons = section().icons();
        ASSERT_EQ(icons.size(), uploads.size()) << shot;
        // Checks cells 0 and 1, the last one of the first row and the first one of the next row.
        for (auto [index, origin] :
             {std::pair{0, c.origins[0]}, std::pair{1, c.origins[1]},
              std::pair{c.lastOfRow, c.origins[2]}, std::pair{c.lastOfRow + 1, c.origins[3]}}) {
            EXPECT_EQ(icons[index]->parentWidget()->geometry(),
                      QRect(origin, QSize(Section::kCellWidth, Section::kCellHeight)))
                << shot << " " << index;
            EXPECT_EQ(View::frame(icons[index]), Section::kIconFrame);
        }
        ScrollView* content = Layout::content(root());
        EXPECT_EQ(content->contentSize().height(), c.height) << shot;
        // the thumbnail of the picture arrives in the grid
        EXPECT_TRUE(waitFor([&] { return section().myRecentlyFileChahe().size() == 1; }));
        screenshot("section-recent-grid-" + shot);

        toggle();
        RecentlyTableViewList* table = section().viewList();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(View::frame(table), c.table) << shot;
        EXPECT_EQ(table->rowHeight(), 60);
        // The table's content size is the same constant in both orientations.
        EXPECT_EQ(content->contentSize(), Section::kTableContentSize);
        screenshot("section-recent-table-" + shot);
        toggle();
    }
}

TEST_F(RecentUploadsSectionTest, TableShowsHeaderTimeAndSizeAskedOncePerRow) {
    const QDateTime when(QDate(2012, 3, 5), QTime(10, 20));
    // Seconds plus "123" gives a millisecond time; only the minute should show.
    const std::string millis = std::to_string(when.toSecsSinceEpoch()) + "123";
    putRecent({{"/Netdisk/大文件/dataset.bin", millis}, {"/Netdisk/文档/说明.txt", "1000"}});
    openSection();
    const std::size_t before = server().requestsOf("mox.vfs.getattr").size();
    toggle();
    RecentlyTableViewList* table = section().viewList();
    ASSERT_NE(table, nullptr);

    TableViewCell* header = table->cellForRow(0);
    ASSERT_NE(header, nullptr);
    // The header row, row 0, holds the four bold 17-pixel captions.
    for (auto [tag, caption] : {std::pair{RecentCellLayout::kSource, "来源"},
                                std::pair{RecentCellLayout::kName, "文件名"},
                                std::pair{RecentCellLayout::kSize, "文件大小"},
                                std::pair{RecentCellLayout::kTime, "上传时间"}}) {
        Label* label = RecentCellLayout::label(header->contentView(), tag);
        EXPECT_EQ(label->text(), caption);
        EXPECT_TRUE(label->font().bold()) << caption;
        EXPECT_EQ(label->font().pixelSize(), 17) << caption;
    }

    // Row 1 is dataset.bin, the newer entry. Its size comes later from getattr.
    TableViewCell* row = table->cellForRow(1);
    ASSERT_NE(row, nullptr);
    auto text = [&](TableViewCell* cell, int tag) {
        return RecentCellLayout::label(cell->contentView(), tag)->text();
    };
    EXPECT_EQ(text(row, RecentCellLayout::kSource), "iPad");
    EXPECT_EQ(text(row, RecentCellLayout::kName), "dataset.bin");
    EXPECT_EQ(text(row, RecentCellLayout::kTime), "2012-03-05 10:20");
    EXPECT_FALSE(View::viewWithTag(row->contentView(), RecentCellLayout::kMarker)->isVisible());
    ASSERT_TRUE(
        waitFor([&] { return !text(table->cellForRow(1), RecentCellLayout::kSize).isEmpty(); }));
    // 11 MiB and 123 bytes
    EXPECT_EQ(text(table->cellForRow(1), RecentCellLayout::kSize), "11.00 M");
    // Each of the two rows asks getattr once, and the table keeps one size label per row.
    ASSERT_TRUE(waitFor([&] { return table->labels().size() == 2; }));
    EXPECT_EQ(server().requestsOf("mox.vfs.getattr").size(), before + 2);

    // the sizes are remembered: the table drawn again, and a new table after the grid,
    // ask nothing
    table->changeScr(1);
    table->changeScr(3);
    toggle();
    toggle();
    table = section().viewList();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(text(table->cellForRow(1), RecentCellLayout::kSize), "11.00 M");
    settle(0.3);
    EXPECT_EQ(server().requestsOf("mox.vfs.getattr").size(), before + 2);
    EXPECT_EQ(text(table->cellForRow(2), RecentCellLayout::kSize), "0.00 M");
}

// Row 0 is the header, so the second entry, main.cpp, is row 2.
TEST_F(RecentUploadsSectionTest, AnIconAndARowOpenTheFileButTheHeaderDoesNot) {
    putRecent({{"/Netdisk/文档/说明.txt", "2000"}, {"/Netdisk/文档/main.cpp", "1000"}});
    openSection();
    std::vector<Button*> icons = section().icons();
    ASSERT_EQ(icons.size(), 2u);
    click(icons[0]);
    ASSERT_TRUE(waitFor([&] { return viewerOpened("说明.txt"); }));
    screen_->playHiddenScrollViewDownload();
    settle(0.7);

    toggle();
    RecentlyTableViewList* table = section().viewList();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([&] { return table->labels().size() == 2; }));
    // Taken after both sizes arrived, so a header click that asks anything would raise the count.
    const std::size_t sized = server().requestsOf("mox.vfs.getattr").size();
    click(table->cellForRow(0));
    settle(0.5);
    EXPECT_EQ(server().requestsOf("mox.vfs.getattr").size(), sized);
    // An alpha under 0.5 means the viewer did not open for the header.
    EXPECT_LT(View::alpha(screen_->fileViewController()->view()), 0.5);

    click(table->cellForRow(2));
    ASSERT_TRUE(waitFor([&] { return viewerOpened("main.cpp"); }));
}

TEST_F(RecentUploadsSectionTest, APictureIsFetchedOnceAndKeptForTheGridAndTheTable) {
    putRecent({{"/Netdisk/图片/beach.jpg", "2000"}, {"/Netdisk/文档/说明.txt", "1000"}});
    openSection();
    ASSERT_TRUE(waitFor([&] { return section().myRecentlyFileChahe().size() == 1; }));
    EXPECT_TRUE(section().myRecentlyFileChahe().contains("/Netdisk/图片/beach.jpg"));
    // One resize request for the one picture; the text file asks none.
    EXPECT_EQ(server().requestsOf(kResize).size(), 1u);
    // An empty picture name means the icon now shows the fetched image instead of a named picture.
    ASSERT_TRUE(
        waitFor([&] { return section().icons()[0]->imageName(Button::State::Normal).isEmpty(); }));
    // a text file has no thumbnail: its icon stays the default one
    EXPECT_EQ(section().icons()[1]->imageName(Button::State::Normal), Section::kDefaultIcon);
    // The lookup count is kept so that the grid drawn after rotation can be shown to use no new
    // lookups.
    const int lookups = section().myRecentlyFileChahe().lookups();

    // without the kept file the picture would be asked of the service again
    std::filesystem::remove(IZENTCommon::documentFolder() + "/beach.jpg.thumbnail");
    toggle();
    RecentlyTableViewList* table = section().viewList();
    ASSERT_NE(table, nullptr);
    ImageView* picture = RecentCellLayout::picture(table->cellForRow(1)->contentView());
    // The table's picture cell takes the kept image, not a named picture.
    EXPECT_TRUE(picture->imageName().isEmpty());
    EXPECT_FALSE(picture->image().isNull());
    EXPECT_EQ(RecentCellLayout::picture(table->cellForRow(2)->contentView())->imageName(),
              RecentlyTableViewList::kDefaultPicture);
    toggle();
    window()->setOrientation(1);
    settle(0.5);
    EXPECT_EQ(server().requestsOf(kResize).size(), 1u);
    // Rotating and redrawing neither asks the service nor looks anything up again.
    EXPECT_EQ(section().myRecentlyFileChahe().lookups(), lookups);
    EXPECT_TRUE(section().icons()[0]->imageName(Button::State::Normal).isEmpty());
}

TEST_F(RecentUploadsSectionTest, TheAlbumsLocalCopyGivesThePictureWithoutTheService) {
    const std::string folder = IZENTCommon::documentFolder();
    std::filesystem::create_directories(folder + "/iphoto");
    // IMG_1.jpg is a real file in the album folder, so it can be shown without the service.
    writeFile(folder + "/iphoto/IMG_1.jpg", encoded(halves(64, 64), "JPG").toStdString());
    // a link out of the folder is no local copy
    TempFolder outside;
    writeFile(outside.path() + "/secret.jpg", encoded(halves(64, 64), "JPG").toStdString());
    // IMG_2.bin is a link leading out of the folder, so it must not count as a copy.
    std::filesystem::create_symlink(outside.path() + "/secret.jpg", folder + "/iphoto/IMG_2.bin");
    putRecent({{"/Netdisk/照片/IMG_1.jpg", "2000"}, {"/Netdisk/照片/IMG_2.bin", "1000"}});
    openSection();
    ASSERT_TRUE(waitFor([&] { return section().myRecentlyFileChahe().size() == 1; }));
    EXPECT_TRUE(section().myRecentlyFileChahe().contains("/Netdisk/照片/IMG_1.jpg"));
    settle(0.3);
    // No resize request at all: the only thumbnail came from the album copy.
    EXPECT_EQ(server().requestsOf(kResize).size(), 0u);
    std::vector<Button*> icons = section().icons();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_TRUE(icons[0]->imageName(Button::State::Normal).isEmpty());
    // The linked entry keeps the default icon.
    EXPECT_EQ(icons[1]->imageName(Button::State::Normal), Section::kDefaultIcon);
}

TEST_F(RecentUploadsSectionTest, HostileEntriesAreLeftOutOrShownWithoutLocalFiles) {
    const std::string folder = IZENTCommon::documentFolder();
    putRecent({{"/Netdisk/..", "3000"},
               {"/Netdisk/../../etc/x.jpg", "abc"},
               {"/Netdisk/图片/", "2000"},
               {"", "1000"}});
    openSection();
    settle(0.5);
    // "" has no path; the others stand, the time that is no number last
    EXPECT_EQ(iconPaths(), (std::vector<std::string>{"/Netdisk/..", "/Netdisk/图片/",
                                                     "/Netdisk/../../etc/x.jpg"}));
    toggle();
    ASSERT_NE(section().viewList(), nullptr);
    // Row 3 is the "abc" entry, last, with an empty time.
    EXPECT_EQ(RecentCellLayout::label(section().viewList()->cellForRow(3)->contentView(),
                                      RecentCellLayout::kTime)
                  ->text(),
              "");
    settle(0.5);
    // only x.jpg, a safe name, was asked for; it is kept, if at all, in the document folder
    for (const Json& request : server().requestsOf(kResize)) {
        EXPECT_NE(request.dump().find("x.jpg"), std::string::npos) << request.dump();
    }
    // An entry is checked with rfind(prefix, 0) == 0, which is true only when its path starts with
    // the document folder.
    for (const std::string& entry : tree(Paths::home())) {
        if (entry.find("x.jpg") != std::string::npos) {
            EXPECT_EQ(entry.rfind(folder + "/", 0), 0u) << entry;
        }
    }
}

TEST_F(RecentUploadsSectionTest, AnEmptyListOrAnAnswerWithoutOneShowsAnEmptySection) {
    putRecent({});
    openSection();
    EXPECT_TRUE(section().icons().empty());
    // An empty section still has a content height of 60.
    EXPECT_EQ(Layout::content(root())->contentSize().height(), 60);
    screenshot("section-recent-empty");

    // Calling recentlyFile directly with an empty array, or with no value, leaves no entries and
    // no icons.
    section().recentlyFile(Value(Json::array()));
    EXPECT_TRUE(section().myRecentlyFile().empty());
    EXPECT_TRUE(section().icons().empty());
    section().recentlyFile(Value());
    EXPECT_TRUE(section().myRecentlyFile().empty());
}

TEST_F(RecentUploadsSectionTest, AFailedRequestClosesTheOverlayWithTheFailureText) {
    putRecent({{"/Netdisk/文档/说明.txt", "1000"}});
    // Fails the first getattr only, so a later one would succeed.
    ASSERT_TRUE(server().server().setFaults(R"({"failCall":"mox.vfs.getattr","failCount":1})"));
    waitOutTheGuard();
    tap(104);
    ASSERT_TRUE(server().waitForRequests("mox.vfs.getattr", 1));
    ASSERT_TRUE(waitFor([&] {
        auto* hud = QtPresenter::installed()->hud();
        // The overlay must show the failure text, containing 网络, before it closes.
        return hud && hud->isVisible() && hud->labelText().contains("网络");
    }));
    ASSERT_TRUE(waitFor(
        [&] {
            auto* hud = QtPresenter::installed()->hud();
            return !hud || !hud->isVisible();
        },
        5));
    EXPECT_TRUE(section().icons().empty());
    // nothing of the folders shown before stays under this section's title
    for (QWidget* child : Layout::content(root())->contentView()->findChildren<QWidget*>(
             Qt::FindDirectChildrenOnly)) {
        EXPECT_FALSE(child->isVisible());
    }
}

TEST_F(RecentUploadsSectionTest, AnAnswerThatComesAfterAnotherSectionIsChosenDrawsNothing) {
    putRecent({{"/Netdisk/文档/说明.txt", "1000"}});
    // The delay keeps the answer away until after the switch to section 105.
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":2500})"));
    waitOutTheGuard();
    const std::size_t before = server().requestsOf("mox.vfs.getattr").size();
    tap(104);
    ASSERT_TRUE(waitFor([&] { return screen_->currentBtn() == 104; }));
    waitOutTheGuard();
    tap(105);
    ASSERT_TRUE(waitFor([&] { return screen_->currentBtn() == 105; }));
    // The wait confirms the request did go out, so the check below concerns a late answer, not a
    // missing one.
    ASSERT_TRUE(server().waitForRequests("mox.vfs.getattr", before + 1));
    settle(0.5);
    server().server().resetFaults();
    EXPECT_FALSE(section().received());
    EXPECT_TRUE(section().icons().empty());
    // The answer comes too late for section 104: it must not mark the section received, draw icons
    // or show the switch.
    EXPECT_EQ(View::alpha(Layout::find(root(), Layout::kRecentlySwitch)), 0);
}

}  // namespace

}  // namespace kelvo::test
