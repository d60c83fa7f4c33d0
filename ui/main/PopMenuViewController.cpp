/*
 * Draws the sort menu's rows and turns a choice into a sort code. Each cell's tag holds the code
 * its row last sent, and selectRow flips it between descending and ascending, moves the arrow,
 * reports "reSort" to the target and stores the code in the settings.
 */
#include "ui/main/PopMenuViewController.h"

#include "app/IZENTCommon.h"
#include "beans/Config.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

// The descending code of a row; one less is its ascending code.
int descendingCode(int row) {
    // Row 0 gives 11 and row 3 gives 41; the tens digit is the row plus one, which cellForRow
    // reads back with saved / 10.
    return (row + 1) * 10 + 1;
}

}  // namespace

std::shared_ptr<PopMenuViewController> PopMenuViewController::initWithParent(
    const std::shared_ptr<Target>& target) {
    return std::shared_ptr<PopMenuViewController>(new PopMenuViewController(target));
}

PopMenuViewController::PopMenuViewController(const std::shared_ptr<Target>& target)
    : PopMenu(QSize(kWidth, kHeight), kRowHeight, true), target_(target) {}

void PopMenuViewController::reLoad() {
    array_ = {"按名字排序", "修改时间", "类型", "大小"};
    reloadRows();
}

TableViewCell* PopMenuViewController::cellForRow(TableView& table, int row) {
    const QString& text = array_[static_cast<std::size_t>(row)];
    // one identifier per row, so that a cell comes back to its own row with its number
    QString identifier = QString::number(row) + text;
    TableViewCell* cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = new TableViewCell(identifier);
        // A new cell's number starts as its row index, which never equals the row's descending
        // code, so the row's first choice sorts descending.
        View::setTag(cell, row);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        cell->textLabel()->setTextColor(Qt::gray);
        cell->textLabel()->setTextAlignment(Qt::AlignCenter);
        auto* picture = new ImageView(cell->contentView());
        View::setTag(picture, kArrowTag);
        View::setFrame(picture, kArrowFrame);
        picture->hide();
    }
    cell->textLabel()->setText(text);
    int saved = Config::config()->showFileSort;
    QWidget* picture = arrow(cell);
    // A saved code of 0 or below shows no arrow. A code of 20, say, names row 1 (20 / 10 == 2)
    // with an ascending arrow, since 20 % 10 is not 1.
    if (saved > 0 && saved / 10 == row + 1) {
        static_cast<ImageView*>(picture)->setImage(
            QString(saved % 10 == 1 ? kDescending : kAscending));
        picture->show();
        lastCell_ = cell;
    } else {
        picture->hide();
    }
    return cell;
}

void PopMenuViewController::selectRow(int row) {
    TableViewCell* cell = table_ ? table_->cellForRow(row) : nullptr;
    if (!cell) {
        return;
    }
    // Only one arrow shows at a time, so the arrow of the last drawn or chosen cell is hidden
    // first.
    if (lastCell_) {
        arrow(lastCell_)->hide();
    }
    lastCell_ = cell;
    auto* picture = static_cast<ImageView*>(arrow(cell));
    int code = descendingCode(row);
    // The code alternates: row 1 with number 21 turns to 20 (ascending); with 20, or its starting
    // 1, it turns to 21.
    if (number(cell) == code) {
        --code;
        picture->setImage(QString(kAscending));
    } else {
        picture->setImage(QString(kDescending));
    }
    View::setTag(cell, code);
    picture->show();

    auto target = target_.lock();
    // The loading note covers the delegate's re-sort and is taken down after it returns, before
    // the code is stored.
    IZENTCommon::sampleLoading(target, std::string(kReSorting));
    if (target) {
        IZENTCommon::doDelegate(target, "reSort", Value(std::to_string(code)));
    }
    IZENTCommon::unLoading(std::nullopt, 0);
    auto config = Config::config();
    config->showFileSort = code;
    config->update();
}

int PopMenuViewController::number(const TableViewCell* cell) {
    return View::tag(cell);
}

QWidget* PopMenuViewController::arrow(const TableViewCell* cell) {
    return View::viewWithTag(cell->contentView(), kArrowTag);
}

}  // namespace kelvo
