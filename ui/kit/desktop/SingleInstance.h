#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QLocalServer;

namespace kelvo {

// One tablet per home: the first program started on a home holds a lock in it for as long as
// it runs and listens on a local socket named after the home; a second one started on the
// same home asks the first to raise its window and ends, instead of a second client on the
// same stores. A lock left by a program that died goes with it (the kernel drops it), so a
// crash never locks the home.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role { First, Second, Failed };

    // `home` is the folder the lock lives in; `raise` runs on the first program's loop when
    // a later one asks.
    SingleInstance(std::string home, std::function<void()> raise);
    ~SingleInstance() override;

    // Takes the home, or asks its holder to raise its window. Failed: neither could be done
    // (the lock cannot be made, the first program does not answer); `error` says why.
    Role claim(std::string* error);

    // The local socket's name for a home: the same for the same folder, whatever the spelling.
    static QString socketName(const std::string& home);

  private:
    bool askFirstToRaise(std::string* error) const;
    void listen();

    std::string home_;
    std::function<void()> raise_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace kelvo
