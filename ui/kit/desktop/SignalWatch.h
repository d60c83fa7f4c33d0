#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

namespace kelvo {

// Turns SIGTERM and SIGINT (a desktop logout, a service manager, Ctrl+C in the terminal)
// into a call on the run loop: the signal handler only writes a byte to a pipe, and the
// loop reads it and runs `ended`, which may do anything a handler may not (save, close).
// One watch per process.
class SignalWatch : public QObject {
  public:
    explicit SignalWatch(std::function<void()> ended, QObject* parent = nullptr);
    ~SignalWatch() override;
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    static void handle(int signal);

    std::function<void()> ended_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvo
