#pragma once

#include "ui/main/SectionScreen.h"

namespace kelvo {

// The browse history section (105): the grid of what lies in the document folder, its edit
// mode and the deletes.
class HistorySection {
  public:
    explicit HistorySection(SectionScreen screen);
    ~HistorySection();
    HistorySection(const HistorySection&) = delete;
    HistorySection& operator=(const HistorySection&) = delete;

    // The section button was pressed: shows the section's controls and asks for its content.
    void show();
    // Draws the section again for the screen's orientation (after a rotation).
    void redraw();

  private:
    SectionScreen screen_;
};

}  // namespace kelvo
