/*
 * Builds the table on ScrollView's layoutSubviews hook: each layout finds the rows covering the
 * view, retires the cells of rows gone from view and asks the data source for the new ones.
 * Retired cells with an identifier wait in kept_ for dequeueReusableCell, with keptOrder_ giving
 * their age, and trimKeptCells deletes the oldest beyond the limit; cells without an identifier
 * are deleted. Taps come back through each shown cell's tapped_ callback, which retiring clears.
 */
#include "ui/kit/views/TableView.h"

#include <algorithm>

#include "ui/kit/views/TableViewCell.h"

namespace kelvo {

namespace {
// Kept cells beyond the ones in view (which a scroll of a screenful can take again).
constexpr size_t kKeptBeyondVisible = 4;
}  // namespace

TableView::TableView(QWidget* parent) : ScrollView(parent) {
    setShowsHorizontalScrollIndicator(false);
}

void TableView::setDataSource(NumberOfRows numberOfRows, CellForRow cellForRow) {
    numberOfRows_ = std::move(numberOfRows);
    // Nothing is shown until reloadData asks the new source.
    cellForRow_ = std::move(cellForRow);
}

void TableView::setRowHeight(int points) {
    // At least 1, so the divisions by the row height in layoutSubviews and rowAt never divide by
    // zero.
    rowHeight_ = std::max(1, points);
    reloadData();
}

void TableView::setSeparatorVisible(bool visible) {
    separatorVisible_ = visible;
    for (auto& [row, cell] : visible_) {
        cell->setSeparatorVisible(visible);
    }
}

void TableView::reloadData() {
    for (auto& [row, cell] : visible_) {
        retire(cell);
    }
    visible_.clear();
    selectedRow_ = -1;
    rows_ = numberOfRows_ ? std::max(0, numberOfRows_()) : 0;
    // The content is as wide as the view and as tall as the rows, and an offset now past the end
    // is pulled back to the last position.
    setContentSize(QSize(width(), rows_ * rowHeight_));
    QPoint maximum = maximumContentOffset();
    if (contentOffset().y() > maximum.y()) {
        setContentOffset(QPoint(contentOffset().x(), maximum.y()));
    }
    layoutSubviews();
}

TableViewCell* TableView::dequeueReusableCell(const QString& identifier) {
    auto found = kept_.find(identifier);
    if (found == kept_.end() || found->second.empty()) {
        return nullptr;
    }
    TableViewCell* cell = found->second.back();
    found->second.pop_back();
    // The most recently kept cell of that kind is taken out of the age order as well, so trimming
    // cannot delete it while in use.
    keptOrder_.erase(std::find(keptOrder_.begin(), keptOrder_.end(), cell));
    cell->prepareForReuse();
    return cell;
}

void TableView::retire(TableViewCell* cell) {
    cell->hide();
    // A hidden cell stops reporting taps to the table.
    cell->tapped_ = nullptr;
    cell->setHighlighted(false);
    if (cell->reuseIdentifier().isEmpty()) {
        // deleted later: this may run inside the cell's own tap
        cell->deleteLater();
        return;
    }
    kept_[cell->reuseIdentifier()].push_back(cell);
    keptOrder_.push_back(cell);
}

void TableView::trimKeptCells() {
    // Example: 11 cells in view allow 15 kept cells, all identifiers together.
    size_t limit = visible_.size() + kKeptBeyondVisible;
    while (keptOrder_.size() > limit) {
        TableViewCell* oldest = keptOrder_.front();
        keptOrder_.pop_front();
        auto& sameKind = kept_[oldest->reuseIdentifier()];
        sameKind.erase(std::find(sameKind.begin(), sameKind.end(), oldest));
        if (sameKind.empty()) {
            kept_.erase(oldest->reuseIdentifier());
        }
        oldest->deleteLater();
    }
}

void TableView::showCell(TableViewCell* cell, int row) {
    if (cell->parentWidget() != contentView()) {
        cell->setParent(contentView());
    }
    // a data source may hand back a kept cell without asking for it
    auto kept = std::find(keptOrder_.begin(), keptOrder_.end(), cell);
    // Left in keptOrder_, the cell could be deleted by trimming while on screen.
    if (kept != keptOrder_.end()) {
        keptOrder_.erase(kept);
        auto& sameKind = kept_[cell->reuseIdentifier()];
        sameKind.erase(std::find(sameKind.begin(), sameKind.end(), cell));
    }
    cell->setGeometry(rectForRow(row));
    cell->setSelected(row == selectedRow_);
    cell->setSeparatorVisible(separatorVisible_);
    cell->tapped_ = [this](TableViewCell* tappedCell) { tapped(tappedCell); };
    cell->layoutSubviews();
    cell->show();
    visible_[row] = cell;
}

void TableView::layoutSubviews() {
    // The laying_ flag blocks re-entry, since the data source or a content-size change may start a
    // layout while this one runs.
    if (laying_ || !cellForRow_) {
        return;
    }
    // After a width change the content size is set again, and setContentSize runs this method with
    // the new width, so this pass stops.
    if (contentSize().width() != width()) {
        setContentSize(QSize(width(), rows_ * rowHeight_));
        return;
    }
    laying_ = true;
    int top = contentOffset().y();
    // Example: offset 100, height 480 and rows of 44 give rows 2 to 13 (579 / 44); a zero height
    // gives no rows.
    int first = std::max(0, top / rowHeight_);
    int last = height() > 0 ? std::min(rows_ - 1, (top + height() - 1) / rowHeight_) : -1;
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->first < first || it->first > last) {
            retire(it->second);
            it = visible_.erase(it);
        } else {
            // Cells still in view get their rect again, as the width may have changed.
            it->second->setGeometry(rectForRow(it->first));
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (visible_.count(row)) {
            continue;
        }
        // A null cell leaves the row empty, and the row is asked for again at the next layout.
        if (TableViewCell* cell = cellForRow_(*this, row)) {
            showCell(cell, row);
        }
    }
    trimKeptCells();
    laying_ = false;
}

TableViewCell* TableView::cellForRow(int row) const {
    auto found = visible_.find(row);
    return found != visible_.end() ? found->second : nullptr;
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    // visible_ is ordered by row, so the cells come in row order.
    for (auto& [row, cell] : visible_) {
        cells.push_back(cell);
    }
    return cells;
}

int TableView::rowAt(const QPoint& point) const {
    if (!rect().contains(point)) {
        return -1;
    }
    // The point is moved into content coordinates before dividing; a point below the last row
    // gives -1.
    int row = (point.y() + contentOffset().y()) / rowHeight_;
    return row >= 0 && row < rows_ ? row : -1;
}

QRect TableView::rectForRow(int row) const {
    return QRect(0, row * rowHeight_, width(), rowHeight_);
}

void TableView::scrollToRow(int row, bool animated) {
    if (row < 0 || row >= rows_) {
        return;
    }
    // The row's top goes to the view's top, except near the end, where the offset stops at the
    // maximum.
    int y = std::clamp(row * rowHeight_, 0, maximumContentOffset().y());
    setContentOffset(QPoint(contentOffset().x(), y), animated);
}

void TableView::selectRow(int row) {
    if (TableViewCell* before = cellForRow(selectedRow_)) {
        before->setSelected(false);
    }
    // A row out of range clears the selection.
    selectedRow_ = row >= 0 && row < rows_ ? row : -1;
    if (TableViewCell* now = cellForRow(selectedRow_)) {
        now->setSelected(true);
    }
}

void TableView::deselectRow(int row) {
    if (row == selectedRow_) {
        selectRow(-1);
    }
}

void TableView::tapped(TableViewCell* cell) {
    // A cell no longer in view is ignored.
    for (auto& [row, shown] : visible_) {
        if (shown == cell) {
            int chosen = row;
            selectRow(chosen);
            // a copy: the handler may give the table a new one, or reload it
            if (auto selected = selected_) {
                selected(chosen);
            }
            return;
        }
    }
}

}  // namespace kelvo
