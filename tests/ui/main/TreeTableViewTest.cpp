/*
 * Drives a TreeTableView inside a 1024×1024 window. The tests check its frames for each
 * orientation code, its header title, and how it draws and selects the rows of the settings menu.
 * SetUp gives each test a fresh panel attached to a RecordingTarget set up with the "showMenu:"
 * handler, so a tapped row is checked by reading the target's recorded calls. Records always enter
 * through reloadAllData and turns through changeScr. The results are read back through
 * View::frame, tagged subviews and the panel's table.
 */
#include <memory>

#include <QGraphicsDropShadowEffect>
#include <QTest>

#include <gtest/gtest.h>

#include "support/RecordingTarget.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/main/SettingsPages.h"
#include "ui/main/TreeTableView.h"

namespace kelvo::test {
namespace {

class TreeTableViewTest : public ::testing::Test {
  protected:
    // The panel gets window_ as its parent and is initialised with the target before the window is
    // shown, so its cells and frames exist when a test body starts. panel_ is a raw pointer that
    // the tests never delete themselves.
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(0, 0, 1024, 1024);
        screen_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"showMenu:"}, true);
        panel_ = new TreeTableView(window_.get());
        panel_->initWithParent(screen_);
        window_->show();
    }

    // The label a settings row draws its name in.
    static Label* rowLabel(TableViewCell* cell) {
        // Returns null both for a null cell and for a cell with no child Label named "menuName".
        // The last test relies on this to tell plain rows from rows drawn with the menu look.
        return cell ? cell->findChild<Label*>("menuName") : nullptr;
    }

    // Declared first, so it is destroyed after screen_ and panel_'s owner pointer go away.
    std::unique_ptr<QWidget> window_;
    std::shared_ptr<RecordingTarget> screen_;
    TreeTableView* panel_ = nullptr;
};

// Codes 3 and 4 give the panel a height of 650 and the rule a height of 698. Codes 1 and 2 give
// 953 and 954. The rule always stands one pixel right of the 298-wide panel, at x 299. The header,
// table and title keep the same frames for every code.
TEST_F(TreeTableViewTest, PanelElementsInEveryOrientation) {
    struct Expected {
        int orientation;
        QRect panel;
        QRect rule;
    };
    const Expected table[] = {
        {3, QRect(0, 0, 298, 650), QRect(299, 0, 1, 698)},
        {1, QRect(0, 0, 298, 953), QRect(299, 0, 1, 954)},
        {4, QRect(0, 0, 298, 650), QRect(299, 0, 1, 698)},
        {2, QRect(0, 0, 298, 953), QRect(299, 0, 1, 954)},
    };
    // The menu is loaded once, before the loop, so the row count and selection checks inside it
    // show that they survive each changeScr rather than being set again.
    panel_->reloadAllData(SettingsPages::menu());
    for (const Expected& expected : table) {
        panel_->changeScr(expected.orientation);
        SCOPED_TRACE(expected.orientation);
        EXPECT_EQ(panel_->current(), expected.orientation);
        EXPECT_EQ(View::frame(panel_), expected.panel);
        auto* rule = static_cast<ImageView*>(View::viewWithTag(panel_, TreeTableView::kRuleTag));
        // An ASSERT failure here returns from the whole test, so a missing rule also skips the
        // codes still left in the table.
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(View::frame(rule), expected.rule);
        EXPECT_EQ(rule->imageName(), "横2");
        EXPECT_FALSE(rule->image().isNull());
        auto* header =
            static_cast<ImageView*>(View::viewWithTag(panel_, TreeTableView::kHeaderTag));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(View::frame(header), QRect(1, -1, 298, 46));
        EXPECT_EQ(header->imageName(), "通用左栏顶部");
        EXPECT_FALSE(header->image().isNull());
        EXPECT_EQ(View::frame(panel_->tableView()), QRect(0, 45, 298, 590));
        EXPECT_EQ(View::frame(panel_->titleLabel()), QRect(0, 0, 298, 46));
        // the menu keeps its rows and its first row selected through every turn
        EXPECT_EQ(panel_->tableView()->numberOfRows(), 9);
        EXPECT_EQ(panel_->tableView()->selectedRow(), 0);
    }
    // a code that is no orientation is kept but moves nothing
    panel_->changeScr(1);
    panel_->changeScr(7);
    EXPECT_EQ(panel_->current(), 7);
    EXPECT_EQ(View::frame(panel_), QRect(0, 0, 298, 953));
}

// Runs straight after SetUp with no records loaded. The title is centred horizontally and has a
// white drop shadow offset one pixel to the right, and the table already has scrolling turned off.
TEST_F(TreeTableViewTest, HeaderReadsSettingsInBoldWithWhiteShadow) {
    Label* title = panel_->titleLabel();
    EXPECT_EQ(title->text(), "设置");
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pixelSize(), 22);
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(title->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->offset(), QPointF(1, 0));
    EXPECT_EQ(shadow->color(), QColor(Qt::white));
    EXPECT_FALSE(panel_->tableView()->isScrollEnabled());
}

// Rows stack at row * 60: row 8, for example, has the frame (0, 480, 298, 60). Each row's menuName
// label sits at (32, 10) inside its cell.
TEST_F(TreeTableViewTest, SettingsMenuDrawsNineNamedRowsWithTheFirstSelected) {
    panel_->changeScr(3);
    Json menu = SettingsPages::menu();
    panel_->reloadAllData(menu);
    TableView* table = panel_->tableView();
    ASSERT_EQ(table->numberOfRows(), 9);
    EXPECT_EQ(table->rowHeight(), 60);
    const char* names[] = {"帐号",     "用户等级",           "容量",
                           "版本",     "只在wifi环境下下载", "修改密码",
                           "版权信息", "关于Tavori网盘",     "意见反馈"};
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row);
        // Each record in data() is an object holding only a "name" key, in menu order.
        EXPECT_EQ(panel_->data()[row], Json({{"name", names[row]}}));
        TableViewCell* cell = table->cellForRow(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(View::frame(cell), QRect(0, row * 60, 298, 60));
        Label* label = rowLabel(cell);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), names[row]);
        EXPECT_EQ(View::frame(label), QRect(32, 10, 200, 40));
        EXPECT_EQ(label->font().pixelSize(), 18);
        EXPECT_EQ(label->textColor(), QColor(Qt::black));
        // Only row 0 is marked, and currentCell() points at that same cell.
        EXPECT_EQ(cell->isSelected(), row == 0);
    }
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_EQ(panel_->currentCell(), table->cellForRow(0));
    // drawing selects nothing on its own: no page is asked for
    drainRunLoop();
    EXPECT_TRUE(screen_->calls.empty());
}

// The order 3, 8, 0 moves the selection both down and back up. Each click at (150, 30) falls
// inside the 298×60 cell.
TEST_F(TreeTableViewTest, TappingARowReportsShowMenuWithItsRecord) {
    panel_->reloadAllData(SettingsPages::menu());
    TableView* table = panel_->tableView();
    for (int row : {3, 8, 0}) {
        SCOPED_TRACE(row);
        std::size_t before = screen_->calls.size();
        QTest::mouseClick(table->cellForRow(row), Qt::LeftButton, {}, QPoint(150, 30));
        // The count is taken before each click, so the wait succeeds only once a call beyond the
        // earlier ones is recorded. The last call must then carry this row's record.
        ASSERT_TRUE(screen_->waitForCalls(before + 1));
        EXPECT_EQ(screen_->calls.back().handler, "showMenu:");
        EXPECT_EQ(screen_->calls.back().value.json(), panel_->data()[row]);
        EXPECT_EQ(table->selectedRow(), row);
        EXPECT_EQ(panel_->currentCell(), table->cellForRow(row));
        EXPECT_TRUE(table->cellForRow(row)->isSelected());
    }
}

// Turning the device redraws the menu; the page shown is still the one marked.
TEST_F(TreeTableViewTest, TurningTheDeviceKeepsTheChosenRowMarked) {
    panel_->reloadAllData(SettingsPages::menu());
    TableView* table = panel_->tableView();
    // This is the first tap of the test, so exactly one recorded call is awaited.
    QTest::mouseClick(table->cellForRow(6), Qt::LeftButton, {}, QPoint(150, 30));
    ASSERT_TRUE(screen_->waitForCalls(1));
    // Codes 1 and 3 cover both panel heights seen in the first test.
    for (int orientation : {1, 3}) {
        SCOPED_TRACE(orientation);
        panel_->changeScr(orientation);
        EXPECT_EQ(table->selectedRow(), 6);
        EXPECT_TRUE(table->cellForRow(6)->isSelected());
        EXPECT_FALSE(table->cellForRow(0)->isSelected());
        EXPECT_EQ(panel_->currentCell(), table->cellForRow(6));
    }
    // a menu drawn anew starts at its first page
    panel_->reloadAllData(SettingsPages::menu());
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(TreeTableViewTest, OtherListsShowNamesWithoutTheMenuLook) {
    // eight items, or nine not starting with "帐号", are not the settings menu
    Json shortList = SettingsPages::menu();
    shortList.erase(shortList.end() - 1);
    Json renamed = SettingsPages::menu();
    renamed[0]["name"] = "其他";
    for (const Json& records : {shortList, renamed}) {
        panel_->reloadAllData(records);
        TableView* table = panel_->tableView();
        ASSERT_EQ(table->numberOfRows(), static_cast<int>(records.size()));
        // -1 is what the table reports when no row is selected.
        EXPECT_EQ(table->selectedRow(), -1);
        TableViewCell* first = table->cellForRow(0);
        ASSERT_NE(first, nullptr);
        // Plain rows have no menuName label and show the record's name in the cell's own
        // textLabel.
        EXPECT_EQ(rowLabel(first), nullptr);
        EXPECT_EQ(first->textLabel()->text().toStdString(), records[0]["name"]);
    }
    // and the empty list draws no rows
    panel_->reloadAllData(Json::array());
    EXPECT_EQ(panel_->tableView()->numberOfRows(), 0);
    // With no rows, currentCell() is null.
    EXPECT_EQ(panel_->currentCell(), nullptr);
}

}  // namespace
}  // namespace kelvo::test
