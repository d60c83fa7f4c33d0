/*
 * Holds the download page's placement table, with one frame per orientation for each of four
 * tagged elements, and builds and re-places those elements from it. build() makes the bar with its
 * two picture buttons and the busy overlay, then calls apply(). apply() looks each element up by
 * tag and sets its frame, and button() and overlay() find elements again by tag, so each tag must
 * stay unique within a page.
 */
#include "ui/viewer/FileDownloadViewLayout.h"

#include <array>
#include <map>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

namespace {

// One element's frame in each orientation, both given in the page's coordinates.
struct Place {
    QRect landscape;
    QRect portrait;
};

// This is also the order apply() visits. The bar comes first, so its frame is set before the
// buttons' frames are shifted against its position.
constexpr std::array<int, 4> kTags{
    FileDownloadViewLayout::kBar, FileDownloadViewLayout::kPauseButton,
    FileDownloadViewLayout::kCloseButton, FileDownloadViewLayout::kOverlay};

const std::map<int, Place>& places() {
    constexpr int h = FileDownloadViewLayout::kOverlayHeight;
    // Built once, on the first call. at() in frame() throws std::out_of_range for a tag not in
    // this table.
    static const std::map<int, Place> table{
        {FileDownloadViewLayout::kBar, {{0, 0, 1024, 44}, {0, 0, 768, 44}}},
        {FileDownloadViewLayout::kPauseButton, {{870, 10, 34, 34}, {614, 10, 34, 34}}},
        {FileDownloadViewLayout::kCloseButton, {{940, 10, 34, 34}, {684, 10, 34, 34}}},
        {FileDownloadViewLayout::kOverlay, {{352, 365, 320, h}, {224, 512, 320, h}}},
    };
    return table;
}

Button* barButton(QWidget* bar, int tag, const char* picture) {
    auto* button = new Button(bar);
    View::setTag(button, tag);
    button->setImage(picture);
    return button;
}

}  // namespace

QRect FileDownloadViewLayout::frame(int tag, bool landscape) {
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

const int* FileDownloadViewLayout::begin() {
    return kTags.data();
}

const int* FileDownloadViewLayout::end() {
    return kTags.data() + kTags.size();
}

void FileDownloadViewLayout::build(QWidget* page, int orientation) {
    page->setAttribute(Qt::WA_StyledBackground);
    // the selector keeps the rule to the page: the overlay and the buttons keep their own
    page->setObjectName("downloadPage");
    page->setStyleSheet("#downloadPage { background: black; }");
    auto* bar = new QWidget(page);
    View::setTag(bar, kBar);
    barButton(bar, kPauseButton, kPausePicture);
    barButton(bar, kCloseButton, kClosePicture);
    auto* overlay = new ProgressHud(page);
    View::setTag(overlay, kOverlay);
    overlay->setMode(ProgressHud::Mode::Busy);
    // Placing comes last, since apply() stops at the first tagged element it cannot find.
    apply(page, orientation);
}

void FileDownloadViewLayout::apply(QWidget* page, int orientation) {
    bool landscape = ViewController::isLandscape(orientation);
    QWidget* bar = View::viewWithTag(page, kBar);
    for (int tag : kTags) {
        QWidget* element = View::viewWithTag(page, tag);
        if (element == nullptr) {
            return;  // a resize while the page is still being built
        }
        QRect place = frame(tag, landscape);
        if (element->parentWidget() == bar) {
            // With the bar at (0, 0), as the table has it, the shift is zero, so the landscape
            // pause button stays at (870, 10).
            place.translate(-bar->x(), -bar->y());  // the buttons' frames are the bar's own
        }
        View::setFrame(element, place);
    }
}

Button* FileDownloadViewLayout::button(QWidget* page, int tag) {
    // The cast holds only for the tags build() makes as Buttons: kPauseButton and kCloseButton.
    return static_cast<Button*>(View::viewWithTag(page, tag));
}

ProgressHud* FileDownloadViewLayout::overlay(QWidget* page) {
    return static_cast<ProgressHud*>(View::viewWithTag(page, kOverlay));
}

}  // namespace kelvo
