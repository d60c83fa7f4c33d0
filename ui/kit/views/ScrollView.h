#pragma once

#include <functional>

#include <QPoint>
#include <QSize>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace kelvo {

class PanRecognizer;

// A scrolling view: a content view of a content size, shown from the content offset. The
// screens add their subviews to contentView() in content coordinates (subviews of the
// scroll view itself stay put); the content view spans the content size and whatever part
// of the view lies past it, so subviews show even before a content size is set. It scrolls
// by dragging (also when the drag starts on a button inside, which then does not click) and
// by the wheel; with paging on it comes to rest on whole pages of the view's size. Of two
// scroll views one inside the other, the inner one takes a drag it can follow.
class ScrollView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kAnimationSeconds = 0.3;

    explicit ScrollView(QWidget* parent = nullptr);
    ~ScrollView() override;

    QWidget* contentView() const { return content_; }

    void setContentSize(const QSize& size);
    QSize contentSize() const { return contentSize_; }
    // Any offset can be set; a drag keeps it within the content.
    void setContentOffset(const QPoint& offset, bool animated = false);
    QPoint contentOffset() const { return offset_; }
    // The largest offset a drag reaches.
    QPoint maximumContentOffset() const;

    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool isPagingEnabled() const { return paging_; }
    // The page shown: the horizontal offset over the view's width.
    int currentPage() const;

    void setScrollEnabled(bool enabled);
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }

    // scrollViewDidScroll: every change of the offset, whatever made it.
    void onScroll(std::function<void()> scrolled) { scrolled_ = std::move(scrolled); }
    // scrollViewDidEndDecelerating: a drag or a wheel turn has come to rest (on a page,
    // with paging on). Offsets set by code do not report here.
    void onDidEndDecelerating(std::function<void()> ended) { ended_ = std::move(ended); }

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const;

  protected:
    // Places what depends on the offset and the size; runs after every change of either.
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void panned(PanRecognizer& pan);
    void applyOffset(const QPoint& offset);
    void animateTo(const QPoint& offset, bool settles);
    void stopAnimation();
    void settle();
    QPoint clamped(const QPoint& offset) const;
    QPoint restingOffset(const QPointF& velocity) const;
    void placeContent();
    void placeIndicators();

    QWidget* content_;
    QWidget* horizontalIndicator_;
    QWidget* verticalIndicator_;
    PanRecognizer* pan_;
    QVariantAnimation* animation_;
    QTimer* wheelRest_;
    QSize contentSize_;
    QPoint offset_;
    QPoint dragStart_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool dragging_ = false;
    bool animationSettles_ = false;
    std::function<void()> scrolled_;
    std::function<void()> ended_;
};

}  // namespace kelvo
