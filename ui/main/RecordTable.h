#pragma once

#include <vector>

#include <QRect>

#include "app/Value.h"
#include "files/SortedRecords.h"
#include "ui/kit/views/TableView.h"

namespace kelvo {

class TableViewCell;

// A table of records under a header row, in the frame of its orientation: the shape the
// folder's list (TableViewList) and the recent uploads (RecentlyTableViewList) share. Row 0 is
// the header; row r shows record r - 1. Main thread only.
class RecordTable : public TableView {
  public:
    // Stores the orientation code, takes the frame of its orientation and reloads.
    void changeScr(int orientation);
    int current() const { return current_; }
    const SortedRecords& data() const { return data_; }

  protected:
    RecordTable(QRect portraitFrame, QRect landscapeFrame, int rowHeight, QWidget* parent);

    bool landscape() const;
    // Shows these records, in this order, after the header.
    void setRecords(SortedRecords records);
    // The record of a row; none for the header or a row past the end.
    const Json* recordAt(int row) const;

    // The header, made anew for every showing: there is one, and rows never take its fonts.
    virtual TableViewCell* headerCell() = 0;
    virtual TableViewCell* recordCell(TableView& table, int row, const Json& record) = 0;
    virtual void selectedRecord(const Json& record) = 0;

  private:
    SortedRecords data_;
    QRect portraitFrame_;
    QRect landscapeFrame_;
    int current_ = 3;
};

}  // namespace kelvo
