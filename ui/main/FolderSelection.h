#pragma once

#include <functional>

#include <QPointer>
#include <QString>

#include <QFrame>

#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TextField.h"
#include "ui/main/FolderGrid.h"

namespace kelvo {

// The keyboard's place in the folder shown. The arrows move a selection over the entries as
// drawn (in the grid a row up or down is a row of tiles; in the list one row), marked by a
// frame around the tile or by the list's own selected row, and scrolled into view. Ctrl+F
// shows a field over the folder whose text keeps only the entries whose names hold it
// (without regard to case); Esc in it clears it, Enter goes back to the entries. Main thread
// only.
class FolderSelection {
  public:
    static constexpr const char* kFilterPlaceholder = "按名称筛选 (Esc 清除)";
    static constexpr QRect kFilterFrame{-270, 56, 260, 30};  // from the screen's right edge

    // What a key moves the selection to among `count` entries drawn `perRow` to a row: -1
    // when nothing is selected and there is nothing; an arrow from no selection takes the
    // first entry. Keys other than the four arrows leave it.
    static int moved(int index, int key, int count, int perRow);

    int index() const { return index_; }
    // A new folder is shown, or the entries were drawn afresh: no selection.
    void reset();
    // The entries were drawn into the grid of `area` with these columns, or into `list`.
    void drawnInGrid(ScrollView* area, const FolderGrid::Columns& columns, int count);
    void drawnInList(TableView* list, int count);
    // Moves by an arrow key.
    void move(int key);

    const QString& filter() const { return filter_; }
    // Shows the filter field on `screen` and gives it the keys; `changed` runs with every
    // change of its text (after the selection is reset).
    void showFilter(QWidget* screen, std::function<void()> changed);
    // Empties and hides the field (a new folder is shown); `changed` does not run.
    void clearFilter();
    TextField* filterField() const { return field_; }
    // Whether `name` is kept by the filter.
    bool keeps(const QString& name) const;

  private:
    void place();

    int index_ = -1;
    int count_ = 0;
    int perRow_ = 1;
    QPointer<ScrollView> area_;
    QPointer<TableView> list_;
    FolderGrid::Columns columns_{0, 0, 0};
    QPointer<QFrame> mark_;
    QString filter_;
    QPointer<TextField> field_;
    std::function<void()> changed_;
};

}  // namespace kelvo
