#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvo {

// Everything one signed-in account does belongs to its session: the calls in flight, the
// download pages, the uploader and the backup run, the picture writers. Signing out (or
// signing in as another account) ends the session: its end actions run once, on the
// thread that ends it, and whatever was started under it finds it ended and drops its
// result instead of filing it into a cache, writing a file or redrawing a screen. A new
// session is current at once.
//
// Work captures `current()` when it starts and asks `ended()` when its result arrives;
// that is safe on any thread.
class AccountSession {
  public:
    using EndAction = std::function<void()>;

    // The live session of the process.
    static std::shared_ptr<AccountSession> current();
    // Ends the live session (its end actions run here, in the order they were added) and
    // makes a new one current.
    static void endCurrent();

    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // Counts up from 1 for each session of the process.
    std::uint64_t number() const { return number_; }
    // Runs `action` when the session ends; at once when it has ended already. Actions hold
    // what they stop weakly: the session outlives most of the work it owns.
    void onEnd(EndAction action);

    explicit AccountSession(std::uint64_t number) : number_(number) {}
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

  private:
    void end();

    const std::uint64_t number_;
    std::atomic<bool> ended_{false};
    std::mutex lock_;
    std::vector<EndAction> endActions_;
};

}  // namespace kelvo
