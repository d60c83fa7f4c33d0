#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/Value.h"
#include "ui/main/PopMenu.h"

namespace kelvo {

// The menu a long press on a tile or a list row opens, for one file record (fileList):
// a folder offers "删除", "重命名"; a file "后台打开", "删除", "重命名". Choosing a row
// hands its action number and the record to the menu's owner (popMenu:file:).
class PopMenuViewController2 : public PopMenu {
  public:
    static constexpr int kWidth = 215;
    static constexpr int kHeight = 240;
    static constexpr int kRowHeight = 50;
    static constexpr int kFontSize = 16;

    // The action numbers of popMenu:file:.
    enum Action { kOpenInBackground = 0, kDelete = 1, kRename = 2 };
    struct Row {
        const char* text;
        Action action;
    };
    using Chosen = std::function<void(int action, const Json& record)>;

    static std::shared_ptr<PopMenuViewController2> initWithParent(Chosen target,
                                                                  const Json& record);
    std::string targetName() const override { return "PopMenuViewController2"; }

    void setFileList(const Json& record) { fileList_ = record; }
    const Json& fileList() const { return fileList_; }
    // Rebuilds the rows for the record's type.
    void reLoad();
    void selectRow(int row) override;

    // The rows a record gets: a "Directory" cannot be opened, anything else is a file.
    static std::vector<Row> rowsFor(const Json& record);
    const std::vector<Row>& array() const { return array_; }

  private:
    PopMenuViewController2(Chosen target, const Json& record);
    int rowCount() const override { return static_cast<int>(array_.size()); }
    TableViewCell* cellForRow(TableView& table, int row) override;

    Chosen target_;
    Json fileList_;
    std::vector<Row> array_;
};

}  // namespace kelvo
