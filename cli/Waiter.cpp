/*
 * Each handler name becomes a handler that keeps only the first answer. wait() clears that answer,
 * serves the limit until one arrives, and returns it; otherwise it returns an empty handler with
 * the limit's failure and expiry.
 */
#include "cli/Waiter.h"

#include "cli/TerminalPresenter.h"

namespace kelvo {

Waiter::Waiter(const std::vector<std::string>& handlers, TerminalPresenter& presenter)
    : presenter_(presenter) {
    for (const auto& name : handlers) {
        handle(name, [this, name](const Value& value) {
            // Answers that come after the first are ignored until the next wait() clears the
            // stored one.
            if (!outcome_) {
                outcome_ = Outcome{name, value, std::nullopt, false};
            }
        });
    }
}

Waiter::Outcome Waiter::wait(const WaitLimit& limit) {
    outcome_.reset();
    WaitLimit::Ending ending = limit.serve(presenter_, {[this] { return outcome_.has_value(); }});
    if (outcome_) {
        return *outcome_;
    }
    Outcome none;
    none.failure = ending.failure;
    none.expired = ending.expired;
    return none;
}

}  // namespace kelvo
