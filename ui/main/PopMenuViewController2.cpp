/*
 * Builds a record's long-press menu. initWithParent makes the menu and at once fills its rows from
 * the record, the table draws them with one shared cell kind, and a choice hands the row's action
 * and a copy of the record to the callback.
 */
#include "ui/main/PopMenuViewController2.h"

#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"

namespace kelvo {

std::shared_ptr<PopMenuViewController2> PopMenuViewController2::initWithParent(Chosen target,
                                                                               const Json& record) {
    auto menu = std::shared_ptr<PopMenuViewController2>(
        new PopMenuViewController2(std::move(target), record));
    menu->reLoad();
    return menu;
}

PopMenuViewController2::PopMenuViewController2(Chosen target, const Json& record)
    : PopMenu(QSize(kWidth, kHeight), kRowHeight, false),
      target_(std::move(target)),
      fileList_(record) {}

std::vector<PopMenuViewController2::Row> PopMenuViewController2::rowsFor(const Json& record) {
    // Any record that is not an object whose "type" equals "Directory", including a non-object,
    // gets the file rows.
    bool folder = record.is_object() && record.contains("type") && record["type"] == "Directory";
    if (folder) {
        // The actions travel with the rows, so a folder's row 0 is kDelete, not kOpenInBackground.
        return {{"删除", kDelete}, {"重命名", kRename}};
    }
    return {{"后台打开", kOpenInBackground}, {"删除", kDelete}, {"重命名", kRename}};
}

TableViewCell* PopMenuViewController2::cellForRow(TableView& table, int row) {
    const QString identifier = "PopMenuCell";
    TableViewCell* cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = new TableViewCell(identifier);
        cell->setAccessoryType(TableViewCell::Accessory::None);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        cell->textLabel()->setTextColor(Qt::black);
        cell->textLabel()->setFontSize(kFontSize);
        cell->textLabel()->setTextAlignment(Qt::AlignCenter);
    }
    cell->textLabel()->setText(QString::fromUtf8(array_[static_cast<std::size_t>(row)].text));
    return cell;
}

void PopMenuViewController2::reLoad() {
    array_ = rowsFor(fileList_);
    reloadRows();
}

void PopMenuViewController2::selectRow(int row) {
    // An index outside the current rows does nothing.
    if (row < 0 || row >= static_cast<int>(array_.size())) {
        return;
    }
    if (table_) {
        table_->deselectRow(row);
    }
    // the record is copied: the owner may give the menu another one while it works
    Json record = fileList_;
    // With an empty callback, a choice does nothing beyond the deselection.
    if (target_) {
        target_(array_[static_cast<std::size_t>(row)].action, record);
    }
}

}  // namespace kelvo
