#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "ui/kit/views/ScrollView.h"

namespace kelvo {

class TableViewCell;

// A one-section table of fixed-height rows over a scroll view. Rows come from a data source
// given as two callbacks; only the rows in view have cells, and a cell that scrolls away is
// kept for dequeueReusableCell under its identifier, so a folder of ten thousand entries
// makes a screenful of cells, not ten thousand. Of the cells kept, only about a screenful
// stays: older ones are dropped (their identifiers were of rows far away).
class TableView : public ScrollView {
    Q_OBJECT
  public:
    using NumberOfRows = std::function<int()>;
    // The cell for a row: one from dequeueReusableCell, or a new one the table then owns.
    using CellForRow = std::function<TableViewCell*(TableView& table, int row)>;

    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(NumberOfRows numberOfRows, CellForRow cellForRow);
    // didSelectRowAtIndexPath: a tap on a row's cell (not on a button inside it).
    void onSelectRow(std::function<void(int row)> selected) { selected_ = std::move(selected); }

    void setRowHeight(int points);
    int rowHeight() const { return rowHeight_; }
    void setSeparatorVisible(bool visible);

    // Asks the data source again for the number of rows and the cells in view; clears the
    // selection.
    void reloadData();
    int numberOfRows() const { return rows_; }
    // A kept cell of that identifier, made ready for its new row, or null.
    TableViewCell* dequeueReusableCell(const QString& identifier);

    // The cell of a row in view, else null.
    TableViewCell* cellForRow(int row) const;
    // In row order.
    std::vector<TableViewCell*> visibleCells() const;
    // The row at a point of the table's own (not the content's) coordinates, -1 for none.
    int rowAt(const QPoint& point) const;
    // In content coordinates.
    QRect rectForRow(int row) const;
    void scrollToRow(int row, bool animated);

    void selectRow(int row);
    void deselectRow(int row);
    int selectedRow() const { return selectedRow_; }

  protected:
    void layoutSubviews() override;

  private:
    void retire(TableViewCell* cell);
    void showCell(TableViewCell* cell, int row);
    void trimKeptCells();
    void tapped(TableViewCell* cell);

    NumberOfRows numberOfRows_;
    CellForRow cellForRow_;
    std::function<void(int)> selected_;
    int rowHeight_ = 44;
    int rows_ = 0;
    int selectedRow_ = -1;
    bool separatorVisible_ = true;
    bool laying_ = false;
    std::map<int, TableViewCell*> visible_;
    std::map<QString, std::vector<TableViewCell*>> kept_;
    // Kept cells, oldest first, for dropping.
    std::deque<TableViewCell*> keptOrder_;
};

}  // namespace kelvo
