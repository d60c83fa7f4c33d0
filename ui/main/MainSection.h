#pragma once

#include <functional>
#include <utility>

namespace kelvo {

// What the main screen asks of each of its sections: the one shape every section has. The
// screen keeps them in one table, by the number of the section's button (Section.h); the
// section's answers and failures reach it through the handlers of its visit (SectionVisit).
class MainSection {
  public:
    struct Actions {
        // The section's button was chosen: show its controls and ask for its content.
        std::function<void()> enter;
        // Another section was chosen: let go of what only this one shows.
        std::function<void()> leave;
        // The device turned to `orientation` while the section shows: draw it again.
        std::function<void(int orientation)> turn;
        // The tool bar's folder tools (list, new folder, sort) and the back button belong to
        // the section; other sections hide them when they are entered.
        bool folderTools = false;
    };

    explicit MainSection(Actions actions) : actions_(std::move(actions)) {}

    void enter() const {
        if (actions_.enter) {
            actions_.enter();
        }
    }
    void leave() const {
        if (actions_.leave) {
            actions_.leave();
        }
    }
    void turn(int orientation) const {
        if (actions_.turn) {
            actions_.turn(orientation);
        }
    }
    bool folderTools() const { return actions_.folderTools; }

  private:
    Actions actions_;
};

}  // namespace kelvo
