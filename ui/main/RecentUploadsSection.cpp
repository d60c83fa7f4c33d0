/*
 * Shows the service's list of recent uploads in the main screen's content area, either as a grid
 * of icon buttons or as a RecentlyTableViewList. show() clears the area, raises the busy overlay
 * and asks FileManager for the list through a new Relay. The answer reaches recentlyFile(), which
 * stores the list and calls fileList3() to draw whichever view recentlyTag_ selects. redraw() and
 * the switch reuse the stored list without asking again. Every callback holds self_ only weakly,
 * so button actions, relay handlers and table taps do nothing once the section is destroyed.
 */
#include "ui/main/RecentUploadsSection.h"

#include <QFontMetrics>

#include "app/IZENTCommon.h"
#include "app/Relay.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/RecentEntries.h"
#include "ui/main/RecentPictureChahe.h"
#include "ui/main/RecentlyTableViewList.h"
#include "ui/main/Section.h"

namespace kelvo {

namespace {

using Layout = MyKelvoLayout;

// Vertical distance between grid rows; contentHeight uses the same step, so the scroll height
// matches the rows cellOrigin places.
constexpr int kRowStep = 120;

// Counts the x positions from defaultX, stepping by step, that stay below linecount × step − 20.
// For landscape {10, 6, 165} the limit is 970: x = 10, 175, 340, 505, 670 and 835 fit, 1000 does
// not, giving 6. For portrait {15, 4, 185} the limit is 720: x = 15, 200, 385 and 570 give 4. The
// result is at least 1, so the modulo and division in cellOrigin never divide by zero.
int tilesPerRow(const RecentUploadsSection::Columns& columns) {
    const int limit = columns.linecount * columns.step - 20;
    int count = 0;
    for (int x = columns.defaultX; x < limit; x += columns.step) {
        ++count;
    }
    return count > 0 ? count : 1;
}

}  // namespace

// The fields are defaultX, linecount and step, in that order.
RecentUploadsSection::Columns RecentUploadsSection::columns(bool landscape) {
    return landscape ? Columns{10, 6, 165} : Columns{15, 4, 185};
}

// Fills rows left to right. Landscape index 7 with 6 per row is column 1, row 1, giving x = 10 +
// 165 = 175 and y = kTop + 120 = 130.
QPoint RecentUploadsSection::cellOrigin(int index, const Columns& columns) {
    const int perRow = tilesPerRow(columns);
    return {columns.defaultX + (index % perRow) * columns.step, kTop + (index / perRow) * kRowStep};
}

// Rounds rows up. For 7 entries at 6 per row, rows = (7 + 5) / 6 = 2, giving 120 + 180 = 300.
// linecount must be positive; drawGrid passes tilesPerRow, which is at least 1.
int RecentUploadsSection::contentHeight(int count, int linecount) {
    if (count <= 0) {
        return 60;
    }
    const int rows = (count + linecount - 1) / linecount;
    return (rows - 1) * kRowStep + 180;
}

// self_ points at this object for its whole life; the callbacks made below and later only copy
// weak references to it.
RecentUploadsSection::RecentUploadsSection(SectionScreen screen)
    : screen_(std::move(screen)),
      chahe_(RecentPictureChahe::make()),
      sizes_(std::make_shared<std::map<std::string, QString>>()),
      self_(std::make_shared<RecentUploadsSection*>(this)) {
    // The switch is looked up in the screen's view; when it is absent the section still draws, but
    // nothing can toggle grid and table.
    switch_ = Layout::button(screen_.view, Layout::kRecentlySwitch);
    if (switch_) {
        std::weak_ptr<RecentUploadsSection*> weak = self_;
        switch_->addAction([weak] {
            if (auto self = weak.lock()) {
                (*self)->recentlyReload();
            }
        });
    }
}

// Destroying self_ here expires every weak copy, so pending answers and button actions find
// nothing to call.
RecentUploadsSection::~RecentUploadsSection() = default;

// False when the screen gave no section callback.
bool RecentUploadsSection::shown() const {
    return screen_.section && screen_.section() == kRecentSection;
}

void RecentUploadsSection::show() {
    if (switch_) {
        View::setAlpha(switch_, 1);
        switch_->setImage(recentlyTag_ == kGridTag ? Layout::kGridPicture : Layout::kListPicture);
    }
    // what another section drew goes at once: a failed request must not leave it under
    // this section's title; a rotation before the answer draws nothing
    FolderGrid::emptyArea(Layout::content(screen_.view));
    // The table was just removed with the area, and the stored list belongs to the previous visit,
    // so redraw() must not draw it before the new answer.
    viewList_ = nullptr;
    received_ = false;
    auto target = screen_.target.lock();
    // Without a live target no request is made and the area stays empty.
    if (!target) {
        return;
    }
    IZENTCommon::sampleLoading(target, std::string(kLoading));
    // Replacing relay_ makes answers to any earlier request fail the check in current().
    auto relay = std::make_shared<Relay>("RecentUploadsSection");
    relay_ = relay;
    std::weak_ptr<RecentUploadsSection*> weak = self_;
    std::weak_ptr<Relay> asked = relay;
    // Returns the section only if it still exists, this relay is still the latest one and the
    // recent section is still selected; otherwise the answer is dropped.
    auto current = [weak, asked]() -> RecentUploadsSection* {
        auto self = weak.lock();
        if (!self || (*self)->relay_ != asked.lock() || !(*self)->shown()) {
            return nullptr;  // another section is shown by now, or a later request runs
        }
        return *self;
    };
    // The handler name is kAnswerHandler followed by a colon, the form under which the answer to
    // the request named kAnswerHandler below arrives.
    relay->on(std::string(kAnswerHandler) + ":", [current](const Value& answer) {
        if (auto* section = current()) {
            section->recentlyFile(answer);
        }
    });
    // Closes the overlay with the failure's text, or with no text when that text is empty; a stale
    // failure is ignored.
    relay->on(FileManager::kFailedHandler, [current](const Value& failure) {
        if (current()) {
            IZENTCommon::unLoading(
                failure.text().empty() ? std::nullopt : std::optional(failure.text()), 2);
        }
    });
    // The request is sent only after both handlers are registered.
    FileManager::manager(relay)->recentlyFile(kAnswerHandler);
}

// Anything but a FileInfo whose "update" is an array becomes an empty array, so an odd answer
// draws an empty grid or table instead of failing.
void RecentUploadsSection::recentlyFile(const Value& answer) {
    auto info = answer.object<FileInfo>();
    myRecentlyFile_ = info && info->update().is_array() ? info->update() : Json::array();
    received_ = true;
    fileList3(myRecentlyFile_);
}

// Before the first answer, or after another section was selected, there is nothing to draw.
void RecentUploadsSection::redraw() {
    if (received_ && shown()) {
        fileList3(myRecentlyFile_);
    }
}

// Before an answer arrives, only the switch image changes; the stored list is drawn on the next
// redraw.
void RecentUploadsSection::recentlyReload() {
    recentlyTag_ = recentlyTag_ == kGridTag ? kTableTag : kGridTag;
    if (switch_) {
        switch_->setImage(recentlyTag_ == kGridTag ? Layout::kGridPicture : Layout::kListPicture);
    }
    redraw();
}

void RecentUploadsSection::fileList3(const Json& list) {
    // The overlay raised by show() is closed on every draw, including redraws after a switch or
    // rotation.
    IZENTCommon::unLoading(std::nullopt, 0);
    const std::vector<Json> entries = RecentEntries::sorted(list);
    ScrollView* area = Layout::content(screen_.view);
    // takes the previous table too
    FolderGrid::emptyArea(area);
    viewList_ = nullptr;
    // Each draw starts scrolled to the top, since the content size changes between grid and table.
    area->setContentOffset(QPoint(0, 0));
    if (recentlyTag_ == kGridTag) {
        drawGrid(area, entries);
    } else {
        drawTable(area, entries);
    }
}

void RecentUploadsSection::drawGrid(ScrollView* area, const std::vector<Json>& entries) {
    const Columns grid = columns(ViewController::isLandscape(screen_.orientation()));
    const int count = static_cast<int>(entries.size());
    // The height uses the same per-row count as cellOrigin, so every placed cell lies inside the
    // scrollable size.
    area->setContentSize(QSize(area->width(), contentHeight(count, tilesPerRow(grid))));
    for (int index = 0; index < count; ++index) {
        const std::string path = RecentEntries::path(entries[index]);
        // Cells are children of the content view; the next emptyArea removes them together with
        // their buttons and labels.
        auto* cell = new QWidget(area->contentView());
        View::setFrame(cell, QRect(cellOrigin(index, grid), QSize(kCellWidth, kCellHeight)));
        auto* icon = new Button(cell);
        View::setFrame(icon, kIconFrame);
        // Set before showIcon, because the cache's late callback compares this property, and
        // icons() finds grid buttons by it.
        icon->setProperty(kPathProperty, QString::fromStdString(path));
        showIcon(icon, path);
        std::weak_ptr<RecentUploadsSection*> weak = self_;
        // The path is captured by value, so the action still opens the right file after entries is
        // gone.
        icon->addAction([weak, path] {
            if (auto self = weak.lock()) {
                (*self)->open(path);
            }
        });
        const QString text = QString::fromStdString(RecentEntries::name(entries[index]));
        auto* name = new Label(cell);
        View::setFrame(name, kNameFrame);
        name->setTextAlignment(Qt::AlignCenter);
        // a long name keeps its start and its extension, within the cell
        name->setText(
            QFontMetrics(name->font()).elidedText(text, Qt::ElideMiddle, kNameFrame.width() - 8));
        // The tooltip carries the full name that the elided label may shorten.
        View::setPlainToolTip(name, text);
        cell->show();
    }
}

// The cache returns a kept picture at once, or a null pixmap and later calls back. The QPointer is
// cleared if a redraw deletes the button, and the path check skips a button that now stands for
// another entry. Until then the default icon shows.
void RecentUploadsSection::showIcon(Button* icon, const std::string& path) {
    QPointer<Button> guard(icon);
    QPixmap kept = chahe_->picture(path, [guard, path](const QPixmap& picture) {
        if (guard && guard->property(kPathProperty).toString().toStdString() == path) {
            guard->setImage(picture);
        }
    });
    if (kept.isNull()) {
        icon->setImage(kDefaultIcon);
    } else {
        icon->setImage(kept);
    }
}

void RecentUploadsSection::drawTable(ScrollView* area, const std::vector<Json>& entries) {
    // The table gets a fixed content size, unlike the grid, whose height follows the entry count.
    area->setContentSize(kTableContentSize);
    // The picture cache and the size texts are shared with every table this section makes, so
    // sizes learnt before a rotation or switch are shown at once.
    auto* table = new RecentlyTableViewList(chahe_, sizes_, area->contentView());
    // viewList_ is a QPointer, so it becomes null by itself when emptyArea deletes the table.
    viewList_ = table;
    std::weak_ptr<RecentUploadsSection*> weak = self_;
    table->initWithParent([weak](const std::string& path) {
        if (auto self = weak.lock()) {
            (*self)->open(path);
        }
    });
    // Setting the orientation first gives reloadAllData's own changeScr(current()) the right
    // frame.
    table->changeScr(screen_.orientation());
    table->reloadAllData(entries);
    table->show();
}

void RecentUploadsSection::open(const std::string& path) {
    // Nothing opens when the screen gave no browser callback or the callback returns null.
    if (FolderBrowser* browser = screen_.browser ? screen_.browser() : nullptr) {
        browser->reloadFileBefore(path);
    }
}

RecentlyTableViewList* RecentUploadsSection::viewList() const {
    return viewList_;
}

std::vector<Button*> RecentUploadsSection::icons() const {
    std::vector<Button*> found;
    ScrollView* area = Layout::content(screen_.view);
    for (auto* button : area->contentView()->findChildren<Button*>()) {
        // Keeps only buttons carrying a path that are visible and whose grandparent is the content
        // view (button, then cell, then content view).
        if (button->property(kPathProperty).isValid() && !button->isHidden() &&
            button->parentWidget()->parentWidget() == area->contentView()) {
            found.push_back(button);
        }
    }
    return found;
}

}  // namespace kelvo
