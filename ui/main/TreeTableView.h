#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/Value.h"

namespace kelvo {

class Label;
class TableView;
class TableViewCell;
class Target;

// The settings menu panel at the left of the main screen: a rule picture at its right edge
// (tag 100), a header picture (tag 101) with the title "设置", and a table of menu records
// (maps with the key "name"), one 60-point row each. A tap on a row reports "showMenu:" with
// the row's record to the target.
class TreeTableView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRuleTag = 100;
    static constexpr int kHeaderTag = 101;
    static constexpr int kRowHeight = 60;
    static constexpr const char* kRulePicture = "横2";
    static constexpr const char* kHeaderPicture = "通用左栏顶部";
    static constexpr const char* kTitle = "设置";

    explicit TreeTableView(QWidget* parent = nullptr);

    // Makes the panel's elements; `target` receives "showMenu:".
    void initWithParent(const std::shared_ptr<Target>& target);
    // Stores the orientation code, places the panel and its elements, reloads the table.
    // Codes other than 1 to 4 are stored but move nothing.
    void changeScr(int orientation);
    // Replaces the records and lays the panel out again for `current`.
    void reloadAllData(const Json& records);

    int current() const { return current_; }
    void setCurrent(int current) { current_ = current; }
    std::shared_ptr<Target> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Target>& target) { target_ = target; }
    const Json& data() const { return data_; }
    void setData(const Json& records) { data_ = records.is_array() ? records : Json::array(); }

    TableView* tableView() const { return tableView_; }
    Label* titleLabel() const { return title_; }
    // The highlighted row's cell; null before a row was drawn.
    TableViewCell* currentCell() const;

    // True for the nine-item settings menu, whose rows get their own label.
    bool isSettingsMenu() const;

  private:
    TableViewCell* cellForRow(TableView& table, int row);
    void selected(int row);

    std::weak_ptr<Target> target_;
    Json data_ = Json::array();
    int current_ = 3;
    TableView* tableView_ = nullptr;
    Label* title_ = nullptr;
    QPointer<TableViewCell> currentCell_;
    // the page the user chose; a new menu starts at the first, turning the device keeps it
    int selectedRow_ = 0;
};

}  // namespace kelvo
