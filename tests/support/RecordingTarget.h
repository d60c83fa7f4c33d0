#pragma once

#include <string>
#include <vector>

#include "app/Target.h"

namespace kelvo::test {

// A target for tests that answers the handler names it is given and keeps every call.
class RecordingTarget : public Target {
  public:
    struct Call {
        std::string handler;
        Value value;
    };

    explicit RecordingTarget(const std::vector<std::string>& handlers, bool screen = false);
    std::string targetName() const override { return "RecordingTarget"; }
    bool isScreen() const override { return screen_; }

    // Serves the run loop until `count` calls arrived; false at the time-out.
    bool waitForCalls(std::size_t count, double timeoutSeconds = 15);
    // The calls of one handler.
    std::vector<Value> valuesOf(const std::string& handler) const;

    std::vector<Call> calls;

  private:
    bool screen_;
};

// Serves the run loop for a moment, so that posted calls that are due have run.
void drainRunLoop(double seconds = 0.05);

}  // namespace kelvo::test
