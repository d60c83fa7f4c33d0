#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>

#include "app/Value.h"
#include "ui/main/RecordTable.h"

namespace kelvo {

class Label;
class RecentPictureChahe;
class Relay;

// The recent uploads as a table: a header row, then one 60-point row per entry with its
// source, picture, name, size and upload time. The picture shows "JPG" until the kept or
// fetched one arrives; the size is asked of the service once per path and then
// remembered. Selecting a row opens its file through the hook; the header does nothing.
// Main thread only.
class RecentlyTableViewList : public RecordTable {
  public:
    using Open = std::function<void(const std::string& path)>;
    // The size texts known, by path; a table drawn again after a rotation or a switch
    // takes over those of the one before.
    using SizeTexts = std::map<std::string, QString>;

    static constexpr QRect kPortraitFrame{0, -45, 768, 1026};
    static constexpr QRect kLandscapeFrame{0, -45, 1024, 710};
    static constexpr const char* kSourceCaption = "来源";
    static constexpr const char* kNameCaption = "文件名";
    static constexpr const char* kSizeCaption = "文件大小";
    static constexpr const char* kTimeCaption = "上传时间";
    static constexpr int kHeaderFontSize = 17;
    static constexpr const char* kDefaultPicture = "JPG";
    static constexpr const char* kSizeHandler = "setLabelText";

    RecentlyTableViewList(std::shared_ptr<RecentPictureChahe> chahe,
                          std::shared_ptr<SizeTexts> labels, QWidget* parent = nullptr);
    ~RecentlyTableViewList() override;

    // What opens a file by its path (the main screen's reloadFileBefore).
    void initWithParent(Open open) { open_ = std::move(open); }

    // Shows these entries in this order, after the header.
    void reloadAllData(std::vector<Json> entries);

    // The answer of the size request made for `path`: a file record shows and remembers
    // its size; anything else (no record, the empty list of a missing file) changes nothing.
    void setLabelText(const std::string& path, const Value& answer);

    const SizeTexts& labels() const { return *labels_; }
    // The size requests asked and not answered with a size, by path.
    std::size_t requestsUnderWay() const { return managerArray_.size(); }

  private:
    TableViewCell* headerCell() override;
    TableViewCell* recordCell(TableView& table, int row, const Json& entry) override;
    void selectedRecord(const Json& entry) override;
    void showEntry(TableViewCell* cell, const Json& entry);
    void showPicture(QWidget* content, const std::string& path);
    void showSize(Label* label, const std::string& path);
    void askSize(const std::string& path);

    std::shared_ptr<RecentPictureChahe> chahe_;
    Open open_;
    // one relay per size request, carrying the path it asked for: the answer is matched
    // by what was asked, whatever name the service answers with
    std::map<std::string, std::shared_ptr<Relay>> managerArray_;
    // the size label waiting for each path
    std::map<std::string, QPointer<Label>> cells_;
    std::shared_ptr<SizeTexts> labels_;
};

}  // namespace kelvo
