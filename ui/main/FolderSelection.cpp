/*
 * Implements the keyboard selection over the entries last drawn, and the name filter. drawnInGrid
 * and drawnInList record where and how the entries were drawn and drop any selection. move runs
 * the pure rule `moved` on that state; when the index changes, place either selects the list's row
 * or lays a frame over the grid tile, then scrolls it into view. The filter field is made once per
 * screen. Its text goes into filter_, resets the selection and runs the caller's hook, and keeps()
 * tests names against it.
 */
#include "ui/main/FolderSelection.h"

#include <algorithm>

#include <QFrame>
#include <QKeyEvent>

#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TextField.h"

namespace kelvo {

namespace {

// The mark around a selected tile: the tile's picture and name, less the empty margins.
constexpr QMargins kMarkInset{4, -4, 4, 4};

// Esc empties the field; the arrows and Enter go back to the entries.
class FilterKeys : public QObject {
  public:
    // Parented to the field, so the filter is deleted with it.
    FilterKeys(TextField* field, std::function<void()> cleared)
        : QObject(field), field_(field), cleared_(std::move(cleared)) {}

  protected:
    // Only key presses on the field are handled. Returning true swallows the key so the field does
    // not act on it as well. Up is not taken and stays with the field.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            cleared_();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            field_->resignFirstResponder();
            return true;
        }
        return false;
    }

  private:
    TextField* field_;
    std::function<void()> cleared_;
};

}  // namespace

// Worked example with 5 entries at 2 per row. Down from 2 gives 4. Down from 3 gives 4, because
// row 1 is above the last row (4/2 = 2), so it lands on the last entry. Down from 4 stays at 4.
int FolderSelection::moved(int index, int key, int count, int perRow) {
    if (count <= 0) {
        return -1;
    }
    // With an index out of range, an arrow starts at 0. Any other key keeps -1 as -1, and clamps a
    // stale index such as 7 to 4 when the count is 5.
    if (index < 0 || index >= count) {
        const bool arrow =
            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        return arrow ? 0 : std::min(index, count - 1);
    }
    // Clamped so the divisions in the Down case never divide by zero.
    perRow = std::max(perRow, 1);
    switch (key) {
        case Qt::Key_Left:
            return std::max(index - 1, 0);
        case Qt::Key_Right:
            return std::min(index + 1, count - 1);
        case Qt::Key_Up:
            return index >= perRow ? index - perRow : index;
        case Qt::Key_Down:
            // from a row above the last, down lands on the last entry when the row below is short
            return index + perRow < count
                       ? index + perRow
                       : (index / perRow < (count - 1) / perRow ? count - 1 : index);
        default:
            return index;
    }
}

void FolderSelection::reset() {
    index_ = -1;
    if (mark_) {
        mark_->hide();
    }
    if (list_) {
        list_->selectRow(-1);
    }
}

void FolderSelection::drawnInGrid(ScrollView* area, const FolderGrid::Columns& columns, int count) {
    area_ = area;
    list_ = nullptr;
    columns_ = columns;
    count_ = count;
    // Clamped to 1 for the same reason as in moved.
    perRow_ = std::max(FolderGrid::tilesPerRow(columns), 1);
    reset();
}

void FolderSelection::drawnInList(TableView* list, int count) {
    area_ = nullptr;
    list_ = list;
    count_ = count;
    perRow_ = 1;
    reset();
}

void FolderSelection::move(int key) {
    const int next = moved(index_, key, count_, perRow_);
    // Nothing is re-marked or re-scrolled when the key does not move the selection.
    if (next != index_) {
        index_ = next;
        place();
    }
}

void FolderSelection::place() {
    if (list_) {
        // the list's row 0 is its header
        list_->selectRow(index_ + 1);
        list_->scrollToRow(index_ + 1, false);
        return;
    }
    // With no selection, the mark stays hidden, as reset left it.
    if (!area_ || index_ < 0) {
        return;
    }
    const QRect tile(FolderGrid::tileOrigin(index_, columns_),
                     QSize(FolderGrid::kTileWidth, FolderGrid::kTileHeight));
    // The inset grows the frame 4 up and shrinks it 4 on the other sides: a tile at (x, y) is
    // marked at (x+4, y-4), 157 by 120.
    const QRect marked = tile.marginsRemoved(kMarkInset);
    QWidget* content = area_->contentView();
    // The mark is rebuilt when the area's content view changed or the old one was destroyed (the
    // QPointer is then null).
    if (!mark_ || mark_->parentWidget() != content) {
        delete mark_;
        mark_ = new QFrame(content);
        mark_->setObjectName("kelvoSelection");
        // Lets taps pass through to the tile's button under the frame.
        mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark_->setStyleSheet(
            "#kelvoSelection { border: 2px solid rgb(31, 111, 214); border-radius: 6px;"
            " background: rgba(31, 111, 214, 36); }");
    }
    mark_->setGeometry(marked);
    mark_->show();
    mark_->raise();
    // scrolled so that the whole tile is in view
    QPoint offset = area_->contentOffset();
    const int height = area_->height();
    // Worked example: a tile whose marked top is 130, with the view scrolled to 200, scrolls to
    // 120, leaving kTop above it.
    if (marked.top() < offset.y()) {
        offset.setY(std::max(marked.top() - FolderGrid::kTop, 0));
    } else if (marked.bottom() > offset.y() + height) {
        offset.setY(marked.bottom() - height + FolderGrid::kTop);
    }
    area_->setContentOffset(offset, false);
}

void FolderSelection::showFilter(QWidget* screen, std::function<void()> changed) {
    changed_ = std::move(changed);
    // The field is made once per screen, so its filter and connection are installed only once.
    if (!field_ || field_->parentWidget() != screen) {
        delete field_;
        field_ = new TextField(screen);
        field_->setPlaceholderText(kFilterPlaceholder);
        field_->setAccessibleName("按名称筛选");
        field_->setClearButtonEnabled(true);
        field_->setStyleSheet(
            "background: white; border: 1px solid rgb(170, 178, 189); border-radius: 6px;"
            " padding: 0 8px; font-size: 15px;");
        // On Esc, clear() still emits textChanged, so filter_ empties and `changed` runs before
        // the field hides.
        field_->installEventFilter(new FilterKeys(field_, [this] {
            field_->clear();
            field_->hide();
            field_->resignFirstResponder();
        }));
        QObject::connect(field_, &QLineEdit::textChanged, field_, [this](const QString& text) {
            filter_ = text;
            reset();
            if (changed_) {
                changed_();
            }
        });
    }
    // kFilterFrame's x counts from the right edge: on a screen 1024 wide the field starts at 754.
    const QRect frame = kFilterFrame.translated(screen->width(), 0);
    field_->setGeometry(frame);
    field_->show();
    field_->raise();
    field_->becomeFirstResponder();
    // Selecting the old text lets typing replace it.
    field_->selectAll();
}

void FolderSelection::clearFilter() {
    filter_.clear();
    if (field_) {
        // Blocks textChanged, so neither reset nor `changed` runs for this clear.
        const QSignalBlocker quiet(field_);
        field_->clear();
        field_->hide();
    }
}

bool FolderSelection::keeps(const QString& name) const {
    return filter_.isEmpty() || name.contains(filter_, Qt::CaseInsensitive);
}

}  // namespace kelvo
