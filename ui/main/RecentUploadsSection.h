#pragma once

#include "ui/main/SectionScreen.h"

namespace kelvo {

// The recent uploads section (104): the service's list of recent uploads as a grid or a
// table.
class RecentUploadsSection {
  public:
    explicit RecentUploadsSection(SectionScreen screen);
    ~RecentUploadsSection();
    RecentUploadsSection(const RecentUploadsSection&) = delete;
    RecentUploadsSection& operator=(const RecentUploadsSection&) = delete;

    // The section button was pressed: shows the section's controls and asks for its content.
    void show();
    // Draws the section again for the screen's orientation (after a rotation).
    void redraw();

  private:
    SectionScreen screen_;
};

}  // namespace kelvo
