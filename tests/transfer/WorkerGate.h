#pragma once

#include <memory>

namespace kelvo::test {

// Keeps the shared hash worker busy until open() or the end of the scope. The worker runs its
// jobs in order, so a hash submitted meanwhile is known to be pending: whatever the run loop
// does before open() happens while that hash waits, without a test depending on how long
// hashing takes.
class WorkerGate {
  public:
    WorkerGate();
    ~WorkerGate();
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    void open();

    // Serves the run loop until the shared worker has no job left and what it posted has run;
    // false at the time-out.
    static bool settle(double timeoutSeconds);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kelvo::test
