#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Target.h"
#include "cli/WaitLimit.h"

namespace kelvo {

class TerminalPresenter;

// A target for one command: it answers the handler names it is given and keeps what the
// first answer carried; wait() serves the run loop until that answer, a failure message
// or the end of the limit.
class Waiter : public Target {
  public:
    struct Outcome {
        std::string handler;  // "" when no answer came
        Value value;
        std::optional<std::string> failure;  // the message shown instead of an answer
        bool expired = false;                // the limit ran out (and said so)
    };

    Waiter(const std::vector<std::string>& handlers, TerminalPresenter& presenter);
    std::string targetName() const override { return "kelvo"; }

    Outcome wait(const WaitLimit& limit);

  private:
    TerminalPresenter& presenter_;
    std::optional<Outcome> outcome_;
};

}  // namespace kelvo
