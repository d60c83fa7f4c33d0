/*
 * Records each call to its named handlers in arrival order. waitForCalls and drainRunLoop serve
 * the main run loop so posted calls can reach them.
 */
#include "support/RecordingTarget.h"

#include "app/RunLoop.h"

namespace kelvo::test {

RecordingTarget::RecordingTarget(const std::vector<std::string>& handlers, bool screen)
    : screen_(screen) {
    for (const auto& name : handlers) {
        // The lambda holds this, so the target must outlive any call still pending.
        handle(name, [this, name](const Value& value) { calls.push_back({name, value}); });
    }
}

bool RecordingTarget::waitForCalls(std::size_t count, double timeoutSeconds) {
    return RunLoop::main().runUntil([&] { return calls.size() >= count; }, timeoutSeconds);
}

std::vector<Value> RecordingTarget::valuesOf(const std::string& handler) const {
    std::vector<Value> values;
    for (const auto& call : calls) {
        if (call.handler == handler) {
            values.push_back(call.value);
        }
    }
    return values;
}

void drainRunLoop(double seconds) {
    RunLoop::main().runUntil([] { return false; }, seconds);
}

}  // namespace kelvo::test
