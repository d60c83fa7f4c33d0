/*
 * Tests a table view that shows rows of fixed height through reusable cells. It makes cells only
 * for the rows in view and recycles them by identifier as the table scrolls. The fixture supplies
 * a row count and a cell factory through setDataSource, counting new cells in made_ and selections
 * in selected_; liveCells flushes deferred deletions before counting. The tests check cell counts
 * over 10000 rows, bounded storage with per-row identifiers, tap selection, and that a button in a
 * cell keeps its tap. They also cover drags that scroll without selecting, a reload with fewer
 * rows, row geometry and an empty table.
 */
#include "ui/kit/views/TableView.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/RunLoop.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableViewCell.h"

namespace kelvo {
namespace {

constexpr int kRowHeight = 44;
// 440 / 44 = 10, so exactly ten whole rows fit when the offset is a multiple of the row height.
constexpr int kRowsInView = 10;

// A table of 320 × 440 points (ten rows in view) over a list of row texts.
class TableViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(320, 440);
        table_ = new TableView(window_.get());
        table_->setGeometry(0, 0, 320, 440);
        table_->setRowHeight(kRowHeight);
        table_->onSelectRow([this](int row) { selected_.push_back(row); });
        window_->show();
    }

    // Cells are reused under `identifier(row)`.
    void serve(int rows, std::function<QString(int)> identifier) {
        // The count lambda reads rows_ on every call, so a test can change rows_ and call
        // reloadData to shrink the table.
        rows_ = rows;
        table_->setDataSource([this] { return rows_; },
                              [this, identifier](TableView& table, int row) {
                                  QString id = identifier(row);
                                  // A new cell is made only when the table has no free cell under
                                  // this row's identifier; made_ counts those, so it measures
                                  // reuse.
                                  TableViewCell* cell = table.dequeueReusableCell(id);
                                  if (!cell) {
                                      cell = new TableViewCell(id);
                                      ++made_;
                                  }
                                  // Every cell's text is set to its row, which lets
                                  // expectCellsShowTheirRows catch a cell showing the wrong row
                                  // after reuse.
                                  cell->textLabel()->setText(QString("row %1").arg(row));
                                  return cell;
                              });
        table_->reloadData();
    }

    // Cells alive, after the ones dropped are really gone.
    int liveCells() const {
        // Dropped cells may still exist until deferred deletions run; flushing them first means
        // findChildren counts only cells still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<int>(table_->findChildren<TableViewCell*>().size());
    }

    void expectCellsShowTheirRows() {
        for (TableViewCell* cell : table_->visibleCells()) {
            // The row is derived from the cell's y in content coordinates; for example, y = 132
            // gives 132 / 44 = row 3.
            int row = cell->geometry().y() / kRowHeight;
            EXPECT_EQ(cell->textLabel()->text(), QString("row %1").arg(row));
            EXPECT_EQ(table_->cellForRow(row), cell);
        }
    }

    std::unique_ptr<QWidget> window_;
    TableView* table_ = nullptr;
    int rows_ = 0;
    int made_ = 0;
    std::vector<int> selected_;
};

TEST_F(TableViewTest, OnlyTheRowsInViewHaveCells) {
    serve(10000, [](int) { return QString("file"); });

    EXPECT_EQ(table_->numberOfRows(), 10000);
    EXPECT_EQ(table_->contentSize(), QSize(320, 10000 * kRowHeight));
    EXPECT_EQ(table_->visibleCells().size(), static_cast<size_t>(kRowsInView));
    expectCellsShowTheirRows();
}

TEST_F(TableViewTest, ScrollingThroughTenThousandRowsReusesCells) {
    serve(10000, [](int) { return QString("file"); });

    // A step of 97 is not a multiple of 44, so most offsets stop mid-row, and then 11 rows are
    // partly in view. That is why the bound allows 10 + 2 cells.
    for (int y = 0; y <= table_->maximumContentOffset().y(); y += 97) {
        table_->setContentOffset(QPoint(0, y));
    }
    // Ends exactly at the largest offset, so the last row, 9999, must have a cell.
    table_->setContentOffset(table_->maximumContentOffset());

    EXPECT_LE(made_, kRowsInView + 2);
    EXPECT_LE(liveCells(), kRowsInView + 2);
    EXPECT_EQ(table_->cellForRow(9999)->textLabel()->text(), "row 9999");
    expectCellsShowTheirRows();
}

TEST_F(TableViewTest, CellsKeptByRowIdentifiersStayBounded) {
    // identifiers of their own per row, as rows reused by a record's checksum are
    serve(10000, [](int row) { return QString("row%1").arg(row); });

    for (int y = 0; y <= table_->maximumContentOffset().y(); y += 131) {
        table_->setContentOffset(QPoint(0, y));
        // what the event loop does between two scroll steps
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With 10 rows in view, at most 26 cells may exist at once, however far the table has
    // scrolled.
    EXPECT_LE(liveCells(), 2 * kRowsInView + 6);
    expectCellsShowTheirRows();

    // scrolling back a little finds the kept cells of those rows
    int madeBefore = made_;
    // Going back one row must find a kept cell under that row's identifier rather than make a new
    // one.
    table_->setContentOffset(table_->contentOffset() - QPoint(0, kRowHeight));
    EXPECT_EQ(made_, madeBefore);
}

TEST_F(TableViewTest, TapSelectsTheRow) {
    serve(50, [](int) { return QString("file"); });
    // With the offset at 5 rows, row 8 sits at view y = (8 - 5) · 44 = 132.
    table_->setContentOffset(QPoint(0, 5 * kRowHeight));

    TableViewCell* cell = table_->cellForRow(8);
    ASSERT_NE(cell, nullptr);
    // on the label inside: the cell still takes the tap
    QTest::mouseClick(cell->textLabel(), Qt::LeftButton, {}, QPoint(5, 5));

    EXPECT_EQ(selected_, std::vector<int>{8});
    EXPECT_EQ(table_->selectedRow(), 8);
    EXPECT_TRUE(cell->isSelected());

    // Selecting row 9 is reported too, and it clears row 8's selected state, so only one row is
    // selected at a time.
    QTest::mouseClick(table_->cellForRow(9), Qt::LeftButton);
    EXPECT_EQ(selected_, (std::vector<int>{8, 9}));
    EXPECT_FALSE(cell->isSelected());
    EXPECT_TRUE(table_->cellForRow(9)->isSelected());
}

TEST_F(TableViewTest, ButtonInACellKeepsItsTap) {
    int clicks = 0;
    rows_ = 5;
    // These cells never get text; each gets one button when first made, and a reused cell keeps
    // its button.
    table_->setDataSource([this] { return rows_; },
                          [&](TableView& table, int) {
                              TableViewCell* cell = table.dequeueReusableCell("check");
                              if (!cell) {
                                  cell = new TableViewCell("check");
                                  auto* check = new QPushButton("✓", cell->contentView());
                                  check->setGeometry(5, 5, 30, 30);
                                  QObject::connect(check, &QPushButton::clicked, [&] { ++clicks; });
                              }
                              return cell;
                          });
    table_->reloadData();

    auto* check = table_->cellForRow(2)->contentView()->findChild<QPushButton*>();
    QTest::mouseClick(check, Qt::LeftButton);

    EXPECT_EQ(clicks, 1);
    // The button takes the tap, so no row is selected.
    EXPECT_TRUE(selected_.empty());
}

TEST_F(TableViewTest, DragScrollsWithoutSelecting) {
    serve(100, [](int) { return QString("file"); });
    // QPointer turns null if the cell is deleted while the table scrolls, which the later
    // ASSERT_TRUE(cell) checks.
    QPointer<TableViewCell> cell = table_->cellForRow(6);

    QTest::mousePress(cell, Qt::LeftButton, {}, QPoint(100, 20));
    // the rest of the touch to the window: the cell moves with the content
    QPoint start = cell->mapTo(window_.get(), QPoint(100, 20));
    // The press goes to the cell, and the moves go to the window in steps of 40 points, up to 200
    // points upward.
    for (int y = 0; y >= -200; y -= 40) {
        QTest::mouseMove(window_.get(), start + QPoint(0, y));
    }
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, start + QPoint(0, -200));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !table_->isDecelerating(); }, 5));

    // The finger moved 200 points, so the offset is at least that once deceleration ends.
    EXPECT_GE(table_->contentOffset().y(), 200);
    // the pressed cell lost its highlight when the drag took the touch
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(selected_.empty());
    EXPECT_EQ(table_->selectedRow(), -1);
    expectCellsShowTheirRows();
}

TEST_F(TableViewTest, ReloadWithFewerRowsKeepsTheOffsetInsideAndClearsTheSelection) {
    serve(1000, [](int) { return QString("file"); });
    // The offset is at row 500 and row 505 is selected, both beyond what 20 rows can hold.
    table_->setContentOffset(QPoint(0, 500 * kRowHeight));
    table_->selectRow(505);

    rows_ = 20;
    table_->reloadData();

    // 20 rows are 880 points tall, so the largest offset is 880 - 440 = 440, which is 10 rows, and
    // the offset is clamped to it.
    EXPECT_EQ(table_->contentOffset().y(), 10 * kRowHeight);
    EXPECT_EQ(table_->selectedRow(), -1);
    EXPECT_EQ(table_->visibleCells().size(), static_cast<size_t>(kRowsInView));
    for (TableViewCell* cell : table_->visibleCells()) {
        EXPECT_FALSE(cell->isSelected());
    }
    expectCellsShowTheirRows();
}

TEST_F(TableViewTest, RowGeometry) {
    serve(30, [](int) { return QString("file"); });
    table_->setContentOffset(QPoint(0, 100));

    EXPECT_EQ(table_->rectForRow(3), QRect(0, 3 * kRowHeight, 320, kRowHeight));
    // At offset 100, view y = 0 is content y = 100, which is row 100 / 44 = 2. View y = 439 is
    // content y = 539, which is row 12. View y = 500 lies below the 440-point view, so it gives
    // -1.
    EXPECT_EQ(table_->rowAt(QPoint(10, 0)), 100 / kRowHeight);
    EXPECT_EQ(table_->rowAt(QPoint(10, 439)), (100 + 439) / kRowHeight);
    EXPECT_EQ(table_->rowAt(QPoint(10, 500)), -1);

    // 30 rows are 1320 points tall. Scrolling to the last row stops at the largest offset, 1320 -
    // 440 = 880, rather than putting row 29 at the top.
    table_->scrollToRow(29, false);
    EXPECT_EQ(table_->contentOffset().y(), table_->maximumContentOffset().y());
}

TEST_F(TableViewTest, EmptyTableHasNoCells) {
    // With no rows there are no cells in view, rowAt gives -1, and no cell was ever made, or all
    // made were deleted.
    serve(0, [](int) { return QString("file"); });

    EXPECT_TRUE(table_->visibleCells().empty());
    EXPECT_EQ(table_->rowAt(QPoint(10, 10)), -1);
    EXPECT_EQ(liveCells(), 0);
}

}  // namespace
}  // namespace kelvo
