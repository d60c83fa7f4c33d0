/*
 * Keeps the viewer's pages (file pages and download views) in a vector and moves them within the
 * pager, where a page's index is its x divided by the page width. Opening a place shifts pages
 * right by one width; closing one shifts pages left. unload trims the list once it holds more than
 * kMostPages, and relayout re-places everything after a size change. A file page leaving the list
 * lets go of its picture and is deleted later; any other view only leaves the pager.
 */
#include "ui/viewer/ViewerPageList.h"

#include <map>
#include <set>

#include "ui/kit/views/View.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/ViewerPage.h"

namespace kelvo {

ViewerPage* ViewerPageList::Page::file() const {
    return qobject_cast<ViewerPage*>(view.data());
}

ViewerPageList::ViewerPageList(QWidget* pager) : pager_(pager) {}

ViewerPageList::~ViewerPageList() {
    // Every page is dropped, as in clear().
    clear();
}

bool ViewerPageList::isInPager(const Page& page) const {
    // A page counts only while its view is alive and its parent is the pager; pages taken out are
    // skipped by find and by the moves.
    return page.view && pager_ && page.view->parentWidget() == pager_;
}

const ViewerPageList::Page* ViewerPageList::find(int index, const std::string& name,
                                                 int width) const {
    for (const Page& page : pages_) {
        // Matched by place and name: index 2 with width 320 needs x 640.
        if (isInPager(page) && page.x() == index * width && page.name == name) {
            return &page;
        }
    }
    return nullptr;
}

void ViewerPageList::append(Page page) {
    pages_.push_back(std::move(page));
}

void ViewerPageList::addToPager(const Page& page) {
    if (page.view && pager_) {
        View::addSubview(pager_, page.view);
    }
}

void ViewerPageList::removeFromPager(const Page& page) {
    if (isInPager(page)) {
        View::removeFromSuperview(page.view);
    }
}

void ViewerPageList::moveRightBefore(int index, int width) {
    for (const Page& page : pages_) {
        if (!isInPager(page)) {
            continue;
        }
        // Index -1 shifts every page right. Otherwise pages left of the index move right by one
        // width, and the page at the index lets go of its picture and leaves the pager.
        if (index == -1 || page.x() < index * width) {
            View::setOrigin(page.view, page.x() + width, page.view->y());
        } else if (page.x() == index * width) {
            if (ViewerPage* file = page.file()) {
                file->dropImage();
            }
            removeFromPager(page);
        }
    }
}

void ViewerPageList::moveLeftAfter(int index, int width) {
    int gap = index * width;
    for (const Page& page : pages_) {
        if (!isInPager(page)) {
            continue;
        }
        // The page at the closed place only leaves the pager, with no dropImage.
        if (page.x() == gap) {
            removeFromPager(page);
        } else if (page.x() > gap) {
            View::setOrigin(page.view, page.x() - width, page.view->y());
        }
    }
}

void ViewerPageList::unload(const std::function<bool(const Page&)>& isKept) {
    // At or under the limit nothing is dropped.
    if (pages_.size() <= kMostPages) {
        return;
    }
    std::map<int, std::size_t> byPlace;
    std::set<std::size_t> marked;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        int place = pages_[i].x();
        auto same = byPlace.find(place);
        // The second page found at an x marks the earlier one, which is dropped whatever isKept
        // says; the later one is neither recorded nor considered for marking.
        if (same != byPlace.end()) {
            marked.insert(same->second);
            byPlace.erase(same);
            continue;
        }
        byPlace[place] = i;
        // Other pages are marked, earliest in the list first, only while the pages left would
        // still exceed kMostPages and only if isKept declines them.
        if (marked.size() + kMostPages < pages_.size() && !isKept(pages_[i])) {
            marked.insert(i);
        }
    }
    std::vector<Page> kept;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (marked.count(i) != 0) {
            drop(pages_[i]);
        } else {
            kept.push_back(std::move(pages_[i]));
        }
    }
    // Unmarked pages keep their order.
    pages_ = std::move(kept);
}

void ViewerPageList::relayout(int oldWidth, QSize size, int orientation) {
    for (const Page& page : pages_) {
        // A non-positive old width would divide by zero, so every page keeps its frame.
        if (!page.view || oldWidth <= 0) {
            continue;
        }
        // Worked example: x 640 at old width 320 is index 2, which becomes x 960 at a new width of
        // 480; y is kept.
        int index = page.x() / oldWidth;
        if (page.download) {
            page.download->setCurrent(orientation);
        } else if (ViewerPage* file = page.file()) {
            file->layoutForSize(size, orientation);
        }
        View::setFrame(page.view,
                       QRect(index * size.width(), page.view->y(), size.width(), size.height()));
    }
}

void ViewerPageList::clear() {
    for (const Page& page : pages_) {
        drop(page);
    }
    pages_.clear();
}

void ViewerPageList::drop(const Page& page) {
    if (ViewerPage* file = page.file()) {
        // A file page lets go of its picture, then is hidden and detached at once, and deleted
        // only on a later event-loop pass.
        file->dropImage();
        // the page may be the one whose tap is being handled: it goes once that is over
        file->hide();
        file->setParent(nullptr);
        file->deleteLater();
        return;
    }
    // A view that is not a file page only leaves the pager and is not deleted here.
    removeFromPager(page);
}

}  // namespace kelvo
