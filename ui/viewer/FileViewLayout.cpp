/*
 * Builds the viewer's widgets and places them from one table of upright and sideways frames keyed
 * by tag. build makes the container, a patterned backdrop, the pager, the page dots and the top
 * bar with its back button, open-with button and title, then calls apply to place them all. apply
 * resizes the viewer and moves each tagged element to its frame for the orientation. The accessors
 * find an element by tag and cast it, giving null when the tag is absent or the widget is of
 * another type.
 */
#include "ui/viewer/FileViewLayout.h"

#include <array>
#include <map>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/PageControl.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

// One element's frame for each orientation, in the coordinates of the view that holds it.
struct Place {
    QRect portrait;
    QRect landscape;
};

using Layout = FileViewLayout;

// apply walks this list, not the table, so a tag added to places() must be added here too or it is
// never placed.
constexpr std::array<int, 7> kTags{Layout::kContainer, Layout::kPager,      Layout::kPageDots,
                                   Layout::kTopBar,    Layout::kBackButton, Layout::kOpenWith,
                                   Layout::kTitle};

// Built once on first use. frame() looks tags up with at(), which throws std::out_of_range for a
// tag not listed, such as kHint.
const std::map<int, Place>& places() {
    static const std::map<int, Place> table{
        {Layout::kContainer, {{0, 0, 768, 980}, {0, 0, 1024, 724}}},
        {Layout::kPager, {{0, 0, 768, 980}, {0, 0, 1024, 724}}},
        {Layout::kPageDots, {{0, 978, 768, 24}, {0, 722, 1024, 24}}},
        {Layout::kTopBar, {{0, 0, 768, 44}, {0, 0, 1024, 44}}},
        {Layout::kBackButton, {{20, 7, 45, 30}, {20, 7, 45, 30}}},
        {Layout::kOpenWith, {{706, 7, 47, 33}, {962, 7, 47, 33}}},
        {Layout::kTitle, {{124, 0, 520, 44}, {250, 0, 520, 44}}},
    };
    return table;
}

// A view whose background repeats a picture.
QWidget* patterned(QWidget* parent, const char* picture) {
    auto* view = new ImageView(parent);
    view->setPattern(picture);
    return view;
}

}  // namespace

// The page is the viewer's frame less the 24-point dots strip: 1004 − 24 = 980 upright, 748 − 24 =
// 724 on its side.
QSize FileViewLayout::pageSize(bool landscape) {
    return landscape ? QSize(1024, 724) : QSize(768, 980);
}

QRect FileViewLayout::viewFrame(bool landscape) {
    return landscape ? QRect(0, 0, 1024, 748) : QRect(0, 0, 768, 1004);
}

QRect FileViewLayout::frame(int tag, bool landscape) {
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

// begin() and end() let callers loop over the tags in building order as a plain range.
const int* FileViewLayout::begin() {
    return kTags.data();
}

const int* FileViewLayout::end() {
    return kTags.data() + kTags.size();
}

void FileViewLayout::build(QWidget* view, bool landscape) {
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::black));
    auto* container = new QWidget(view);
    View::setTag(container, kContainer);
    container->setAutoFillBackground(true);
    container->setPalette(QPalette(Qt::black));
    // The pattern lies behind the pager, whose content shows it between the pages.
    auto* backdrop = patterned(container, kPagerPattern);
    backdrop->setObjectName("pagerBackdrop");
    auto* pager = new ScrollView(container);
    View::setTag(pager, kPager);
    pager->setPagingEnabled(true);
    pager->setShowsHorizontalScrollIndicator(false);
    pager->setShowsVerticalScrollIndicator(false);
    // The dots stand partly below the container (a child is clipped to its parent here), so
    // they are the viewer's own.
    auto* dots = new PageControl(view);
    View::setTag(dots, kPageDots);
    dots->setNumberOfPages(1);

    // The buttons and the title are children of the bar, so their table frames are measured from
    // the bar's corner.
    QWidget* bar = patterned(view, kTopBarPattern);
    View::setTag(bar, kTopBar);
    auto* back = new Button(bar);
    View::setTag(back, kBackButton);
    back->setImage(kBackPicture);
    auto* openWith = new Button(bar);
    View::setTag(openWith, kOpenWith);
    openWith->setImage(kOpenWithPicture);
    auto* title = new Label(bar);
    View::setTag(title, kTitle);
    title->setFontSize(24);
    title->setTextColor(Qt::gray);
    title->setTextAlignment(Qt::AlignCenter);
    apply(view, landscape);
}

void FileViewLayout::apply(QWidget* view, bool landscape) {
    if (view->size() != viewFrame(landscape).size()) {
        // a direct frame would end a slide of the viewer under way
        View::setFrame(view, QRect(view->pos(), viewFrame(landscape).size()));
    }
    for (int tag : kTags) {
        // A tag with no widget in this view is skipped rather than failing.
        if (QWidget* element = View::viewWithTag(view, tag)) {
            View::setFrame(element, frame(tag, landscape));
        }
    }
    // The backdrop has no tag, so it is found by object name and given the pager's frame.
    if (auto* backdrop = view->findChild<QWidget*>("pagerBackdrop")) {
        View::setFrame(backdrop, frame(kPager, landscape));
    }
}

ScrollView* FileViewLayout::pager(QWidget* view) {
    return qobject_cast<ScrollView*>(View::viewWithTag(view, kPager));
}

PageControl* FileViewLayout::pageDots(QWidget* view) {
    return qobject_cast<PageControl*>(View::viewWithTag(view, kPageDots));
}

Button* FileViewLayout::button(QWidget* view, int tag) {
    return qobject_cast<Button*>(View::viewWithTag(view, tag));
}

Label* FileViewLayout::title(QWidget* view) {
    return qobject_cast<Label*>(View::viewWithTag(view, kTitle));
}

}  // namespace kelvo
