#pragma once

#include <functional>

#include <QWidget>

namespace kelvo {

// The page dots under a pager: one dot per page, the current one bright. A tap on the right
// of the current dot moves one page on, a tap on its left one page back, and reports the
// change (the value-changed event); the owner then turns the pager.
class PageControl : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDotSize = 7;
    static constexpr int kDotSpacing = 9;

    explicit PageControl(QWidget* parent = nullptr);

    void setNumberOfPages(int pages);
    int numberOfPages() const { return pages_; }
    // Kept within the pages (0 when there are none).
    void setCurrentPage(int page);
    int currentPage() const { return current_; }
    void onValueChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // Where the dot of a page is drawn, in the control's coordinates.
    QRect dotRect(int page) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int pages_ = 0;
    int current_ = 0;
    std::function<void()> changed_;
};

}  // namespace kelvo
