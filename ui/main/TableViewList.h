#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QRect>

#include "app/Value.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/RecordTable.h"

namespace kelvo {

class Target;
class LongPressRecognizer;
class ThumbnailFetch;

// The folder's entries as a list: a header row, then one 60-point row per record with its
// icon (a picture's thumbnail once fetched), name, size, last change and the marker of a
// file on the device. Selecting a row reports "reloadAllFile:" to the main screen with the
// row's record (a Json map: the record itself stands for the button that would carry it).
// The list has no background of its own: below the rows the content area shows. Main
// thread only.
class TableViewList : public RecordTable {
  public:
    // The pressed row's record and where the press is, in the list view's coordinates.
    using LongPress = std::function<void(const Json& record, QPoint point)>;

    static constexpr QRect kPortraitFrame{0, -45, 768, 966};
    static constexpr QRect kLandscapeFrame{0, -45, 1024, 710};
    static constexpr const char* kSizeCaption = "文件大小";
    static constexpr const char* kTimeCaption = "最后修改时间";
    // The header's name column; its text is the row layout's own.
    static constexpr const char* kNameCaption = "名称";
    static constexpr int kHeaderFontSize = 17;
    static constexpr double kLongPressSeconds = 0.2;
    static constexpr const char* kSelectHandler = "reloadAllFile:";

    // The pool defaults to the shared one; tests give their own.
    explicit TableViewList(QWidget* parent = nullptr);
    TableViewList(ThumbnailFetch& thumbnails, QWidget* parent = nullptr);

    // The main screen, which gets "reloadAllFile:". Held weakly: the screen owns this view.
    void initWithParent(const std::shared_ptr<Target>& target);
    // The main screen's map of folders drawn; it outlives this view.
    void setParentInfo(FolderGrid::ParentInfo* parentInfo) { parentInfo_ = parentInfo; }
    void onLongPress(LongPress longPress) { longPress_ = std::move(longPress); }

    // Shows these records (a list; anything else shows none) and enters their folders into
    // the parent map.
    void reloadAllData(const Json& records);
    void reloadAllData(std::vector<Json> records);
    void reloadAllData(SortedRecords records);

    // "%.2f M" above 999999 bytes, else "%.2f Kb".
    static QString sizeText(const Json& size);

  private:
    TableViewCell* headerCell() override;
    TableViewCell* recordCell(TableView& table, int row, const Json& record) override;
    void selectedRecord(const Json& record) override;
    void showRecord(TableViewCell* cell, const Json& record);
    void showIcon(QWidget* content, const Json& record);
    void pressed(LongPressRecognizer& recognizer);

    ThumbnailFetch& thumbnails_;
    std::weak_ptr<Target> target_;
    FolderGrid::ParentInfo* parentInfo_ = nullptr;
    LongPress longPress_;
    // every showing of a row's icon takes a new ticket: a picture asked for an earlier
    // showing (of a cell since reused) is not set
    std::uint64_t tickets_ = 0;
};

}  // namespace kelvo
