/*
 * Base table that puts a header cell in row 0 and one record in each later row, leaves making
 * cells and handling selection to subclasses, and switches between two frames by orientation.
 */
#include "ui/main/RecordTable.h"

#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

RecordTable::RecordTable(QRect portraitFrame, QRect landscapeFrame, int rowHeight, QWidget* parent)
    : TableView(parent), portraitFrame_(portraitFrame), landscapeFrame_(landscapeFrame) {
    setRowHeight(rowHeight);
    // The row count is the records plus one for the header, and row r shows data_[r − 1].
    setDataSource([this] { return static_cast<int>(data_.size()) + 1; },
                  [this](TableView& table, int row) {
                      return row == 0 ? headerCell() : recordCell(table, row, data_[row - 1]);
                  });
    // recordAt filters out the header and any row past the end, so selecting the header does
    // nothing.
    onSelectRow([this](int row) {
        if (const Json* record = recordAt(row)) {
            selectedRecord(*record);
        }
    });
}

bool RecordTable::landscape() const {
    return ViewController::isLandscape(current_);
}

void RecordTable::changeScr(int orientation) {
    // Stored before landscape() reads it to choose the frame.
    current_ = orientation;
    View::setFrame(this, landscape() ? landscapeFrame_ : portraitFrame_);
    reloadData();
}

void RecordTable::setRecords(SortedRecords records) {
    data_ = std::move(records);
}

const Json* RecordTable::recordAt(int row) const {
    if (row < 1 || row > static_cast<int>(data_.size())) {
        return nullptr;
    }
    return &data_[static_cast<std::size_t>(row - 1)];
}

}  // namespace kelvo
