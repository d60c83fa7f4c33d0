/*
 * Runs core tasks through Qt's event loop. post queues a call onto this object's thread,
 * postDelayed gives each delayed task an id in timers_ and a single-shot QTimer on that thread,
 * cancel removes the id and stops the timer, and runUntil spins a nested QEventLoop. timers_ is
 * shared across threads under lock_. An id mapped to a null timer was requested from another
 * thread but not started yet, so removing it stops the queued start. Timers are children of the
 * loop object and are deleted with it.
 */
#include "ui/kit/adapters/QtRunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace kelvo {

namespace {
constexpr int kDonePollMilliseconds = 5;
}

QtRunLoop::QtRunLoop() = default;

// Stops every live timer under the lock; null QPointer entries, pending or already deleted, are
// skipped.
QtRunLoop::~QtRunLoop() {
    std::lock_guard lock(lock_);
    for (auto& [id, timer] : timers_) {
        if (timer) {
            timer->stop();
        }
    }
}

std::shared_ptr<QtRunLoop> QtRunLoop::install() {
    auto loop = std::make_shared<QtRunLoop>();
    RunLoop::install(loop);
    return loop;
}

void QtRunLoop::post(Task task) {
    // a queued call always waits for the event loop, also when posted from its own thread
    QMetaObject::invokeMethod(
        this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

RunLoop::TimerId QtRunLoop::postDelayed(double seconds, Task task) {
    // The atomic counter keeps ids unique across threads, and starting at 1 means 0 is never a
    // valid id.
    TimerId id = nextTimer_++;
    if (isLoopThread()) {
        startTimer(id, seconds, std::move(task));
    } else {
        {
            std::lock_guard lock(lock_);
            // This placeholder lets cancel find and remove the id before the queued start has run.
            timers_[id] = nullptr;
        }
        post([this, id, seconds, task = std::move(task)]() mutable {
            bool cancelled;
            {
                std::lock_guard lock(lock_);
                // A missing entry means cancel ran in the meantime, so the timer is never started.
                cancelled = timers_.count(id) == 0;
            }
            if (!cancelled) {
                startTimer(id, seconds, std::move(task));
            }
        });
    }
    return id;
}

void QtRunLoop::startTimer(TimerId id, double seconds, Task task) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id, timer, task = std::move(task)] {
        {
            std::lock_guard lock(lock_);
            // The id is erased before the task runs, so cancelling an id that has already fired
            // finds nothing.
            timers_.erase(id);
        }
        // deleteLater is used because the timer is still emitting the signal that invoked this
        // lambda.
        timer->deleteLater();
        task();
    });
    {
        std::lock_guard lock(lock_);
        timers_[id] = timer;
    }
    // Seconds become whole milliseconds, truncated and clamped at 0: 0.0015 gives 1 ms, and -2
    // gives 0.
    timer->start(std::max(0, static_cast<int>(seconds * 1000)));
}

void QtRunLoop::cancel(TimerId id) {
    QPointer<QTimer> timer;
    {
        std::lock_guard lock(lock_);
        auto found = timers_.find(id);
        if (found == timers_.end()) {
            return;
        }
        timer = found->second;
        // The entry is removed under the lock, but the timer is stopped outside it.
        timers_.erase(found);
    }
    if (timer) {
        if (isLoopThread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            // A QTimer is stopped on its own thread, so the stop is queued there; the QPointer
            // check covers a timer that fired and was deleted meanwhile.
            QMetaObject::invokeMethod(
                this,
                [timer] {
                    if (timer) {
                        timer->stop();
                        timer->deleteLater();
                    }
                },
                Qt::QueuedConnection);
        }
    }
}

bool QtRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    // A condition already met returns without starting a nested loop.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    // done() is polled every 5 ms, so the loop can notice a met condition up to one interval late.
    poll.setInterval(kDonePollMilliseconds);
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // a wait that ends early would cut short what a caller waits out (a tap guard, a delay)
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start();
    // A negative timeout never starts the deadline, so the wait lasts until done() holds.
    if (timeoutSeconds >= 0) {
        deadline.start(static_cast<int>(timeoutSeconds * 1000));
    }
    loop.exec();
    // done() is checked once more so a condition met just as the deadline fired still counts.
    return held || done();
}

bool QtRunLoop::isLoopThread() const {
    return QThread::currentThread() == thread();
}

}  // namespace kelvo
