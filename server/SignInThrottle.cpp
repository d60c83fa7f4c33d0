#include "server/SignInThrottle.h"

#include <algorithm>

#include "server/ControlApi.h"

namespace kelvo::server {

namespace {
// Counts beyond this many are dropped oldest first, so that guesses at made-up names cannot
// grow the server without end.
constexpr std::size_t kMaxCounts = 100000;
}  // namespace

long long SignInThrottle::waitOf(std::map<std::string, Count>& counts, const std::string& key,
                                 long long now) {
    const auto it = counts.find(key);
    if (it == counts.end()) {
        return 0;
    }
    if (now - it->second.last > kForgetSeconds && it->second.openAt <= now) {
        counts.erase(it);
        return 0;
    }
    return std::max(0LL, it->second.openAt - now);
}

long long SignInThrottle::waitFor(const std::string& account, const std::string& address,
                                  long long now) {
    std::lock_guard lock(mutex_);
    return std::max(waitOf(accounts_, account, now), waitOf(addresses_, address, now));
}

void SignInThrottle::count(Count& entry, int free, long long now) const {
    if (now - entry.last > kForgetSeconds) {
        entry = Count{};
    }
    entry.last = now;
    ++entry.failures;
    if (entry.failures > free) {
        const int doublings = std::min(entry.failures - free - 1, 20);
        const long long seconds = std::min(baseSeconds_ << doublings, kMaxLockSeconds);
        entry.openAt = now + seconds;
    }
}

void SignInThrottle::failed(const std::string& account, const std::string& address, long long now) {
    std::lock_guard lock(mutex_);
    for (auto* counts : {&accounts_, &addresses_}) {
        if (counts->size() >= kMaxCounts) {
            const auto oldest = std::min_element(
                counts->begin(), counts->end(),
                [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            counts->erase(oldest);
        }
    }
    count(accounts_[account], kFreeAccountFailures, now);
    // every client of a service on loopback comes from the same address: counting it would
    // let one local program lock all the others out
    if (!ControlApi::isLoopback(address)) {
        count(addresses_[address], kFreeAddressFailures, now);
    }
}

void SignInThrottle::succeeded(const std::string& account) {
    std::lock_guard lock(mutex_);
    accounts_.erase(account);
}

}  // namespace kelvo::server
