/*
 * Keeps the process's live session in a function-local shared pointer guarded by its own mutex,
 * and replaces it with a numbered successor on endCurrent(). Each session queues end actions under
 * its own lock and runs them once, outside that lock.
 */
#include "app/AccountSession.h"

namespace kelvo {

namespace {

std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AccountSession>& live() {
    static std::shared_ptr<AccountSession> session = std::make_shared<AccountSession>(1);
    return session;
}

}  // namespace

std::shared_ptr<AccountSession> AccountSession::current() {
    std::lock_guard guard(liveLock());
    return live();
}

void AccountSession::endCurrent() {
    std::shared_ptr<AccountSession> ending;
    {
        std::lock_guard guard(liveLock());
        ending = live();
        // The successor's number is the ended one's plus one: session 1 is followed by 2, then 3.
        live() = std::make_shared<AccountSession>(ending->number() + 1);
    }
    // outside the lock: an end action may start work under the new session
    ending->end();
}

void AccountSession::onEnd(EndAction action) {
    if (!action) {
        return;
    }
    {
        std::lock_guard guard(lock_);
        if (!ended()) {
            endActions_.push_back(std::move(action));
            return;
        }
    }
    action();
}

void AccountSession::end() {
    std::vector<EndAction> actions;
    {
        std::lock_guard guard(lock_);
        if (ended()) {
            return;
        }
        ended_.store(true, std::memory_order_release);
        // Swapping empties the list under the lock, so a second end() returns early and a later
        // onEnd() runs its action at once.
        actions.swap(endActions_);
    }
    for (auto& action : actions) {
        action();
    }
}

}  // namespace kelvo
