/*
 * Builds the menu's table lazily: the constructor only stores the size, row height and scrolling,
 * and loadView makes the white table and ties its rows, cells and selection to the subclass's
 * overrides.
 */
#include "ui/main/PopMenu.h"

#include <QPalette>

namespace kelvo {

PopMenu::PopMenu(QSize size, int rowHeight, bool scrolls)
    : size_(size), rowHeight_(rowHeight), scrolls_(scrolls) {}

QWidget* PopMenu::loadView() {
    table_ = new TableView;
    table_->resize(size_);
    table_->setAutoFillBackground(true);
    QPalette white = table_->palette();
    white.setColor(QPalette::Window, Qt::white);
    table_->setPalette(white);
    table_->setRowHeight(rowHeight_);
    table_->setScrollEnabled(scrolls_);
    table_->setDataSource([this] { return rowCount(); },
                          [this](TableView& table, int row) { return cellForRow(table, row); });
    table_->onSelectRow([this](int row) { selectRow(row); });
    return table_;
}

void PopMenu::reloadRows() {
    // view() runs loadView the first time, so table_ exists before reloadData.
    view();
    table_->reloadData();
}

}  // namespace kelvo
