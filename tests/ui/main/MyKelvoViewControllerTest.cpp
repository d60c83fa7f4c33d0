/*
 * Drives the main screen of the demo account, after sign-in, through its widgets, keys, drops and
 * the recording server, and checks what it draws and asks for. Each test starts from SetUp, which
 * opens the screen in orientation 3 and waits until the first folder listing has been requested.
 * The helpers find a grid tile by the record FolderGrid keeps on each button, and send keys to
 * whatever widget holds the focus. Tests count server requests against a baseline taken just
 * before a step, so listings made earlier never decide a result. Steps that are animated or
 * guarded are followed by settle, waitFor or waitOutTheGuard before anything is checked.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QRegion>
#include <QTest>
#include <QUrl>

#include "app/IZENTCommon.h"
#include "beans/Config.h"
#include "support/RecordingPresenter.h"
#include "support/TempHome.h"
#include "ui/MainScreenFixture.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/desktop/FileChooser.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/DesktopUpload.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MainKeys.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/main/TableViewList.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

// The main screen of the demo account, signed in through the login screen.
class MyKelvoViewControllerTest : public MainScreenFixture {
  protected:
    // The base fixture must be set up first; orientation 3 is landscape, by the rule orientation >
    // 2 used below.
    void SetUp() override {
        MainScreenFixture::SetUp();
        // The assertion makes every test begin only after the root listing was requested, so
        // baselines taken later do not race it.
        openMainScreen(3);
        // the first listing is asked for when the screen loads
        ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", 1));
    }
    // The listings the sections asked for ("/Netdisk" and "Syncbox"; sign-in lists the photo
    // folder it made in the background too).
    Json sectionListings() {
        // Requests without a "path" parameter read as "" and are dropped by the exact comparison
        // below.
        Json found = Json::array();
        for (const Json& request : server().requestsOf("mox.vfs.lsdir")) {
            const std::string path = request["params"].value("path", "");
            // Only these two paths count, so the photo folder's listing from sign-in never moves
            // the count a section switch is judged by.
            if (path == "/Netdisk" || path == "Syncbox") {
                found.push_back(request);
            }
        }
        return found;
    }
    // A total across the whole run; callers compare it with a value they took earlier.
    std::size_t listings() { return sectionListings().size(); }
    // The grid tile of the entry of that name, null while none is drawn.
    QWidget* tile(const std::string& name) {
        // The first visible button whose record has that name wins; a button that exists but is
        // hidden is not a drawn tile.
        ScrollView* content = Layout::content(root());
        for (auto* button : content->contentView()->findChildren<Button*>()) {
            if (FolderGrid::recordOf(button).value("name", "") == name && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    void tapTile(const std::string& name) {
        QWidget* button = nullptr;
        // The assignment inside the predicate keeps the last button found for the click. On
        // timeout the name goes into the failure message, and the ASSERT leaves only this helper,
        // not the calling test.
        ASSERT_TRUE(waitFor([&] { return (button = tile(name)) != nullptr; })) << name;
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // A key as the keyboard gives it: to the widget with the focus. No text goes with it:
    // QTest would look one up, and has none for every key.
    void press(QKeyCombination keys) {
        // With no widget focused, the key goes to the window, so it still reaches the screen.
        QWidget* focus = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Click, focus ? focus : window(), keys.key(), QString(),
                            keys.keyboardModifiers());
    }
    using MainScreenFixture::press;
};

TEST_F(MyKelvoViewControllerTest, LayoutTableInBothOrientations) {
    // Portrait and landscape alternate, so every change really resizes the screen.
    for (int orientation : {1, 3, 2, 4}) {
        bool landscape = orientation > 2;
        window()->setOrientation(orientation);
        settle(0.4);
        ASSERT_EQ(screen_->current(), orientation);
        EXPECT_EQ(screen_->currentWidth(), landscape ? 1024 : 768);
        EXPECT_EQ(root()->size(), Layout::viewFrame(landscape).size());
        // Every tag in the layout table must exist and sit at its table frame; the back button is
        // left out here and is checked inside a folder in a later test.
        for (const int* tag = Layout::begin(); tag != Layout::end(); ++tag) {
            if (*tag == Layout::kBackButton) {
                continue;
            }
            QWidget* element = Layout::find(root(), *tag);
            ASSERT_NE(element, nullptr) << *tag;
            EXPECT_EQ(View::frame(element), Layout::frame(*tag, landscape)) << *tag;
        }
    }
    // Fixed values pin the table itself, so a change made to the table and the views together is
    // still caught.
    EXPECT_EQ(Layout::frame(104, true), QRect(527, 5, 56, 44));
    EXPECT_EQ(Layout::frame(Layout::kSort, false), QRect(720, 8, 30, 30));
    EXPECT_EQ(Layout::frame(Layout::kPhotoStatus, true), QRect(1, 644, 1024, 40));
}

TEST_F(MyKelvoViewControllerTest, SectionsSwitchAtMostOnceASecondAndAskForTheirFolders) {
    // The screen opens on section 101, selected and named in the title.
    EXPECT_EQ(screen_->currentBtn(), 101);
    EXPECT_EQ(Layout::title(root())->text(), "我的网盘");
    EXPECT_TRUE(Layout::button(root(), 101)->isSelected());
    std::size_t before = listings();

    // the selected section again: nothing
    waitOutTheGuard();
    // Tapping the section already shown must not ask for another listing.
    tap(101);
    settle(0.3);
    EXPECT_EQ(listings(), before);

    // two sections within a second: only the first switches
    waitOutTheGuard();
    tap(102);
    // This second tap lands inside the guard and must be ignored: the checks below find section
    // 102, not 104.
    tap(104);
    ASSERT_TRUE(waitFor([&] { return listings() >= before + 1; }));
    EXPECT_EQ(screen_->currentBtn(), 102);
    EXPECT_EQ(Layout::title(root())->text(), "Lumo");
    EXPECT_TRUE(Layout::button(root(), 102)->isSelected());
    EXPECT_FALSE(Layout::button(root(), 101)->isSelected());
    Json asked = sectionListings().back();
    // The request's whole JSON text is searched, so any parameter holding "Syncbox" satisfies it.
    EXPECT_NE(asked.dump().find("Syncbox"), std::string::npos) << asked.dump();

    waitOutTheGuard();
    tap(101);
    ASSERT_TRUE(waitFor([&] { return listings() >= before + 2; }));
    // Back on section 101, its entries have to arrive before the sort button is checked.
    ASSERT_TRUE(waitFor([&] { return !screen_->myKelvo().empty(); }));
    EXPECT_TRUE(Layout::button(root(), Layout::kSort)->isVisible());
}

// Whether the title area's mask (it takes touches only on its parts) leaves the whole title
// label to be seen.
bool titleShowsWhole(QWidget* root) {
    QWidget* area = Layout::find(root, Layout::kTitleArea);
    // Subtracting the mask from the label's rectangle leaves nothing only when the mask covers the
    // whole label.
    return QRegion(Layout::title(root)->geometry()).subtracted(area->mask()).isEmpty();
}

TEST_F(MyKelvoViewControllerTest, SettingsShiftTheContentAndTheTitle) {
    // The lambda shadows the free function of the same name, which it reaches through its
    // qualified name.
    const auto titleShowsWhole = [this] { return test::titleShowsWhole(root()); };
    for (int orientation : {3, 1}) {
        bool landscape = orientation == 3;
        window()->setOrientation(orientation);
        settle(0.4);
        waitOutTheGuard();
        tap(106);
        settle(0.1);
        // Section 106 shifts the content to x 298 in both orientations, while the title's x
        // differs: 511 in landscape, 383 in portrait.
        EXPECT_EQ(Layout::find(root(), Layout::kContent)->x(), 298);
        EXPECT_EQ(Layout::title(root())->x(), landscape ? 511 : 383);
        // the first page of the section names itself in the title, all of which shows
        EXPECT_EQ(Layout::title(root())->text(), "帐号");
        EXPECT_TRUE(titleShowsWhole());
        waitOutTheGuard();
        tap(105);
        settle(0.1);
        // Section 105 puts the content back at x 0 and shows the history edit control, which
        // section 101 hides again.
        EXPECT_EQ(Layout::find(root(), Layout::kContent)->x(), 0);
        EXPECT_EQ(Layout::title(root())->x(), landscape ? 362 : 204);
        EXPECT_TRUE(titleShowsWhole());
        EXPECT_EQ(View::alpha(Layout::find(root(), Layout::kHistoryEdit)), 1.0);
        waitOutTheGuard();
        tap(101);
        settle(0.1);
        EXPECT_EQ(View::alpha(Layout::find(root(), Layout::kHistoryEdit)), 0.0);
    }
}

TEST_F(MyKelvoViewControllerTest, TheListSwitchFlipsAndStoresThePresentation) {
    int first = Config::config()->showFileList;
    for (int round = 1; round <= 2; ++round) {
        waitOutTheGuard();
        tap(Layout::kListSwitch);
        settle(0.1);
        int now = Config::config()->showFileList;
        // The flag differs from the first value after odd rounds and matches it after even ones:
        // with first 0, round 1 expects nonzero and round 2 expects zero.
        EXPECT_EQ(now != 0, (first != 0) != (round % 2 == 1)) << round;
        // Reloading the configuration shows the new value was stored, not only held in memory.
        Config::resetForTesting();  // read back what was stored
        EXPECT_EQ(Config::config()->showFileList, now) << round;
        // A nonzero flag means the list picture on the switch, zero the grid picture.
        EXPECT_EQ(Layout::button(root(), Layout::kListSwitch)->imageName(Button::State::Normal),
                  now != 0 ? Layout::kListPicture : Layout::kGridPicture);
    }
}

TEST_F(MyKelvoViewControllerTest, TheViewerSlidesInAndOut) {
    auto viewer = screen_->fileViewController();
    ASSERT_NE(viewer, nullptr);
    // The viewer exists from the start but is fully transparent until it is shown.
    EXPECT_EQ(View::alpha(viewer->view()), 0.0);
    screen_->playShowScrollViewDownload();
    // Ending the animation jumps to its final state, so position and alpha can be checked at once.
    View::endAnimation(viewer->view());
    EXPECT_EQ(viewer->view()->pos(), QPoint(0, 0));
    EXPECT_EQ(View::alpha(viewer->view()), 1.0);
    viewer->returnParent();  // the viewer's back button
    // Going back slides the viewer down until its top reaches the screen height, allowed three
    // seconds.
    ASSERT_TRUE(waitFor([&] { return viewer->view()->y() == screen_->currentHeight(); }, 3));
    View::endAnimation(viewer->view());
    EXPECT_EQ(View::alpha(viewer->view()), 0.0);
    // hidden, it lets taps through to the screen under it
    EXPECT_EQ(root()->childAt(Layout::frame(101, true).center() + QPoint(0, 698)),
              Layout::button(root(), 101));
}

TEST_F(MyKelvoViewControllerTest, BrowsingWalksIntoAFolderOpensAFileAndComesBack) {
    // Grid presentation, so the folder entries are drawn as tiles.
    Config::config()->showFileList = 0;
    tapTile("文档");
    // The same back button widget is clicked later, after the viewer closes.
    Button* back = screen_->backButton();
    ASSERT_TRUE(waitFor([&] { return tile("季度报告.pdf") != nullptr; }));
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->title(), "我的网盘");
    EXPECT_EQ(View::frame(back), QRect(10, 9, 116, 30));
    EXPECT_EQ(Layout::title(root())->text(), "文档");
    // Inside a folder backNumber is a JSON object; at the root it equals kRootMarker.
    EXPECT_TRUE(screen_->folderBrowser()->backNumber().is_object());
    screenshot("main-grid-folder-landscape");
    window()->setOrientation(1);
    settle(0.4);
    screenshot("main-grid-folder-portrait");
    // Back to landscape so the taps that follow meet the landscape geometry.
    window()->setOrientation(3);
    settle(0.4);

    // a file opens in the viewer, which slides in over the screen
    tapTile("季度报告.pdf");
    auto viewer = screen_->fileViewController();
    // The viewer's data gets the file first, and only then does it fade in.
    ASSERT_TRUE(waitFor([&] { return !viewer->dataArray()->empty(); }));
    EXPECT_EQ((*viewer->dataArray())[0]["name"], "季度报告.pdf");
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 3));
    viewer->returnParent();
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 0.0; }, 3));

    // back up: the root again, with the back button gone and the root marker kept
    QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, back->rect().center());
    ASSERT_TRUE(waitFor([&] { return tile("文档") != nullptr; }));
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(screen_->folderBrowser()->backNumber(), FolderBrowser::kRootMarker);
    EXPECT_EQ(Layout::title(root())->text(), "我的网盘");
    screenshot("main-grid-landscape");

    // the list presentation of the same folder
    waitOutTheGuard();
    tap(Layout::kListSwitch);
    ASSERT_TRUE(waitFor([&] { return screen_->folderBrowser()->viewList() != nullptr; }));
    // The list shows as many rows as the screen holds entries for the folder.
    EXPECT_EQ(screen_->folderBrowser()->viewList()->data().size(), screen_->myKelvo().size());
    screenshot("main-list-landscape");
    window()->setOrientation(1);
    settle(0.4);
    screenshot("main-list-portrait");
}

TEST_F(MyKelvoViewControllerTest, ALongPressOnATileDeletesTheFileAfterAsking) {
    Config::config()->showFileList = 0;
    tapTile("文档");
    QWidget* button = nullptr;
    ASSERT_TRUE(waitFor([&] { return (button = tile("说明.txt")) != nullptr; }));
    // Press, hold for 0.4 seconds, then release makes the long press that opens the file menu.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    settle(0.4);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    FileActions& actions = screen_->folderBrowser()->actions();
    ASSERT_NE(actions.popover(), nullptr);
    EXPECT_TRUE(actions.popover()->isPopoverVisible());
    ASSERT_NE(actions.menu(), nullptr);
    EXPECT_EQ(actions.menu()->fileList().value("name", ""), "说明.txt");
    ASSERT_EQ(actions.menu()->array().size(), 3u);  // 后台打开, 删除, 重命名
    screenshot("main-file-menu-landscape");

    // Row 1 is the second of the three menu rows.
    actions.menu()->selectRow(1);
    AlertView* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
    question->tapButton(1);  // 确定
    // drawn again at once, without the file
    ASSERT_TRUE(waitFor([&] { return tile("说明.txt") == nullptr && tile("main.cpp"); }));
    ASSERT_TRUE(server().waitForRequests("mox.vfs.rmfile", 1));
}

TEST_F(MyKelvoViewControllerTest, TheKeyboardShowsTheKeysGoesUpRefreshesAndMakesAFolder) {
    Config::config()->showFileList = 0;
    // Keys are sent to the focus widget, so the window must be active first.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));

    press(QKeyCombination(Qt::Key_F1));
    AlertView* help = AlertView::top();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), MainKeys::kHelpTitle);
    EXPECT_TRUE(help->message().contains("Ctrl+N"));
    // Escape closes the help alert; the wait confirms no alert stays on top.
    press(QKeyCombination(Qt::Key_Escape));
    ASSERT_TRUE(waitFor([] { return AlertView::top() == nullptr; }, 3));

    // Backspace goes up from a folder, and does nothing at the root
    tapTile("文档");
    ASSERT_TRUE(waitFor([&] { return tile("季度报告.pdf") != nullptr; }));
    press(QKeyCombination(Qt::Key_Backspace));
    ASSERT_TRUE(waitFor([&] { return tile("文档") != nullptr; }));
    EXPECT_FALSE(screen_->backButton()->isVisible());
    // The baseline for the root, where Backspace must not ask for any listing.
    const std::size_t before = server().requestsOf("mox.vfs.lsdir").size();
    press(QKeyCombination(Qt::Key_Backspace));
    settle(0.3);
    EXPECT_EQ(server().requestsOf("mox.vfs.lsdir").size(), before);

    // F5 asks the service again, past the kept listing
    press(QKeyCombination(Qt::Key_F5));
    ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", before + 1));
    ASSERT_TRUE(waitFor([&] { return tile("文档") != nullptr; }));

    // Ctrl+N, a name and Enter: the folder is made and shown
    press(QKeyCombination(Qt::CTRL | Qt::Key_N));
    AlertView* prompt = nullptr;
    ASSERT_TRUE(waitFor([&] { return (prompt = AlertView::top()) != nullptr; }, 3));
    ASSERT_NE(prompt->textField(), nullptr);
    // The name is typed straight into the prompt's field; Return confirms it.
    QTest::keyClicks(prompt->textField(), "Keys");
    QTest::keyClick(prompt->textField(), Qt::Key_Return);
    ASSERT_TRUE(server().waitForRequests("mox.vfs.mkfile", 1));
    ASSERT_TRUE(waitFor([&] { return tile("Keys") != nullptr; }));
}

TEST_F(MyKelvoViewControllerTest, TheArrowsSelectEnterOpensDeleteAndF2AskAndCtrlFFilters) {
    // Both presentations: 0 is the grid, 1 the list.
    for (int list : {0, 1}) {
        SCOPED_TRACE(list ? "list" : "grid");
        Config::config()->showFileList = list;
        screen_->folderBrowser()->refresh("/Netdisk");
        FolderBrowser& browser = *screen_->folderBrowser();
        // More than two entries are needed so the moves below have room to go.
        ASSERT_TRUE(waitFor([&] { return browser.drawn().size() > 2; }));
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        // No selection shows as a negative index, read as an empty name.
        auto selectedName = [&] {
            const int index = browser.selection().index();
            return index < 0 ? std::string() : browser.drawn()[index].value("name", "");
        };

        // the first arrow takes the first entry; the next ones move from there
        press(QKeyCombination(Qt::Key_Right));
        EXPECT_EQ(browser.selection().index(), 0);
        press(QKeyCombination(Qt::Key_Right));
        press(QKeyCombination(Qt::Key_Down));
        // A step down moves by one row: one entry in the list, or the landscape tile count per row
        // in the grid. Right, Right, Down therefore goes 0, 1, then 1 + perRow.
        const int perRow = list ? 1 : FolderGrid::tilesPerRow(FolderGrid::columns(true));
        EXPECT_EQ(browser.selection().index(), 1 + perRow);
        if (list) {
            // The table's selected row is one more than the selection index.
            EXPECT_EQ(browser.viewList()->selectedRow(), 1 + perRow + 1);
        }

        // Delete and F2 ask about the selected entry; Esc answers no
        const std::string chosen = selectedName();
        press(QKeyCombination(Qt::Key_Delete));
        AlertView* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
        EXPECT_EQ(question->title().toStdString(), FileActions::kDeleteQuestion);
        press(QKeyCombination(Qt::Key_Escape));
        ASSERT_TRUE(waitFor([] { return AlertView::top() == nullptr; }, 3));
        press(QKeyCombination(Qt::Key_F2));
        ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
        EXPECT_NE(question->textField(), nullptr);
        press(QKeyCombination(Qt::Key_Escape));
        ASSERT_TRUE(waitFor([] { return AlertView::top() == nullptr; }, 3));
        EXPECT_EQ(server().requestsOf("mox.vfs.rmfile").size(), 0u);
        EXPECT_EQ(selectedName(), chosen);

        // Ctrl+F keeps the names that hold the text, whatever its case; Esc shows all again
        const std::size_t all = browser.drawn().size();
        press(QKeyCombination(Qt::CTRL | Qt::Key_F));
        TextField* field = browser.selection().filterField();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->hasFocus());
        // Uppercase text matching only "Projects" shows that the filter ignores case.
        QTest::keyClicks(field, "PROJ");
        ASSERT_EQ(browser.drawn().size(), 1u);
        EXPECT_EQ(browser.drawn()[0].value("name", ""), "Projects");
        // Escape in the field clears the filter, shows every entry again and hides the field.
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(browser.drawn().size(), all);
        EXPECT_FALSE(field->isVisible());

        // Enter opens the selected folder
        press(QKeyCombination(Qt::Key_Down));
        press(QKeyCombination(Qt::Key_Return));
        ASSERT_TRUE(waitFor([&] { return screen_->backButton()->isVisible(); }));
        press(QKeyCombination(Qt::Key_Backspace));
        ASSERT_TRUE(waitFor([&] { return !screen_->backButton()->isVisible(); }));
    }
}

TEST_F(MyKelvoViewControllerTest, FilesAndFoldersDroppedFromTheDesktopGoUpIntoTheFolderShown) {
    Config::config()->showFileList = 0;
    test::TempFolder desktop;
    const std::string base = desktop.path();
    // Written in binary, so the byte counts on the service match the text exactly.
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    write(base + "/drop.txt", "dropped");
    std::filesystem::create_directories(base + "/Dropped/sub");
    write(base + "/Dropped/a.txt", "a");
    write(base + "/Dropped/sub/b.txt", "bb");
    // A link inside the dropped folder; the upload has to skip it and say so.
    std::filesystem::create_symlink("/etc/passwd", base + "/Dropped/link");
    // An enter and a drop at the same point, both of which must be accepted; a failing ASSERT here
    // ends only the lambda.
    auto drop = [&](const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        data.setUrls(urls);
        const QPointF at(400, 300);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root(), &dropped);
        ASSERT_TRUE(dropped.isAccepted());
    };

    // a drag of anything but local files is refused
    QMimeData web;
    // A link to a web address is not a local file, so the drag is refused as it enters.
    web.setUrls({QUrl("https://example.invalid/x.txt")});
    QDragEnterEvent refused(QPoint(400, 300), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(root(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    drop({base + "/drop.txt", base + "/Dropped"});
    // The upload runs in the background; up to 30 seconds for it to finish.
    ASSERT_TRUE(waitFor([] { return DesktopUpload::running() == nullptr; }, 30));
    // the link was said and skipped: the summary is shown
    AlertView* said = nullptr;
    ASSERT_TRUE(waitFor([&] { return (said = AlertView::top()) != nullptr; }, 3));
    // Three sent (drop.txt, a.txt and sub/b.txt) and the one link skipped, with the link named in
    // the message.
    EXPECT_TRUE(said->message().contains("已上传 3 个, 跳过 1 个, 失败 0 个"))
        << said->message().toStdString();
    EXPECT_TRUE(said->message().contains("link"));
    said->tapButton(0);
    ASSERT_TRUE(shown("drop.txt"));
    ASSERT_TRUE(shown("Dropped"));
    // The dropped folder keeps its layout on the service: a.txt and sub inside it, with no link.
    tapTile("Dropped");
    ASSERT_TRUE(shown("a.txt"));
    ASSERT_TRUE(shown("sub"));
    EXPECT_EQ(tile("link"), nullptr);

    // a name the folder has: replace all keeps one entry, with the new content
    write(base + "/a.txt", "new content");
    drop({base + "/a.txt"});
    AlertView* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
    EXPECT_EQ(question->title(), DesktopUpload::existsTitle("a.txt"));
    // Replacing removes the old entry, hence the rmfile request, before the new one goes up.
    question->tapButton(4);  // 全部替换
    ASSERT_TRUE(waitFor([] { return DesktopUpload::running() == nullptr; }, 30));
    ASSERT_TRUE(server().waitForRequests("mox.vfs.rmfile", 1));
    FolderBrowser& browser = *screen_->folderBrowser();
    ASSERT_TRUE(waitFor([&] {
        for (const Json& record : browser.drawn()) {
            if (record.value("name", "") == "a.txt") {
                // The size may come as a number or as a string, so both dumps are accepted.
                return record.value("size", Json()).dump() == "11" ||
                       record.value("size", Json()).dump() == "\"11\"";
            }
        }
        return false;
    }));
    // Replacing must not leave a renamed copy beside the new file.
    for (const Json& record : browser.drawn()) {
        EXPECT_NE(record.value("name", ""), "a (1).txt");
    }

    // keep both: the new one stands beside under a free name
    drop({base + "/a.txt"});
    ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
    // Keeping both puts the new upload under the next free name, "a (1).txt".
    question->tapButton(2);  // 保留两者
    ASSERT_TRUE(waitFor([] { return DesktopUpload::running() == nullptr; }, 30));
    ASSERT_TRUE(shown("a (1).txt"));

    // Ctrl+U: what the desktop's chooser gives goes up the same way
    write(base + "/chosen.txt", "chosen");
    // The chooser's answer is stubbed for Ctrl+U, whatever flag it is asked with, and cleared
    // right after the key is sent.
    FileChooser::answerWith([&](bool) { return std::vector<std::string>{base + "/chosen.txt"}; });
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    press(QKeyCombination(Qt::CTRL | Qt::Key_U));
    FileChooser::answerWith({});
    ASSERT_TRUE(waitFor([] { return DesktopUpload::running() == nullptr; }, 30));
    ASSERT_TRUE(shown("chosen.txt"));
}

TEST_F(MyKelvoViewControllerTest, AnUploadTheServiceRefusesIsSaidWithItsReasonAndTheRestGoOn) {
    test::TempFolder desktop;
    const std::string base = desktop.path();
    // A name that folder already holds, so the service refuses this one upload.
    std::ofstream(base + "/说明.txt") << "a name the folder holds, unknown to a stale listing";
    std::ofstream(base + "/fresh.txt") << "fresh";
    std::optional<DesktopUpload::Tally> tally;
    // the listing given is empty, as one from before the name was taken
    ASSERT_NE(DesktopUpload::start({base + "/说明.txt", base + "/fresh.txt"}, "/Netdisk/文档", {},
                                   root(), [&](const DesktopUpload::Tally& t) { tally = t; }),
              nullptr);
    // one upload at a time
    EXPECT_EQ(DesktopUpload::start({base + "/fresh.txt"}, "/Netdisk/文档", {}, root(), {}),
              nullptr);
    ASSERT_TRUE(waitFor([&] { return tally.has_value(); }, 30));
    // One file sent and one refused: the refusal does not stop the rest.
    EXPECT_EQ(tally->sent, 1);
    EXPECT_EQ(tally->failed, 1);
    ASSERT_EQ(tally->notes.size(), 1u);
    // the service's own words, readable
    EXPECT_NE(tally->notes[0].find("/Netdisk/文档/说明.txt: "), std::string::npos);
    EXPECT_NE(tally->notes[0].find("同名"), std::string::npos) << tally->notes[0];
    // Any alert the upload left behind is dismissed.
    if (AlertView* busy = AlertView::top()) {
        busy->tapButton(0);
    }
}

TEST_F(MyKelvoViewControllerTest, AScreenReaderHearsEveryControlAndEachTilesNameAndKind) {
    Config::config()->showFileList = 0;
    // A widget with no interface gives "(none)", so it fails the non-empty check below instead of
    // crashing.
    auto spoken = [](QWidget* widget, QAccessible::Text text) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(text) : QString("(none)");
    };
    std::vector<int> tags = {Layout::kListSwitch, Layout::kNewFolder, Layout::kSort};
    // The range of section tags is inclusive at both ends.
    for (int tag = MyKelvoViewController::kFirstSection; tag <= MyKelvoViewController::kLastSection;
         ++tag) {
        tags.push_back(tag);
    }
    for (int tag : tags) {
        Button* button = Layout::button(root(), tag);
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_FALSE(spoken(button, QAccessible::Name).isEmpty()) << tag;
    }
    EXPECT_EQ(
        spoken(Layout::button(root(), MyKelvoViewController::kFirstSection), QAccessible::Name),
        "我的网盘");

    QWidget* folder = nullptr;
    ASSERT_TRUE(waitFor([&] { return (folder = tile("文档")) != nullptr; }));
    EXPECT_EQ(spoken(folder, QAccessible::Name), "文档");
    // A tile's description tells its kind; the three files below pair each name with the kind
    // expected.
    EXPECT_EQ(spoken(folder, QAccessible::Description), "文件夹");
    tapTile("文档");
    const std::pair<const char*, const char*> files[] = {
        {"季度报告.pdf", "文档"}, {"说明.txt", "文档"}, {"资料.zip", "文件"}};
    for (const auto& [name, kind] : files) {
        QWidget* file = nullptr;
        ASSERT_TRUE(waitFor([&] { return (file = tile(name)) != nullptr; })) << name;
        EXPECT_EQ(spoken(file, QAccessible::Name), name);
        EXPECT_EQ(spoken(file, QAccessible::Description), kind) << name;
    }

    // the busy overlay says what it waits for
    IZENTCommon::sampleLoading(screen_, std::string("加载中..."));
    ProgressHud* busy = nullptr;
    // The last visible overlay found is the one checked.
    ASSERT_TRUE(waitFor([&] {
        for (ProgressHud* hud : window()->findChildren<ProgressHud*>()) {
            busy = hud->isVisible() ? hud : busy;
        }
        return busy != nullptr;
    }));
    EXPECT_EQ(spoken(busy, QAccessible::Name), "加载中...");
    // Hides the busy overlay again.
    IZENTCommon::unLoading(std::nullopt, 0);
}

TEST_F(MyKelvoViewControllerTest, AFileKnownByItsPathOpensOrSaysItIsGone) {
    // The recording presenter captures messages and loading texts in place of the Qt one.
    auto presenter = RecordingPresenter::install();
    FolderBrowser* browser = screen_->folderBrowser();
    // A path that exists opens its file in the viewer.
    browser->reloadFileBefore("/Netdisk/文档/说明.txt");
    auto viewer = screen_->fileViewController();
    bool opened = waitFor([&] { return !viewer->dataArray()->empty(); });
    // A path that does not exist must be answered with the kGone message.
    browser->reloadFileBefore("/Netdisk/文档/没有这个文件.txt");
    bool told = waitFor([&] {
        return std::find(presenter->messages.begin(), presenter->messages.end(),
                         FolderBrowser::kGone) != presenter->messages.end();
    });
    // The Qt presenter is restored before any ASSERT, so an early return never leaves the
    // recording one installed.
    QtPresenter::install();
    ASSERT_TRUE(opened);
    EXPECT_EQ((*viewer->dataArray())[0]["name"], "说明.txt");
    ASSERT_FALSE(presenter->loadings.empty());
    // Opening by path first shows the kOpening loading text.
    EXPECT_EQ(presenter->loadings.front(), FolderBrowser::kOpening);
    EXPECT_TRUE(told);
    // The missing path must not add anything to the viewer, which still holds the one file.
    EXPECT_EQ(viewer->dataArray()->size(), 1u);
}

}  // namespace

}  // namespace kelvo::test
