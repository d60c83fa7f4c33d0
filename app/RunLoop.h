#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kelvo {

// The main thread's event loop. Everything the system does runs on it, except network
// I/O and thumbnail fetches, which hand their results back through post().
class RunLoop {
  public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~RunLoop() = default;

    // Safe from any thread; the task runs on the loop's thread after the caller returned.
    virtual void post(Task task) = 0;
    // Safe from any thread; runs the task once after the delay. Never returns 0.
    virtual TimerId postDelayed(double seconds, Task task) = 0;
    // A timer that already ran or was cancelled is ignored.
    virtual void cancel(TimerId timer) = 0;
    // Serves events on the calling (loop) thread until done() holds or the time-out passes
    // (negative: no time-out). Nested calls are allowed. True when done() held.
    virtual bool runUntil(const std::function<bool()>& done, double timeoutSeconds = -1) = 0;
    virtual bool isLoopThread() const = 0;

    // The process's loop: the one installed, else a plain loop made on first use.
    static RunLoop& main();
    static void install(std::shared_ptr<RunLoop> loop);
};

}  // namespace kelvo
