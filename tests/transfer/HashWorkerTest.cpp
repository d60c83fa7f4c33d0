/*
 * Checks that HashWorker runs each job on its own thread rather than the main RunLoop thread, and
 * posts the task a job returns back onto the loop in submission order. Two cases post nothing: a
 * job cancelled through its handle, and a worker that is destroyed. Jobs here poll the GoOn
 * callback to learn when to stop. WorkerGate holds the shared worker busy, so jobs submitted
 * inside its scope wait in the queue. WorkerGate::settle then waits for the queue to empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WorkerGate.h"
#include "app/RunLoop.h"
#include "support/Patience.h"
#include "support/RecordingTarget.h"
#include "transfer/HashWorker.h"

namespace kelvo::test {
namespace {

// A job that says it started and then runs until the worker tells it to stop.
HashWorker::Job untilStopped(std::shared_ptr<std::atomic<bool>> started,
                             std::shared_ptr<std::atomic<bool>> stopped,
                             std::shared_ptr<std::atomic<bool>> posted) {
    return [started, stopped, posted](const HashWorker::GoOn& goOn) -> RunLoop::Task {
        started->store(true);
        // goOn() keeps returning true until the job is cancelled or the worker shuts down, so this
        // loop is the only way the job ends.
        while (goOn()) {
            std::this_thread::yield();
        }
        stopped->store(true);
        // The worker posts this task only for a job that was not stopped, so `posted` staying
        // false shows the result was dropped.
        return [posted] { posted->store(true); };
    };
}

// The flags are shared pointers because the job lambdas capture them by value and may outlive the
// test's stack frame.
std::shared_ptr<std::atomic<bool>> flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

TEST(HashWorkerTest, JobsRunOffTheLoopAndTheirResultsComeBackOnItInOrder) {
    HashWorker& worker = HashWorker::shared();
    std::vector<int> results;
    std::atomic<int> onLoopThread{0};
    {
        WorkerGate gate;  // all three are queued before the first runs
        for (int i = 0; i < 3; ++i) {
            // A null cancel handle submits a job that cannot be cancelled.
            worker.submit(nullptr, [&, i](const HashWorker::GoOn&) -> RunLoop::Task {
                if (RunLoop::main().isLoopThread()) {
                    ++onLoopThread;
                }
                return [&, i] {
                    EXPECT_TRUE(RunLoop::main().isLoopThread());
                    results.push_back(i);
                };
            });
        }
        // The worker counts four jobs: the three just queued plus the work the gate holds running.
        EXPECT_EQ(worker.jobs(), 4u);
    }
    ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onLoopThread, 0);
}

TEST(HashWorkerTest, CancelledJobsPostNothing) {
    HashWorker& worker = HashWorker::shared();

    // cancelled while it waits: it never runs
    auto ran = flag();
    {
        WorkerGate gate;
        auto cancel = HashWorker::newCancel();
        worker.submit(cancel, [ran](const HashWorker::GoOn&) -> RunLoop::Task {
            ran->store(true);
            return [] { ADD_FAILURE() << "a cancelled job posted its result"; };
        });
        HashWorker::cancel(cancel);
        // HashWorker::cancel also clears the caller's handle.
        EXPECT_FALSE(cancel);
    }
    ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
    EXPECT_FALSE(ran->load());

    // cancelled while it runs: it sees the flag between chunks and its result is dropped
    auto started = flag();
    auto stopped = flag();
    auto posted = flag();
    auto cancel = HashWorker::newCancel();
    worker.submit(cancel, untilStopped(started, stopped, posted));
    // Spins the main loop until the job reports it is running, so the cancel below lands mid-run
    // rather than in the queue.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return started->load(); }, kWaitSeconds));
    HashWorker::cancel(cancel);
    ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
    EXPECT_TRUE(stopped->load());
    EXPECT_FALSE(posted->load());
}

TEST(HashWorkerTest, DestroyingTheWorkerStopsItsJobAndDropsTheQueuedOnes) {
    auto started = flag();
    auto stopped = flag();
    auto posted = flag();
    auto queuedRan = flag();
    {
        HashWorker worker;
        worker.submit(nullptr, untilStopped(started, stopped, posted));
        worker.submit(nullptr, [queuedRan](const HashWorker::GoOn&) -> RunLoop::Task {
            queuedRan->store(true);
            // An empty task gives the worker nothing to post.
            return {};
        });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return started->load(); }, kWaitSeconds));
    }
    // the destructor joined the thread: the job has ended and nothing else will run
    EXPECT_TRUE(stopped->load());
    EXPECT_FALSE(queuedRan->load());
    // Runs any tasks still pending on the loop, so a result posted by the stopped job would be
    // seen here.
    drainRunLoop();
    EXPECT_FALSE(posted->load());
}

}  // namespace
}  // namespace kelvo::test
