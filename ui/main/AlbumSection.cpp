#include "ui/main/AlbumSection.h"

#include "app/IZENTCommon.h"
#include "ui/kit/View.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"

namespace kelvo {

AlbumSection::AlbumSection(SectionScreen screen) : screen_(std::move(screen)) {}

AlbumSection::~AlbumSection() = default;

void AlbumSection::show() {
    View::setAlpha(MyKelvoLayout::find(screen_.view, MyKelvoLayout::kPhotoFilter), 1);
    FolderGrid::emptyArea(MyKelvoLayout::content(screen_.view));
    View::setAlpha(MyKelvoLayout::find(screen_.view, MyKelvoLayout::kPhotoView), 1);
}

void AlbumSection::redraw() {}

}  // namespace kelvo
