#pragma once

#include <QPointer>
#include <QSize>

#include "ui/kit/views/TableView.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

class TableViewCell;

// A menu a popover shows: a white table of a fixed size whose rows the menu gives, choosing
// a row calls selectRow. The shape both menus of the main screen share: the sort menu
// (PopMenuViewController) and a record's menu (PopMenuViewController2).
class PopMenu : public ViewController {
  public:
    TableView* tableView() const { return table_; }
    // didSelectRowAtIndexPath:
    virtual void selectRow(int row) = 0;

  protected:
    PopMenu(QSize size, int rowHeight, bool scrolls);

    QWidget* loadView() override;
    // Makes the view if it is not there yet and reloads the rows.
    void reloadRows();

    virtual int rowCount() const = 0;
    virtual TableViewCell* cellForRow(TableView& table, int row) = 0;

    QPointer<TableView> table_;

  private:
    QSize size_;
    int rowHeight_;
    bool scrolls_;
};

}  // namespace kelvo
