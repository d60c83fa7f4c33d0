#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "app/RunLoop.h"

namespace kelvo {

// The core's run loop on top of Qt's event loop: tasks are queued calls into the main
// thread, delayed tasks are single-shot timers, runUntil() is a nested QEventLoop.
class QtRunLoop : public QObject, public RunLoop {
    Q_OBJECT
  public:
    // Made on the main thread, after the QApplication.
    QtRunLoop();
    ~QtRunLoop() override;

    void post(Task task) override;
    TimerId postDelayed(double seconds, Task task) override;
    void cancel(TimerId timer) override;
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = -1) override;
    bool isLoopThread() const override;

    // Makes a QtRunLoop the process's run loop.
    static std::shared_ptr<QtRunLoop> install();

  private:
    void startTimer(TimerId id, double seconds, Task task);

    std::atomic<TimerId> nextTimer_{1};
    std::mutex lock_;
    std::map<TimerId, QPointer<QTimer>> timers_;
};

}  // namespace kelvo
