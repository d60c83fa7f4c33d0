/*
 * Shows a folder's records as a table with a header row. reloadAllData brings every input form to
 * SortedRecords, stores it, enters the folders into the parent map unless the records only changed
 * order, and reloads the table. For each row recordCell takes a reusable cell keyed by the
 * record's md5, builds it through FileCellLayout when new, and showRecord then fills the name,
 * time, size, marker and icon. Icon thumbnails are fetched asynchronously and set only while the
 * icon still shows the same record, checked by a ticket stored on the view. A selected row goes to
 * the target by handler name, and a long press goes to the longPress_ callback.
 */
#include "ui/main/TableViewList.h"

#include <QPointer>

#include "app/IZENTCommon.h"
#include "app/Target.h"
#include "files/FileInfo.h"
#include "files/FileType.h"
#include "files/IStyle.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/gestures/LongPressRecognizer.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/main/FileCellLayout.h"

namespace kelvo {

namespace {

// The dynamic property on an icon view that holds the ticket of its latest showing.
constexpr const char* kTicketProperty = "kelvoThumbnailTicket";

using Layout = FileCellLayout;

}  // namespace

TableViewList::TableViewList(QWidget* parent) : TableViewList(ThumbnailFetch::shared(), parent) {}

TableViewList::TableViewList(ThumbnailFetch& thumbnails, QWidget* parent)
    : RecordTable(kPortraitFrame, kLandscapeFrame, Layout::kRowHeight, parent),
      thumbnails_(thumbnails) {}

void TableViewList::initWithParent(const std::shared_ptr<Target>& target) {
    target_ = target;
}

void TableViewList::reloadAllData(const Json& records) {
    reloadAllData(SortedRecords::fromJson(records));
}

void TableViewList::reloadAllData(std::vector<Json> records) {
    reloadAllData(SortedRecords(std::move(records)));
}

void TableViewList::reloadAllData(SortedRecords records) {
    // the same records in another order (a sort) had their folders entered before
    const bool entered = records.sameRecords(data());
    setRecords(std::move(records));
    // Without a parent map no folders are entered.
    if (parentInfo_ && !entered) {
        FolderGrid::enterFolders(data().records(), *parentInfo_);
    }
    reloadData();
}

QString TableViewList::sizeText(const Json& size) {
    const double bytes = static_cast<double>(FileInfo::sizeValue(size));
    // The threshold is decimal but the divisor binary: 1000000 bytes gives "0.95 M", while 999999
    // gives "976.56 Kb".
    if (FileInfo::sizeValue(size) > 999999) {
        return QString::asprintf("%.2f M", bytes / 1024 / 1024);
    }
    return QString::asprintf("%.2f Kb", bytes / 1024);
}

TableViewCell* TableViewList::recordCell(TableView& table, int, const Json& record) {
    // Records with the same md5 text share one reuse queue.
    const QString identifier = QString::fromStdString(FolderGrid::text(record, "md5"));
    TableViewCell* cell = table.dequeueReusableCell(identifier);
    // Only a new cell gets the layout, accessory, selection style and its one long-press
    // recognizer; a reused cell keeps them, and showRecord re-places it.
    if (!cell) {
        cell = new TableViewCell(identifier);
        Layout::build(cell->contentView(), landscape());
        cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::Gray);
        auto* press = new LongPressRecognizer(
            cell, [this](LongPressRecognizer& recognizer) { pressed(recognizer); });
        press->setMinimumPressDuration(kLongPressSeconds);
        press->setAllowableMovement(0);
    }
    showRecord(cell, record);
    return cell;
}

TableViewCell* TableViewList::headerCell() {
    auto* cell = new TableViewCell();
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    QWidget* content = cell->contentView();
    // Built from the row layout so the captions line up with the row columns; the size caption is
    // then moved by kHeaderSizeShift.
    Layout::build(content, landscape());
    Layout::checkBox(content)->hide();
    Label* name = Layout::label(content, Layout::kName);
    name->setText(kNameCaption);
    name->setFontSize(kHeaderFontSize, true);
    Label* size = Layout::label(content, Layout::kSize);
    size->move(size->x() + Layout::kHeaderSizeShift, size->y());
    size->setText(kSizeCaption);
    size->setFontSize(kHeaderFontSize, true);
    // The size and time captions take the name caption's colour.
    size->setTextColor(name->textColor());
    Label* time = Layout::label(content, Layout::kTime);
    time->setText(kTimeCaption);
    time->setFontSize(kHeaderFontSize, true);
    time->setTextColor(name->textColor());
    return cell;
}

void TableViewList::showRecord(TableViewCell* cell, const Json& record) {
    QWidget* content = cell->contentView();
    // a kept cell may have been made in the other orientation
    Layout::apply(content, landscape());
    Layout::checkBox(content)->hide();
    Layout::label(content, Layout::kName)
        ->setText(QString::fromStdString(FolderGrid::text(record, "name")));
    Layout::label(content, Layout::kTime)
        ->setText(QString::fromStdString(FolderGrid::text(record, "modifyTime")));
    const bool folder = FolderGrid::isFolder(record);
    Layout::label(content, Layout::kSize)
        ->setText(folder ? QString()
                         : sizeText(record.is_object() ? record.value("size", Json()) : Json()));

    ImageView* marker = Layout::imageView(content, Layout::kMarker);
    // Folders never get a marker; with no marker picture the default one is set but hidden.
    QString picture = folder ? QString() : FolderGrid::markerPicture(LocalStore::current(), record);
    marker->setImage(picture.isEmpty() ? QString(Layout::kMarkerPicture) : picture);
    marker->setVisible(!picture.isEmpty());
    showIcon(content, record);
}

void TableViewList::showIcon(QWidget* content, const Json& record) {
    ImageView* icon = Layout::imageView(content, Layout::kIcon);
    icon->setImage(QString::fromStdString(IStyle::iconOfRecord(record)));
    // The ticket is taken before the folder and image checks, so even a row that fetches nothing
    // makes any earlier fetch for this reused view stale.
    const std::uint64_t ticket = ++tickets_;
    icon->setProperty(kTicketProperty, QVariant::fromValue<qulonglong>(ticket));
    const std::string name = FolderGrid::text(record, "name");
    if (FolderGrid::isFolder(record) || !FileType::isImageFile(name)) {
        return;
    }
    // The QPointer turns null if the view is deleted before the fetch answers; current checks both
    // that and the ticket.
    QPointer<ImageView> view(icon);
    auto current = [view, ticket] {
        return view && view->property(kTicketProperty).toULongLong() == ticket;
    };
    thumbnails_.fetch(record, [current, view](const std::string& bytes) {
        if (!current()) {
            return;
        }
        FolderGrid::decodeThumbnail(bytes, [current, view](const QPixmap& picture) {
            // Checked again after decoding, since another showing may have taken a newer ticket in
            // the meantime; a null picture leaves the type icon.
            if (current() && !picture.isNull()) {
                view->setImage(picture);
            }
        });
    });
}

void TableViewList::selectedRecord(const Json& record) {
    // With the screen gone the selection is dropped.
    if (auto target = target_.lock()) {
        IZENTCommon::doDelegate(target, kSelectHandler, record);
    }
}

void TableViewList::pressed(LongPressRecognizer& recognizer) {
    QPoint point = recognizer.locationIn(this);
    // A point on no record, such as the header or the space below the rows, calls nothing.
    const Json* record = recordAt(rowAt(point));
    if (longPress_ && record) {
        longPress_(*record, point);
    }
}

}  // namespace kelvo
