#include "ui/main/HistorySection.h"

#include "app/IZENTCommon.h"
#include "ui/kit/View.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"

namespace kelvo {

HistorySection::HistorySection(SectionScreen screen) : screen_(std::move(screen)) {}

HistorySection::~HistorySection() = default;

void HistorySection::show() {
    FolderGrid::emptyArea(MyKelvoLayout::content(screen_.view));
    View::setAlpha(MyKelvoLayout::find(screen_.view, MyKelvoLayout::kHistoryEdit), 1);
    View::setAlpha(MyKelvoLayout::find(screen_.view, MyKelvoLayout::kHistoryDeleteAll), 0);
}

void HistorySection::redraw() {}

}  // namespace kelvo
