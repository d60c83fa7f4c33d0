#pragma once

#include "ui/main/SectionScreen.h"

namespace kelvo {

// The album backup section (103): the filter bar, the grid of the photo library with the
// backed-up and selection marks, the album toolbar and the backup run.
class AlbumSection {
  public:
    explicit AlbumSection(SectionScreen screen);
    ~AlbumSection();
    AlbumSection(const AlbumSection&) = delete;
    AlbumSection& operator=(const AlbumSection&) = delete;

    // The section button was pressed: shows the section's controls and asks for its content.
    void show();
    // Draws the section again for the screen's orientation (after a rotation).
    void redraw();

  private:
    SectionScreen screen_;
};

}  // namespace kelvo
