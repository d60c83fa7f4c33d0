#include "WorkerGate.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/RunLoop.h"
#include "transfer/HashWorker.h"

namespace kelvo::test {

struct WorkerGate::State {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

WorkerGate::WorkerGate() : state_(std::make_shared<State>()) {
    HashWorker::shared().submit(nullptr, [state = state_](const HashWorker::GoOn&) {
        std::unique_lock lock(state->lock);
        state->opened.wait(lock, [&] { return state->open; });
        return RunLoop::Task();
    });
}

WorkerGate::~WorkerGate() {
    open();
}

void WorkerGate::open() {
    {
        std::lock_guard lock(state_->lock);
        state_->open = true;
    }
    state_->opened.notify_all();
}

bool WorkerGate::settle(double timeoutSeconds) {
    RunLoop& loop = RunLoop::main();
    if (!loop.runUntil([] { return HashWorker::shared().jobs() == 0; }, timeoutSeconds)) {
        return false;
    }
    // the worker posts a result before it counts its job done, and the loop runs its tasks
    // in order: once this one ran, so did every result
    auto drained = std::make_shared<bool>(false);
    loop.post([drained] { *drained = true; });
    return loop.runUntil([drained] { return *drained; }, timeoutSeconds);
}

}  // namespace kelvo::test
