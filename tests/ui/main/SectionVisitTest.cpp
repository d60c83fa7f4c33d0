#include <memory>
#include <string>

#include <QTest>

#include "beans/Config.h"
#include "files/FileManager.h"
#include "ui/MainScreenFixture.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/main/TableViewList.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

constexpr const char* kUnreachable = "网络连接异常,请检查您的网络连接是否正常";

// The main screen at its seams: answers that arrive after the user signed out or went to
// another section, failures of the changes of a folder, and both roots alike.
class SectionVisitTest : public MainScreenFixture {
  protected:
    static QString hudText() {
        QtPresenter* presenter = QtPresenter::installed();
        ProgressHud* hud = presenter ? presenter->hud() : nullptr;
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }
    // Folder and file tiles showing in the content area.
    int tilesShown() {
        int count = 0;
        for (auto* button : Layout::content(root())->contentView()->findChildren<Button*>()) {
            count += FolderGrid::recordOf(button).is_object() && button->isVisible() ? 1 : 0;
        }
        return count;
    }
    bool emptyFolderShown() {
        for (auto* label : Layout::content(root())->contentView()->findChildren<Label*>()) {
            if (label->text() == FolderGrid::kEmptyText && label->isVisible()) {
                return true;
            }
        }
        return false;
    }
    void open(const std::string& folder) { QTest::mouseClick(tile(folder), Qt::LeftButton); }
    // The long-press menu of a tile, then one of its rows.
    void choose(const std::string& name, int row) {
        Button* button = tile(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settle(0.4);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        FileActions& actions = screen_->folderBrowser()->actions();
        ASSERT_NE(actions.menu(), nullptr);
        actions.menu()->selectRow(row);
    }
    void confirm() {
        AlertView* question = nullptr;
        ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
        question->tapButton(1);
    }
    bool isFolderTile(const std::string& name) {
        Button* button = tile(name);
        return button && FolderGrid::isFolder(FolderGrid::recordOf(button));
    }
};

// The first account's fresh root listing is still on its way when it signs out; the next
// account must never see it, neither at once nor from the cache.
TEST_F(SectionVisitTest, ALateListingAfterSignOutIsNeverShownToTheNextAccount) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    // every answer is held, the sign-out notice's too: the listings are answered as the
    // session still stands on the service
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":1500,"latencyCall":"*"})"));
    server().clearRequests();
    press(102);
    press(101);  // the root is drawn from the cache; its fresh listing is on its way
    login()->logout();
    ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", 2));
    // the server records a request when it arrives: its held answer comes after this
    settle(2.0);
    server().server().resetFaults();
    EXPECT_EQ(FileManager::manager(nullptr)->chahe().count("/Netdisk"), 0u);

    signIn("alice", "secret1", false);
    ASSERT_TRUE(waitForMainScreen());
    screen_ = login()->myKelvo();
    ASSERT_TRUE(shown("照片"));
    settle(0.5);
    EXPECT_EQ(tile("文档"), nullptr);
    screenshot("visit-next-account-root");
}

// A rename answered after the user went to the history draws nothing there.
TEST_F(SectionVisitTest, ALateAnswerOfALeftSectionDrawsNothingInTheOneShown) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    open("文档");
    ASSERT_TRUE(shown("说明.txt"));
    ASSERT_TRUE(
        server().server().setFaults(R"({"latencyMs":2500,"latencyCall":"mox.vfs.movefile"})"));
    server().clearRequests();
    choose("说明.txt", PopMenuViewController2::kRename);
    answer("改名说明");
    press(105);  // while the service still works on the rename
    ASSERT_EQ(screen_->currentBtn(), 105);
    ASSERT_TRUE(server().requestsOf("mox.vfs.lsdir").empty());
    ASSERT_TRUE(server().waitForRequests("mox.vfs.movefile", 1));
    ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", 1));
    settle(0.5);
    EXPECT_EQ(tilesShown(), 0);
    EXPECT_EQ(screen_->currentBtn(), 105);
    server().server().resetFaults();

    // back in the folder, the rename is there
    press(101);
    ASSERT_TRUE(shown("文档"));
    open("文档");
    EXPECT_TRUE(shown("改名说明.txt"));
}

TEST_F(SectionVisitTest, TheRootShowsBusyNotEmptyBeforeItsFirstListing) {
    launch(3);
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":1500,"latencyCall":"mox.vfs.lsdir"})"));
    signIn("demo", "demo123", false);
    ASSERT_TRUE(waitForMainScreen());
    screen_ = login()->myKelvo();
    for (int orientation : {1, 3}) {
        window()->setOrientation(orientation);
        settle(0.2);
        EXPECT_FALSE(emptyFolderShown()) << orientation;
        EXPECT_EQ(hudText(), "加载中...") << orientation;
    }
    screenshot("visit-root-busy");
    server().server().resetFaults();
    EXPECT_TRUE(shown("文档"));
    EXPECT_FALSE(emptyFolderShown());
}

// A delete the service does not carry out shows why, and the entry is drawn again; one that
// it carries out stays gone in the list view, also when the device turns.
TEST_F(SectionVisitTest, AFailedDeleteIsSeenAndTheEntryStays) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    open("文档");
    ASSERT_TRUE(shown("说明.txt"));
    ASSERT_TRUE(server().server().setFaults(R"({"failCall":"mox.vfs.rmfile","failCount":1})"));
    choose("说明.txt", PopMenuViewController2::kDelete);
    confirm();
    EXPECT_TRUE(waitFor([&] { return hudText() == kUnreachable; }));
    EXPECT_TRUE(shown("说明.txt"));
    screenshot("visit-delete-refused");
    server().server().resetFaults();

    // a new folder whose name is taken: the service's text
    settle(2.5);
    press(Layout::kNewFolder);
    answer("main.cpp");
    EXPECT_TRUE(waitFor([&] { return !hudText().isEmpty() && hudText() != "加载中..."; }))
        << hudText().toStdString();
}

TEST_F(SectionVisitTest, ADeletedEntryStaysGoneInTheListWhenTheDeviceTurns) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    open("文档");
    ASSERT_TRUE(shown("说明.txt"));
    press(Layout::kListSwitch);
    TableViewList* list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = screen_->folderBrowser()->viewList()) != nullptr; }));
    const auto listed = [&](const std::string& name) {
        TableViewList* shownList = screen_->folderBrowser()->viewList();
        if (!shownList) {
            return false;
        }
        for (const Json& record : shownList->data()) {
            if (record.value("name", "") == name) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(listed("说明.txt"));
    server().clearRequests();
    Json record;
    for (const Json& entry : list->data()) {
        if (entry.value("name", "") == "说明.txt") {
            record = entry;
        }
    }
    ASSERT_TRUE(record.is_object());
    FileActions* actions = screen_->folderBrowser()->listActions();
    ASSERT_NE(actions, nullptr);
    actions->handleLongPress2(record, QPoint(300, 200));
    ASSERT_NE(actions->menu(), nullptr);
    actions->menu()->selectRow(PopMenuViewController2::kDelete);
    confirm();
    ASSERT_TRUE(server().waitForRequests("mox.vfs.rmfile", 1));
    ASSERT_TRUE(server().waitForRequests("mox.vfs.lsdir", 1));
    settle(0.3);
    EXPECT_FALSE(listed("说明.txt"));
    for (int orientation : {1, 3}) {
        window()->setOrientation(orientation);
        settle(0.3);
        EXPECT_FALSE(listed("说明.txt")) << orientation;
    }
    Config::config()->showFileList = 0;
}

// The viewer is out of sight when a file is opened in the background: the message is shown
// over the screen the user looks at, and goes.
TEST_F(SectionVisitTest, OpeningInTheBackgroundShowsItsMessageOverTheShownScreen) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    open("文档");
    ASSERT_TRUE(shown("说明.txt"));
    choose("说明.txt", PopMenuViewController2::kOpenInBackground);
    ProgressHud* hud = QtPresenter::installed()->hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->parentWidget(), screen_->view());
    EXPECT_TRUE(hud->isVisible());
    EXPECT_TRUE(waitFor([&] { return hudText().isEmpty(); }, 5));
    EXPECT_FALSE(screen_->fileViewController()->dataArray()->empty());
}

// Every change of a folder works in the sync folder as in "/Netdisk".
TEST_F(SectionVisitTest, TheSyncFolderTakesNewFoldersAndRenamesAsTheDiskDoes) {
    openMainScreen(3);
    press(102);
    ASSERT_TRUE(shown("todo.txt"));

    press(Layout::kNewFolder);
    answer("同步资料");
    ASSERT_TRUE(shown("同步资料"));
    EXPECT_TRUE(isFolderTile("同步资料"));

    open("同步资料");
    ASSERT_TRUE(waitFor([&] { return screen_->folderBrowser()->listed(); }));
    settle(0.3);
    press(Layout::kNewFolder);
    answer("下一层");
    ASSERT_TRUE(shown("下一层"));
    EXPECT_TRUE(isFolderTile("下一层"));

    press(101);
    ASSERT_TRUE(shown("文档"));
    EXPECT_EQ(tile("同步资料"), nullptr);  // made in the sync folder, not in /Netdisk
    press(102);
    ASSERT_TRUE(shown("todo.txt"));
    choose("todo.txt", PopMenuViewController2::kRename);
    answer("待办");
    EXPECT_TRUE(shown("待办.txt"));
    EXPECT_EQ(tile("todo.txt"), nullptr);
    screenshot("visit-sync-folder");
}

}  // namespace
}  // namespace kelvo::test
