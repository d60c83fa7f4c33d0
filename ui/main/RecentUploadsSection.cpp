#include "ui/main/RecentUploadsSection.h"

#include "app/IZENTCommon.h"
#include "ui/kit/View.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"

namespace kelvo {

RecentUploadsSection::RecentUploadsSection(SectionScreen screen) : screen_(std::move(screen)) {}

RecentUploadsSection::~RecentUploadsSection() = default;

void RecentUploadsSection::show() {
    View::setAlpha(MyKelvoLayout::find(screen_.view, MyKelvoLayout::kRecentlySwitch), 1);
    FolderGrid::emptyArea(MyKelvoLayout::content(screen_.view));
}

void RecentUploadsSection::redraw() {}

}  // namespace kelvo
