/*
 * Shows recent uploads as table rows on top of RecordTable, which places the header in row 0 and
 * asks recordCell for each entry row. Each row takes its source, name and time straight from the
 * entry, its picture from the shared RecentPictureChahe, and its size text from labels_ when
 * known, otherwise from a per-path file-info request. Pictures and size labels are tagged with
 * their path, so a late answer is set only if the reused cell still shows that path. managerArray_
 * holds one relay per request under way and cells_ the label waiting on it; setLabelText() settles
 * both.
 */
#include "ui/main/RecentlyTableViewList.h"

#include "app/Relay.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/main/RecentCellLayout.h"
#include "ui/main/RecentEntries.h"
#include "ui/main/RecentPictureChahe.h"

namespace kelvo {

namespace {

using Layout = RecentCellLayout;

// The path a row's picture and size label show: a late answer for another path (the
// cell shows another entry by now) is not set.
constexpr const char* kPathProperty = "kelvoRecentPath";

// False for a null view, such as a QPointer whose widget was deleted.
bool shows(const QWidget* view, const std::string& path) {
    return view && view->property(kPathProperty).toString().toStdString() == path;
}

}  // namespace

// A null size map is replaced by a new one, so labels_ is never null.
RecentlyTableViewList::RecentlyTableViewList(std::shared_ptr<RecentPictureChahe> chahe,
                                             std::shared_ptr<SizeTexts> labels, QWidget* parent)
    : RecordTable(kPortraitFrame, kLandscapeFrame, Layout::kRowHeight, parent),
      chahe_(std::move(chahe)),
      labels_(labels ? std::move(labels) : std::make_shared<SizeTexts>()) {}

RecentlyTableViewList::~RecentlyTableViewList() = default;

// changeScr both reapplies the frame for the stored orientation and reloads the rows.
void RecentlyTableViewList::reloadAllData(std::vector<Json> entries) {
    setRecords(std::move(entries));
    changeScr(current());
}

TableViewCell* RecentlyTableViewList::recordCell(TableView& table, int row, const Json& entry) {
    // The identifier includes the row, so a reused cell is always one made for the same row index.
    const QString identifier = QString("exTable_cellid%1").arg(row);
    TableViewCell* cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = new TableViewCell(identifier);
        // The layout is built only when the cell is new, in the orientation of that moment;
        // showEntry reapplies it on every showing.
        Layout::build(cell->contentView(), landscape());
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
    }
    showEntry(cell, entry);
    return cell;
}

// Reuses the row layout so the captions line up with the columns, hides the picture, and gives the
// captions the name label's colour; the size caption is then shifted by kHeaderSizeShift.
TableViewCell* RecentlyTableViewList::headerCell() {
    auto* cell = new TableViewCell();
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    QWidget* content = cell->contentView();
    Layout::build(content, landscape());
    Layout::picture(content)->hide();
    const QColor colour = Layout::label(content, Layout::kName)->textColor();
    for (auto [tag, caption] :
         {std::pair{Layout::kSource, kSourceCaption}, std::pair{Layout::kName, kNameCaption},
          std::pair{Layout::kSize, kSizeCaption}, std::pair{Layout::kTime, kTimeCaption}}) {
        Label* label = Layout::label(content, tag);
        label->setText(caption);
        label->setFontSize(kHeaderFontSize, true);
        label->setTextColor(colour);
    }
    Label* size = Layout::label(content, Layout::kSize);
    size->move(size->x() + Layout::kHeaderSizeShift, size->y());
    return cell;
}

void RecentlyTableViewList::showEntry(TableViewCell* cell, const Json& entry) {
    QWidget* content = cell->contentView();
    // a kept cell may have been made in the other orientation
    Layout::apply(content, landscape());
    // The marker never shows in recent-upload rows.
    View::viewWithTag(content, Layout::kMarker)->hide();
    const std::string path = RecentEntries::path(entry);
    Layout::label(content, Layout::kSource)
        ->setText(QString::fromStdString(RecentEntries::source(entry)));
    Layout::label(content, Layout::kName)
        ->setText(QString::fromStdString(RecentEntries::name(entry)));
    Layout::label(content, Layout::kTime)->setText(RecentEntries::timeText(entry));
    showPicture(content, path);
    showSize(Layout::label(content, Layout::kSize), path);
}

void RecentlyTableViewList::showPicture(QWidget* content, const std::string& path) {
    ImageView* view = Layout::picture(content);
    // Set before asking the cache, so the callback's shows() check passes only while this view
    // still shows this path.
    view->setProperty(kPathProperty, QString::fromStdString(path));
    QPointer<ImageView> guard(view);
    QPixmap kept = chahe_->picture(path, [guard, path](const QPixmap& picture) {
        if (shows(guard, path)) {
            guard->setImage(picture);
        }
    });
    if (kept.isNull()) {
        view->setImage(kDefaultPicture);
    } else {
        view->setImage(kept);
    }
}

// A known size is shown at once. Otherwise the label is blanked, so a reused cell never keeps
// another file's size, and it is registered as the one waiting for this path. With two rows of one
// path, only the last one registered waits.
void RecentlyTableViewList::showSize(Label* label, const std::string& path) {
    label->setProperty(kPathProperty, QString::fromStdString(path));
    auto known = labels_->find(path);
    if (known != labels_->end()) {
        label->setText(known->second);
        return;
    }
    label->setText(QString());
    cells_[path] = label;
    askSize(path);
}

void RecentlyTableViewList::askSize(const std::string& path) {
    // An empty path is never asked; a path already under way is not asked twice.
    if (path.empty() || managerArray_.count(path) != 0) {
        return;  // asked already; its answer fills the label waiting now
    }
    auto relay = std::make_shared<Relay>("RecentlyTableViewList");
    QPointer<RecentlyTableViewList> table(this);
    // The handler name is kSizeHandler followed by a colon; the path comes from the capture, not
    // from the answer.
    relay->on(std::string(kSizeHandler) + ":", [table, path](const Value& answer) {
        if (table) {
            table->setLabelText(path, answer);
        }
    });
    relay->on(FileManager::kFailedHandler, [table, path](const Value&) {
        // the failure's text is the file manager's to show; the next showing asks again
        if (table) {
            // Removing the entry lets the next showSize for this path ask again; the waiting label
            // in cells_ stays.
            table->managerArray_.erase(path);
        }
    });
    // Stored before the request, so a second showSize during the request finds it.
    managerArray_[path] = relay;
    FileManager::manager(relay)->fileInfo(path, kSizeHandler);
}

void RecentlyTableViewList::setLabelText(const std::string& path, const Value& answer) {
    auto info = answer.object<FileInfo>();
    // Returning here leaves the path in managerArray_, so askSize does not ask for it again while
    // this table lives.
    if (!info) {
        return;
    }
    const QString text = RecentEntries::sizeText(info->sizeValue());
    (*labels_)[path] = text;
    managerArray_.erase(path);
    // The waiting entry is removed whether or not its label is still alive; the text is set only
    // if the label still shows this path.
    auto waiting = cells_.extract(path);
    if (waiting && shows(waiting.mapped(), path)) {
        waiting.mapped()->setText(text);
    }
}

void RecentlyTableViewList::selectedRecord(const Json& entry) {
    const std::string path = RecentEntries::path(entry);
    // Nothing opens without a hook or for an entry without a path.
    if (open_ && !path.empty()) {
        open_(path);
    }
}

}  // namespace kelvo
