#include <memory>
#include <string>

#include <QLineEdit>
#include <QTest>

#include "beans/Config.h"
#include "ui/MainScreenFixture.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/FileActions.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/PopMenuViewController.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/main/SettingsLayout.h"
#include "ui/main/SettingsPages.h"
#include "ui/main/TableViewList.h"
#include "ui/main/TreeTableView.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

// A whole session of a user of the demo account on the tablet: sign in, every section, a
// walk down a folder and back, both presentations, every sort, new folder, rename, delete,
// opening a file, the settings pages and sign-out, with pictures of each in both
// orientations in <build>/screens/session-*.png.
class MainScreenSessionTest : public MainScreenFixture {
  protected:
    // Folder tiles showing in the content area.
    int tilesShown() {
        int count = 0;
        for (auto* button : Layout::content(root())->contentView()->findChildren<Button*>()) {
            count += FolderGrid::recordOf(button).is_object() && button->isVisible() ? 1 : 0;
        }
        return count;
    }
    void shoot(const std::string& name) {
        screenshot("session-" + name + "-landscape");
        window()->setOrientation(1);
        settle(0.4);
        screenshot("session-" + name + "-portrait");
        window()->setOrientation(3);
        settle(0.4);
    }
    void longPress(QWidget* button) {
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settle(0.4);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
};

TEST_F(MainScreenSessionTest, AUsersWholeSession) {
    openMainScreen(3);
    ASSERT_TRUE(shown("文档"));
    shoot("root-grid");

    // every section, each asking for what it shows
    for (int section : {102, 103, 104, 105, 106}) {
        press(section);
        EXPECT_EQ(screen_->currentBtn(), section);
        settle(0.5);
        shoot("section-" + std::to_string(section));
        if (section != 102) {
            // the folder drawn before leaves nothing behind, also after turning
            EXPECT_EQ(tilesShown(), 0) << section;
        }
    }
    // the settings pages, one after the other
    TreeTableView* panel = screen_->treeView();
    ASSERT_NE(panel, nullptr);
    for (std::size_t item = 0; item < panel->data().size(); ++item) {
        screen_->call("showMenu:", Value(panel->data()[item]));
        settle(0.3);
        EXPECT_EQ(Layout::title(root())->text(),
                  QString::fromStdString(panel->data()[item]["name"].get<std::string>()));
        shoot("settings-" + std::to_string(item));
        EXPECT_EQ(tilesShown(), 0) << item;
    }

    // feedback opened the desktop's mail client, which this machine lacks: "发送失败"
    ASSERT_NE(AlertView::top(), nullptr);
    EXPECT_EQ(AlertView::top()->message(), SettingsPages::kSendFailed);
    AlertView::top()->tapButton(0);
    settle(0.3);
    EXPECT_EQ(AlertView::top(), nullptr);

    // down into a folder and back up, as a grid and as a list
    press(101);
    ASSERT_TRUE(shown("文档"));
    QTest::mouseClick(tile("文档"), Qt::LeftButton);
    ASSERT_TRUE(shown("季度报告.pdf"));
    EXPECT_EQ(Layout::title(root())->text(), "文档");
    shoot("folder-grid");
    press(Layout::kListSwitch);
    ASSERT_TRUE(waitFor([&] { return screen_->folderBrowser()->viewList() != nullptr; }));
    shoot("folder-list");
    press(Layout::kListSwitch);
    ASSERT_TRUE(shown("季度报告.pdf"));

    // every sort: the first choice of a row sorts descending
    for (int row = 0; row < 4; ++row) {
        press(Layout::kSort);
        PopMenuViewController* menu = screen_->folderBrowser()->sortMenu();
        ASSERT_NE(menu, nullptr);
        if (row == 0) {
            shoot("sort-menu");
        }
        menu->selectRow(row);
        settle(0.4);
        EXPECT_EQ(Config::config()->showFileSort / 10, row + 1);
        shoot("sort-" + std::to_string(row));
    }

    // a new folder inside the shown one
    press(Layout::kNewFolder);
    answer("会议材料");
    ASSERT_TRUE(shown("会议材料"));

    // rename a file through its menu
    FileActions& actions = screen_->folderBrowser()->actions();
    longPress(tile("说明.txt"));
    ASSERT_NE(actions.menu(), nullptr);
    shoot("file-menu");
    actions.menu()->selectRow(2);  // 重命名
    answer("使用说明");
    ASSERT_TRUE(shown("使用说明.txt"));

    // delete it
    longPress(tile("使用说明.txt"));
    actions.menu()->selectRow(1);  // 删除
    AlertView* question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = AlertView::top()) != nullptr; }, 3));
    question->tapButton(1);
    ASSERT_TRUE(waitFor([&] { return tile("使用说明.txt") == nullptr; }));

    // open a file: the viewer slides in with its page
    QTest::mouseClick(tile("季度报告.pdf"), Qt::LeftButton);
    auto viewer = screen_->fileViewController();
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 5));
    ASSERT_TRUE(waitFor([&] { return viewer->pageAt(0) != nullptr; }));
    viewer->handleSwipeFrom();  // the hint of the first showing
    settle(2);
    shoot("viewer");
    viewer->returnParent();
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 0.0; }, 3));

    // back up to the root
    QTest::mouseClick(screen_->backButton(), Qt::LeftButton);
    ASSERT_TRUE(shown("文档"));
    EXPECT_FALSE(screen_->backButton()->isVisible());

    // sign out
    press(MyKelvoViewController::kSignOutTag);
    AlertView* signOut = AlertView::top();
    ASSERT_NE(signOut, nullptr);
    EXPECT_EQ(signOut->message(), MyKelvoViewController::kSignOutQuestion);
    screen_.reset();
    signOut->tapButton(1);
    ASSERT_TRUE(waitFor([this] { return login()->myKelvo() == nullptr; }));
    shoot("signed-out");
}

}  // namespace

}  // namespace kelvo::test
