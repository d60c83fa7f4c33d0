/*
 * Keeps one running instance per home folder. claim creates the home and takes an exclusive lock
 * on its lock file. The holder becomes First and listens on a local socket named from the home and
 * the user ID. A later process fails the lock, connects to that socket, writes "raise" and becomes
 * Second. The lock descriptor stays open for the object's life, and closing it in the destructor
 * releases the lock.
 */
#include "ui/kit/desktop/SingleInstance.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace kelvo {

namespace {
constexpr const char* kLockName = "tablet.lock";
constexpr const char* kRaise = "raise\n";
constexpr int kAnswerMs = 3000;
}  // namespace

SingleInstance::SingleInstance(std::string home, std::function<void()> raise)
    : home_(std::move(home)), raise_(std::move(raise)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

QString SingleInstance::socketName(const std::string& home) {
    std::error_code ignored;
    // weakly_canonical makes "x/../home" and "home" name the same socket; on failure the path is
    // used as given.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(home, ignored);
    const std::string key = canonical.empty() ? home : canonical.string();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256);
    // in the user's own runtime folder where Qt finds one, else in the temporary folder
    return "kelvo-tablet-" + QString::fromLatin1(digest.toHex().left(24)) + "-" +
           QString::number(::getuid());
}

SingleInstance::Role SingleInstance::claim(std::string* error) {
    std::error_code made;
    // An error here is not reported itself; it shows up as the failing open below.
    std::filesystem::create_directories(home_, made);
    const std::string path = home_ + "/" + kLockName;
    // never through a link planted in the home
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        *error = "无法创建锁文件 " + path + ": " + std::strerror(errno);
        return Role::Failed;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
        listen();
        return Role::First;
    }
    ::close(lockFd_);
    lockFd_ = -1;
    return askFirstToRaise(error) ? Role::Second : Role::Failed;
}

bool SingleInstance::askFirstToRaise(std::string* error) const {
    QLocalSocket socket;
    socket.connectToServer(socketName(home_));
    if (!socket.waitForConnected(kAnswerMs)) {
        *error = "另一个 kelvo-tablet 正在使用 " + home_ +
                 ", 但没有应答: " + socket.errorString().toStdString();
        return false;
    }
    socket.write(kRaise);
    // The result of the write is not checked; being connected counts as success.
    socket.waitForBytesWritten(kAnswerMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = socketName(home_);
    // a socket left by a program that died: the lock says nobody listens on it
    QLocalServer::removeServer(name);
    // When listening fails, the process is still First, and later instances fail to connect.
    if (!server_->listen(name)) {
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray said = socket->readAll();
                // startsWith lets the trailing newline pass. Each readyRead chunk is checked on
                // its own.
                if (said.startsWith("raise") && raise_) {
                    raise_();
                }
            });
        }
    });
}

}  // namespace kelvo
