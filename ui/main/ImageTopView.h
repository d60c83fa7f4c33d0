#pragma once

#include <memory>

#include <QWidget>

namespace kelvo {

class Button;
class Target;

// The album toolbar, laid into the album filter bar: the select-all button (number 0, or 3
// while everything is picked) and the start/stop button (number 1) whose title says how
// many photos are picked. A tap reports "doPhoto" with the button's number to the target
// through the callback convention.
class ImageTopView : public QWidget {
  public:
    static constexpr int kSelectAllTag = 0;
    static constexpr int kUnselectAllTag = 3;
    static constexpr int kStartTag = 1;
    static constexpr const char* kSelectAllPicture = "相册备份页面全选按钮";
    static constexpr const char* kUnselectAllPicture = "相册备份页面取消按钮";
    static constexpr const char* kStartPicture = "开始备份按钮背景";
    static constexpr const char* kStartTitle = "开始备份(%1)";
    static constexpr const char* kStopTitle = "停止备份(%1)";

    explicit ImageTopView(QWidget* parent = nullptr);

    void initWithTarget(std::weak_ptr<Target> target) { target_ = std::move(target); }
    // Button 1 reads "开始备份(count)".
    void setTitle();
    // Button 1 reads "停止备份(count)".
    void setTitle2();
    int count() const { return count_; }
    void setCount(int count) { count_ = count; }

    Button* selectAllButton() const { return selectAll_; }
    Button* startButton() const { return start_; }
    // Whether button 1 offers to start (its title begins with "开始备份").
    bool offersStart() const;

    void btnClick(Button* button);

  private:
    std::weak_ptr<Target> target_;
    int count_ = 0;
    Button* selectAll_;
    Button* start_;
};

}  // namespace kelvo
