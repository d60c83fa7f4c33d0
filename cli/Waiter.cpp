#include "cli/Waiter.h"

#include "app/RunLoop.h"
#include "cli/TerminalPresenter.h"

namespace kelvo {

Waiter::Waiter(const std::vector<std::string>& handlers, TerminalPresenter& presenter)
    : presenter_(presenter) {
    for (const auto& name : handlers) {
        handle(name, [this, name](const Value& value) {
            if (!outcome_) {
                outcome_ = Outcome{name, value, std::nullopt};
            }
        });
    }
}

Waiter::Outcome Waiter::wait(double timeoutSeconds) {
    presenter_.takeMessage();
    outcome_.reset();
    std::optional<std::string> failure;
    RunLoop::main().runUntil(
        [&] {
            if (outcome_) {
                return true;
            }
            failure = presenter_.takeMessage();
            return failure.has_value();
        },
        timeoutSeconds);
    if (outcome_) {
        return *outcome_;
    }
    Outcome none;
    none.failure = failure;
    if (!failure) {
        // nothing was shown for a call that never came back; say so here
        presenter_.unLoading(std::string("网络连接超时."), 0);
        none.failure = presenter_.takeMessage();
    }
    return none;
}

}  // namespace kelvo
