#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Target.h"

namespace kelvo {

// One visit of a section of the main screen: the target of the requests asked for while
// that section is shown. It hands their answers to the screen under the same handler names
// while the visit lasts, and drops them once the visit has ended: the user went to another
// section, or the screen is gone. So a late listing, rename or new-folder answer never
// redraws the section shown after it.
class SectionVisit : public Target {
  public:
    SectionVisit(std::weak_ptr<Target> screen, int section,
                 const std::vector<std::string>& handlers);

    std::string targetName() const override { return "SectionVisit"; }
    bool isScreen() const override { return true; }
    bool acceptsCalls() const override;
    std::shared_ptr<Target> screen() override;

    int section() const { return section_; }
    bool ended() const { return ended_; }
    void end() { ended_ = true; }

  private:
    std::weak_ptr<Target> screen_;
    int section_;
    bool ended_ = false;
};

}  // namespace kelvo
