/*
 * Holds test switches that make the server misbehave on request: delay or fail calls, answer with
 * something other than JSON, cut a download short, mishandle ranges, expire addresses or refuse
 * sign-in. One State sits behind a mutex. apply checks a JSON object of changes on a copy and
 * installs it whole, toJson reports it, and each per-call query locks once and reads it. A switch
 * that names a call applies to the call with exactly that name, or to every call when it is "*".
 */
#include "server/FaultSwitches.h"

namespace kelvo::server {

// An empty pattern matches nothing, so a switch whose call name is empty is off.
bool FaultSwitches::matches(const std::string& pattern, const std::string& call) {
    return !pattern.empty() && (pattern == "*" || pattern == call);
}

FaultSwitches::State FaultSwitches::snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void FaultSwitches::replace(const State& state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

bool FaultSwitches::apply(const nlohmann::json& changes, std::string* error) {
    if (!changes.is_object()) {
        *error = "the fault switches are a JSON object";
        return false;
    }
    // Changes go into a copy so that one bad key leaves every switch as it was; keys that are
    // absent keep their values.
    State next = snapshot();
    for (const auto& [key, value] : changes.items()) {
        const bool isInt = value.is_number_integer();
        // latencyMs must be an integer from 0 to 60000; the other integers are taken as given.
        if (key == "latencyMs" && isInt && value.get<long long>() >= 0 &&
            value.get<long long>() <= 60000) {
            next.latencyMs = value.get<int>();
        } else if (key == "latencyCall" && value.is_string()) {
            next.latencyCall = value.get<std::string>();
        } else if (key == "failCall" && value.is_string()) {
            next.failCall = value.get<std::string>();
        } else if (key == "failCount" && isInt) {
            next.failCount = value.get<int>();
        } else if (key == "dropAfter" && isInt) {
            next.dropAfter = value.get<long long>();
        } else if (key == "dropCall" && value.is_string()) {
            next.dropCall = value.get<std::string>();
        } else if (key == "notJsonCall" && value.is_string()) {
            next.notJsonCall = value.get<std::string>();
        } else if (key == "ignoreRange" && value.is_boolean()) {
            next.ignoreRange = value.get<bool>();
        } else if (key == "wrongContentRange" && value.is_boolean()) {
            next.wrongContentRange = value.get<bool>();
        } else if (key == "rangeNotSatisfiable" && value.is_boolean()) {
            next.rangeNotSatisfiable = value.get<bool>();
        } else if (key == "expireUrls" && value.is_boolean()) {
            next.expireUrls = value.get<bool>();
        } else if (key == "refuseSignIn" && value.is_boolean()) {
            next.refuseSignIn = value.get<bool>();
        } else {
            *error = "unknown fault switch or bad value: " + key;
            return false;
        }
    }
    replace(next);
    return true;
}

nlohmann::json FaultSwitches::toJson() const {
    const State s = snapshot();
    return {{"latencyMs", s.latencyMs},
            {"latencyCall", s.latencyCall},
            {"failCall", s.failCall},
            {"failCount", s.failCount},
            {"dropAfter", s.dropAfter},
            {"dropCall", s.dropCall},
            {"notJsonCall", s.notJsonCall},
            {"ignoreRange", s.ignoreRange},
            {"wrongContentRange", s.wrongContentRange},
            {"rangeNotSatisfiable", s.rangeNotSatisfiable},
            {"expireUrls", s.expireUrls},
            {"refuseSignIn", s.refuseSignIn}};
}

int FaultSwitches::latencyOf(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return matches(state_.latencyCall, call) ? state_.latencyMs : 0;
}

// A negative failCount fails every matching call without counting down. A positive one counts
// down, so 2 fails the next two matching calls and then stops. Zero fails none.
bool FaultSwitches::takeFailure(const std::string& call) {
    std::lock_guard lock(mutex_);
    if (!matches(state_.failCall, call) || state_.failCount == 0) {
        return false;
    }
    if (state_.failCount > 0) {
        --state_.failCount;
    }
    return true;
}

bool FaultSwitches::notJson(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return matches(state_.notJsonCall, call);
}

long long FaultSwitches::dropAfter(const std::string& call) const {
    std::lock_guard lock(mutex_);
    // −1 is the no-drop value that download checks for.
    return matches(state_.dropCall, call) ? state_.dropAfter : -1;
}

}  // namespace kelvo::server
