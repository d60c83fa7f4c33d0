#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QWidget>

namespace kelvo {

class FileDownloadView;
class ViewerPage;

// The viewer's loaded pages (scrollviewList) and the pager's content view they stand in. A
// page belongs to the list from its first showing until the unloading rule or clear()
// drops it; meanwhile the list operations may take it out of the pager, where it waits,
// hidden, without a place on screen. A page's place is its x: index × page width.
//
// The list owns the file pages' widgets (deleted when they leave the list or the list
// goes); a download page's widget is its controller's, which the entry keeps alive.
class ViewerPageList {
  public:
    struct Page {
        std::string name;  // the "name" of the entry it was made for
        QPointer<QWidget> view;
        std::shared_ptr<FileDownloadView> download;  // download pages only
        ViewerPage* file() const;
        bool isDownload() const { return download != nullptr; }
        // -1 for a page whose widget has gone
        int x() const { return view ? view->x() : -1; }
    };

    // At most this many pages stay after the unloading rule.
    static constexpr std::size_t kMostPages = 20;

    explicit ViewerPageList(QWidget* pager);
    ~ViewerPageList();
    ViewerPageList(const ViewerPageList&) = delete;
    ViewerPageList& operator=(const ViewerPageList&) = delete;

    const std::vector<Page>& pages() const { return pages_; }
    std::size_t size() const { return pages_.size(); }
    bool isInPager(const Page& page) const;

    // The page in the pager standing at x = index × width and made for `name`.
    const Page* find(int index, const std::string& name, int width) const;
    void append(Page page);
    // Puts the page's widget into the pager.
    void addToPager(const Page& page);
    void removeFromPager(const Page& page);

    // Makes room at position 0 for an entry that stood at `index` (-1: a new one): the
    // pages before it move right by a width; the one at its place leaves the pager.
    void moveRightBefore(int index, int width);
    // Closes the gap at `index`: the page standing there leaves the pager and every page
    // beyond it moves left by a width.
    void moveLeftAfter(int index, int width);
    // The unloading rule, run when the pager settles: of two pages at one place the one
    // loaded earlier goes, and the earliest pages go until kMostPages remain; a page
    // `isKept` names stays (the download pages the viewer still watches).
    void unload(const std::function<bool(const Page&)>& isKept);
    // Every page to a new page size: its index is its x over `oldWidth`.
    void relayout(int oldWidth, QSize size, int orientation);
    void clear();

  private:
    void drop(const Page& page);

    QPointer<QWidget> pager_;
    std::vector<Page> pages_;
};

}  // namespace kelvo
