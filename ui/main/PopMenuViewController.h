#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>

#include "ui/kit/views/TableViewCell.h"
#include "ui/main/PopMenu.h"

namespace kelvo {

// The sort menu of the main screen's tool bar: four rows ("按名字排序", "修改时间", "类型",
// "大小"), the saved sort row with an arrow. A row's cell carries its sort code as its
// number (at first its row index): the first choice of a row sorts it descending (code
// row * 10 + 11), the next choice of the same row ascending (one less), and so on. A choice
// reports "reSort:" with the code to the main screen and stores it as the settings
// record's showFileSort.
class PopMenuViewController : public PopMenu {
  public:
    static constexpr int kWidth = 215;
    static constexpr int kHeight = 240;
    static constexpr int kRowHeight = 60;
    static constexpr int kArrowTag = 10086;
    static constexpr QRect kArrowFrame{175, 25, 8, 12};
    static constexpr const char* kDescending = "向下箭头";
    static constexpr const char* kAscending = "向上箭头";
    static constexpr const char* kReSorting = "正在重新排列文件…";

    // `target` is the main screen; it is not owned.
    static std::shared_ptr<PopMenuViewController> initWithParent(
        const std::shared_ptr<Target>& target);
    std::string targetName() const override { return "PopMenuViewController"; }

    // Sets the four rows and reloads the table (the saved sort row shows its arrow).
    void reLoad();
    void selectRow(int row) override;

    const std::vector<QString>& array() const { return array_; }
    TableViewCell* lastCell() const { return lastCell_; }
    // The number and the arrow of a row's cell, as the table shows them.
    static int number(const TableViewCell* cell);
    static QWidget* arrow(const TableViewCell* cell);

  private:
    explicit PopMenuViewController(const std::shared_ptr<Target>& target);
    int rowCount() const override { return static_cast<int>(array_.size()); }
    TableViewCell* cellForRow(TableView& table, int row) override;

    std::weak_ptr<Target> target_;
    std::vector<QString> array_;
    QPointer<TableViewCell> lastCell_;
};

}  // namespace kelvo
