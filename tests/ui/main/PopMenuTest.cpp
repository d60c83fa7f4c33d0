/*
 * Tests two long-press menus. PopMenuViewController2 is the file action menu: its callback reports
 * an action number and the record the menu was built with. PopMenuViewController is the sort menu:
 * it sends "reSort:" to the main screen and stores the chosen sort code in Config. FileMenuTest
 * appends every callback to actions_ and records_. SortMenuTest gives each test a fresh home and
 * settings record and a recording presenter, and keeps one menu across open() calls, so later taps
 * run against the state earlier ones left behind.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTest>

#include "beans/Config.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/main/PopMenuViewController.h"
#include "ui/main/PopMenuViewController2.h"

namespace kelvo::test {

namespace {

// Only the cells the table currently shows are read, in the order visibleCells gives them, so
// comparing with an expected list checks both the texts and their order.
std::vector<std::string> rowTexts(TableView* table) {
    std::vector<std::string> texts;
    for (TableViewCell* cell : table->visibleCells()) {
        texts.push_back(cell->textLabel()->text().toStdString());
    }
    return texts;
}

// A missing cell fails the test and returns from this helper before the click; the calling test
// goes on with its next step.
void tapRow(TableView* table, int row) {
    TableViewCell* cell = table->cellForRow(row);
    ASSERT_NE(cell, nullptr) << "row " << row;
    QTest::mouseClick(cell, Qt::LeftButton);
}

// The file action menu of a long press, with what its choices report.
class FileMenuTest : public ::testing::Test {
  protected:
    // The callback captures this, so a menu must not be used after its fixture is gone. Each pick
    // appends the action number and the record the menu was handed. The view is shown so its rows
    // can be clicked.
    std::shared_ptr<PopMenuViewController2> make(const Json& record) {
        auto menu = PopMenuViewController2::initWithParent(
            [this](int action, const Json& chosen) {
                actions_.push_back(action);
                records_.push_back(chosen);
            },
            record);
        menu->view()->show();
        return menu;
    }

    std::vector<int> actions_;
    std::vector<Json> records_;
};

TEST_F(FileMenuTest, RowsAndTheirActionsFollowTheRecordsType) {
    struct Case {
        Json record;
        std::vector<std::string> texts;
        std::vector<int> actions;
    };
    // Only "Directory" drops the first row. A file, and a record with no "type" at all, get the
    // extra first row with action 0, which shifts delete and rename to rows 1 and 2 while their
    // action numbers stay 1 and 2.
    const Case cases[] = {
        {{{"name", "Docs"}, {"type", "Directory"}}, {"删除", "重命名"}, {1, 2}},
        {{{"name", "a.txt"}, {"type", "File"}}, {"后台打开", "删除", "重命名"}, {0, 1, 2}},
        // a record the listing did not type is not taken for a folder
        {{{"name", "odd"}}, {"后台打开", "删除", "重命名"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.dump());
        // Cleared for each case so that actions_ holds only the clicks on this case's menu.
        actions_.clear();
        records_.clear();
        auto menu = make(c.record);
        TableView* table = menu->tableView();
        EXPECT_EQ(table->size(), QSize(215, 240));
        EXPECT_EQ(table->rowHeight(), 50);
        EXPECT_EQ(rowTexts(table), c.texts);
        // Tapping every row in turn makes actions_ list the action numbers in row order, for
        // example {0, 1, 2} for "a.txt".
        for (int row = 0; row < static_cast<int>(c.texts.size()); ++row) {
            tapRow(table, row);
        }
        EXPECT_EQ(actions_, c.actions);
        // Every report carries the record the menu was built with, unchanged.
        for (const Json& chosen : records_) {
            EXPECT_EQ(chosen, c.record);
        }
    }
}

TEST_F(FileMenuTest, AReusedMenuRebuildsItsRowsForTheNewRecord) {
    const Json file = {{"name", "a.txt"}, {"type", "File"}};
    const Json folder = {{"name", "Docs"}, {"type", "Directory"}};
    // Built for a file with three rows, then handed a folder. Only after reLoad should the rows
    // match the new record.
    auto menu = make(file);
    menu->setFileList(folder);
    menu->reLoad();

    ASSERT_EQ(rowTexts(menu->tableView()), (std::vector<std::string>{"删除", "重命名"}));
    tapRow(menu->tableView(), 1);

    // "重命名" of a folder is a rename, not the delete that stood second for the file
    EXPECT_EQ(actions_, std::vector<int>{2});
    EXPECT_EQ(records_, std::vector<Json>{folder});
    // Two rows, not three, so no row is left over from the file.
    EXPECT_EQ(menu->tableView()->numberOfRows(), 2);
}

// The sort menu over a fresh home (so a fresh settings record) and a main screen that
// records "reSort:".
class SortMenuTest : public ::testing::Test {
  protected:
    // The temp home comes before the Config reset, so the settings record is read from the new
    // home. The recording presenter replaces the Qt one, so the loading texts can be read
    // afterwards.
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        Config::resetForTesting();
        presenter_ = RecordingPresenter::install();
        screen_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"reSort:"}, true);
    }
    // Undoes SetUp in reverse order. The menu is dropped and the run loop drained before the Qt
    // presenter is put back; the home goes last, after Config no longer points into it.
    void TearDown() override {
        menu_.reset();
        drainRunLoop();
        QtPresenter::install();
        Config::resetForTesting();
        home_.reset();
    }

    // The controller is created only once, or again after menu_.reset(). Later calls reload and
    // show that same controller, so state from earlier taps carries over.
    PopMenuViewController& open() {
        if (!menu_) {
            menu_ = PopMenuViewController::initWithParent(screen_);
        }
        menu_->reLoad();
        menu_->view()->show();
        return *menu_;
    }
    // The ASSERT only leaves this helper; the caller goes on.
    static void saveSort(int code) {
        auto config = Config::config();
        config->showFileSort = code;
        ASSERT_TRUE(config->update());
    }
    // The rows whose arrow shows.
    std::vector<int> arrowRows() const {
        // Only rows 0 to 3 are checked. isVisibleTo(cell) judges the arrow relative to its own
        // cell, so the result does not depend on whether the menu window is on screen.
        std::vector<int> rows;
        for (int row = 0; row < 4; ++row) {
            TableViewCell* cell = menu_->tableView()->cellForRow(row);
            if (cell && PopMenuViewController::arrow(cell)->isVisibleTo(cell)) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    QString arrowPicture(int row) const {
        // The arrow is read as an ImageView to get the name of the picture it shows.
        auto* arrow = static_cast<ImageView*>(
            PopMenuViewController::arrow(menu_->tableView()->cellForRow(row)));
        return arrow->imageName();
    }

    std::unique_ptr<TempHome> home_;
    std::shared_ptr<RecordingPresenter> presenter_;
    std::shared_ptr<RecordingTarget> screen_;
    std::shared_ptr<PopMenuViewController> menu_;
};

TEST_F(SortMenuTest, FourRowsOfSixtyPointsInAWhiteMenu) {
    PopMenuViewController& menu = open();
    TableView* table = menu.tableView();

    // Rows are 60 high here, against 50 in the file menu. Before any choice, each cell's number
    // equals its row index and no arrow shows.
    EXPECT_EQ(table->size(), QSize(215, 240));
    EXPECT_EQ(table->rowHeight(), 60);
    EXPECT_EQ(rowTexts(table),
              (std::vector<std::string>{"按名字排序", "修改时间", "类型", "大小"}));
    for (int row = 0; row < 4; ++row) {
        TableViewCell* cell = table->cellForRow(row);
        EXPECT_EQ(PopMenuViewController::number(cell), row);
        EXPECT_EQ(View::frame(PopMenuViewController::arrow(cell)), QRect(175, 25, 8, 12));
    }
    EXPECT_TRUE(arrowRows().empty());
}

TEST_F(SortMenuTest, FirstChoiceSortsDescendingAndEachNextChoiceTurnsTheOrder) {
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        PopMenuViewController& menu = open();
        // Codes are (row + 1) * 10, plus 1 for descending. Row 2 gives 31, so three taps expect
        // 31, 30 and 31 again.
        const int descending = (row + 1) * 10 + 1;
        const int expected[] = {descending, descending - 1, descending};
        for (int code : expected) {
            // The call count is taken before the tap, so the wait is for exactly the call this tap
            // causes.
            std::size_t before = screen_->calls.size();
            tapRow(menu.tableView(), row);
            ASSERT_TRUE(screen_->waitForCalls(before + 1));

            EXPECT_EQ(screen_->calls.back().value.text(), std::to_string(code));
            EXPECT_EQ(PopMenuViewController::number(menu.tableView()->cellForRow(row)), code);
            EXPECT_EQ(arrowRows(), std::vector<int>{row});
            // A code ending in 1 shows the picture 向下箭头; any other code shows 向上箭头.
            EXPECT_EQ(arrowPicture(row), code % 10 == 1 ? "向下箭头" : "向上箭头");
            EXPECT_EQ(menu.lastCell(), menu.tableView()->cellForRow(row));
            // stored, not only kept in memory
            Config::resetForTesting();
            EXPECT_EQ(Config::config()->showFileSort, code);
        }
    }
    // The presenter's last loading text must be the re-sort message.
    EXPECT_EQ(presenter_->loadings.back(), "正在重新排列文件…");
}

TEST_F(SortMenuTest, TheSavedSortRowShowsItsArrow) {
    struct Case {
        int saved;
        std::vector<int> rows;
        const char* picture;
    };
    // The tens digit picks the row (21 gives row 1) and the last digit picks the arrow. A saved 0,
    // a 51 (there is no fifth row) and a -11 show no arrow.
    const Case cases[] = {
        {0, {}, ""},           {11, {0}, "向下箭头"}, {10, {0}, "向上箭头"},
        {21, {1}, "向下箭头"}, {30, {2}, "向上箭头"}, {41, {3}, "向下箭头"},
        {40, {3}, "向上箭头"}, {51, {}, ""},          {-11, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        saveSort(c.saved);
        // A new controller is made each time, so the arrow must come from the saved code and not
        // from taps.
        menu_.reset();
        open();
        EXPECT_EQ(arrowRows(), c.rows);
        if (!c.rows.empty()) {
            EXPECT_EQ(arrowPicture(c.rows[0]), c.picture);
            EXPECT_EQ(menu_->lastCell(), menu_->tableView()->cellForRow(c.rows[0]));
        }
    }
}

TEST_F(SortMenuTest, ChoosingAnotherRowMovesTheArrow) {
    // Row 1 is marked first. Tapping row 3 gives 41, the descending first choice for a new row,
    // and takes the arrow off row 1.
    saveSort(21);
    PopMenuViewController& menu = open();
    tapRow(menu.tableView(), 3);
    ASSERT_TRUE(screen_->waitForCalls(1));

    EXPECT_EQ(arrowRows(), std::vector<int>{3});
    EXPECT_EQ(Config::config()->showFileSort, 41);
    // shown again, the menu keeps the arrow on the new row
    open();
    EXPECT_EQ(arrowRows(), std::vector<int>{3});
}

}  // namespace

}  // namespace kelvo::test
