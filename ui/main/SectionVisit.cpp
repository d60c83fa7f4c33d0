/*
 * Forwards the answers for each listed handler to the screen under the same name while the screen
 * object lives, and accepts calls only until end() and while the screen itself accepts them.
 */
#include "ui/main/SectionVisit.h"

namespace kelvo {

SectionVisit::SectionVisit(std::weak_ptr<Target> screen, int section,
                           const std::vector<std::string>& handlers)
    : screen_(std::move(screen)), section_(section) {
    for (const std::string& name : handlers) {
        // Only a weak reference is captured, so the visit never keeps the screen alive; once it is
        // gone, answers are dropped.
        handle(name, [screen = screen_, name](const Value& answer) {
            if (auto shown = screen.lock()) {
                shown->call(name, answer);
            }
        });
    }
}

bool SectionVisit::acceptsCalls() const {
    auto shown = screen_.lock();
    return !ended_ && shown && shown->acceptsCalls();
}

// Falls back to the visit itself when the screen is gone.
std::shared_ptr<Target> SectionVisit::screen() {
    if (auto shown = screen_.lock()) {
        return shown;
    }
    return shared_from_this();
}

}  // namespace kelvo
