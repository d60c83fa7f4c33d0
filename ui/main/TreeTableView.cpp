/*
 * Draws a menu panel: a title label, a header picture, a vertical rule and a non-scrolling table
 * whose rows come from data_. Rows of the settings menu (nine records whose first is named
 * kFirstItem) get their own label and the chosen row's highlight; any other records show their
 * name in the cell's text label. initWithParent must run before the other methods, since it makes
 * the title and table; changeScr sets the frames and reloads the rows. Choosing a row stores it
 * and sends "showMenu" with the row's record to the target.
 */
#include "ui/main/TreeTableView.h"

#include <QGraphicsDropShadowEffect>

#include "app/IZENTCommon.h"
#include "app/Target.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {

// With kFirstItem, this count tells the settings menu's records apart from any others.
constexpr int kMenuItems = 9;
constexpr const char* kFirstItem = "帐号";
constexpr const char* kRowLabelName = "menuName";
// the toolkit's textured scroll-view background: a dark slate grey
const QColor kHeaderTextColour(0x6F, 0x71, 0x7A);

}  // namespace

TreeTableView::TreeTableView(QWidget* parent) : QWidget(parent) {}

void TreeTableView::initWithParent(const std::shared_ptr<Target>& target) {
    target_ = target;
    setGeometry(0, 0, 298, 650);

    auto* rule = new ImageView(this);
    View::setTag(rule, kRuleTag);
    rule->setImage(kRulePicture);
    auto* header = new ImageView(this);
    View::setTag(header, kHeaderTag);
    header->setImage(kHeaderPicture);

    title_ = new Label(kTitle, this);
    title_->setGeometry(0, 0, 298, 46);
    title_->setTextAlignment(Qt::AlignCenter);
    title_->setFontSize(22, true);
    title_->setTextColor(kHeaderTextColour);
    // A white shadow one point to the right with no blur draws a sharp white copy behind the
    // title's text.
    auto* shadow = new QGraphicsDropShadowEffect(title_);
    shadow->setColor(Qt::white);
    shadow->setOffset(1, 0);
    shadow->setBlurRadius(0);
    title_->setGraphicsEffect(shadow);

    tableView_ = new TableView(this);
    tableView_->setGeometry(1, 46, 298, 650);
    tableView_->setScrollEnabled(false);
    // The row count is read from data_ at each reload, so setData must come before reloadData.
    tableView_->setDataSource([this] { return static_cast<int>(data_.size()); },
                              [this](TableView& table, int row) { return cellForRow(table, row); });
    tableView_->onSelectRow([this](int row) { selected(row); });
    tableView_->setRowHeight(kRowHeight);
    // Places the children for the stored orientation and loads the rows.
    changeScr(current_);
}

void TreeTableView::changeScr(int orientation) {
    current_ = orientation;
    // Codes outside 1 to 4 are only stored; the frames and rows stay.
    if (orientation < 1 || orientation > 4) {
        return;
    }
    bool landscape = ViewController::isLandscape(orientation);
    // Landscape is 650 points high, portrait 953.
    View::setFrame(this, landscape ? QRect(0, 0, 298, 650) : QRect(0, 0, 298, 953));
    if (QWidget* rule = View::viewWithTag(this, kRuleTag)) {
        View::setFrame(rule, landscape ? QRect(299, 0, 1, 698) : QRect(299, 0, 1, 954));
    }
    if (QWidget* header = View::viewWithTag(this, kHeaderTag)) {
        View::setFrame(header, QRect(1, -1, 298, 46));
    }
    if (tableView_) {
        View::setFrame(tableView_, QRect(0, 45, 298, 590));
        // the reload retires every cell; the chosen row's new cell takes the highlight again
        currentCell_ = nullptr;
        tableView_->reloadData();
    }
}

void TreeTableView::reloadAllData(const Json& records) {
    setData(records);
    // Choosing a new list always highlights its first row.
    selectedRow_ = 0;
    changeScr(current_);
}

TableViewCell* TreeTableView::currentCell() const {
    return currentCell_;
}

bool TreeTableView::isSettingsMenu() const {
    // Example: nine records with the first named kFirstItem are the settings menu; eight records,
    // or another first name, are not.
    return data_.size() == kMenuItems && data_[0].is_object() && data_[0].contains("name") &&
           data_[0]["name"] == kFirstItem;
}

TableViewCell* TreeTableView::cellForRow(TableView& table, int row) {
    auto* cell = new TableViewCell;
    // at throws for a row outside data_.
    const Json& record = data_.at(row);
    QString name;
    if (record.is_object() && record.contains("name") && record["name"].is_string()) {
        name = QString::fromStdString(record["name"].get<std::string>());
    }
    if (isSettingsMenu()) {
        auto* label = new Label(name, cell->contentView());
        label->setObjectName(kRowLabelName);
        label->setGeometry(32, 10, 200, 40);
        label->setFontSize(18);
        label->setTextColor(Qt::black);
        // Cells are made anew at each reload, so the highlight is given again from selectedRow_.
        if (row == selectedRow_) {
            table.selectRow(row);
            currentCell_ = cell;
        }
    } else {
        cell->textLabel()->setText(name);
    }
    return cell;
}

void TreeTableView::selected(int row) {
    // Rows outside data_ are ignored, keeping the chosen row.
    if (row < 0 || row >= static_cast<int>(data_.size())) {
        return;
    }
    selectedRow_ = row;
    currentCell_ = tableView_->cellForRow(row);
    // The target is weak; once it is gone, lock passes a null target.
    IZENTCommon::doDelegate(target_.lock(), "showMenu", Value(data_[row]));
}

}  // namespace kelvo
