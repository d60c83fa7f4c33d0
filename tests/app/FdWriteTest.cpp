#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/FdWrite.h"

namespace kelvo {
namespace {

std::atomic<int> g_interruptions{0};

void countInterruption(int) {
    g_interruptions.fetch_add(1);
}

// Installs a handler without SA_RESTART, so a blocked write returns early: with the bytes it
// got out (a short write) or, when none got out, with EINTR.
class InterruptingSignal {
  public:
    InterruptingSignal() {
        struct sigaction action = {};
        action.sa_handler = countInterruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &saved_);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &saved_, nullptr); }

  private:
    struct sigaction saved_ = {};
};

// The scheduler state of one of this process's threads ('S' while it sleeps in a system call).
char threadState(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::stringstream text;
    text << file.rdbuf();
    const std::string stat = text.str();
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

int queuedBytes(int fd) {
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
}

template <typename Condition>
void waitUntil(Condition condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(FdWrite, EveryByteArrivesInOrderThroughShortAndInterruptedWrites) {
    InterruptingSignal signal;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // the smallest pipe, so the writer blocks again and again
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::string bytes(static_cast<std::size_t>(capacity) * 8, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    }

    std::atomic<pid_t> writerTid{0};
    std::atomic<bool> written{false};
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        writerTid = ::gettid();
        written = FdWrite::writeAll(fds[1], bytes);
        ::close(fds[1]);
        finished = true;
    });
    waitUntil([&] { return writerTid != 0; });
    auto readSome = [&](std::string& into, std::size_t most) {
        char buffer[4096];
        const ssize_t got = ::read(fds[0], buffer, std::min(most, sizeof buffer));
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        }
        return got;
    };

    // Each round interrupts the writer twice while the pipe is full: first the write that got
    // some bytes out (it returns them: a short write), then its retry that got none out (it
    // fails with EINTR). Only then does the reader make room.
    std::string received;
    const int rounds = 4;
    for (int round = 0; round < rounds && !finished; ++round) {
        for (int interruption = 0; interruption < 2 && !finished; ++interruption) {
            waitUntil([&] {
                return finished ||
                       (queuedBytes(fds[0]) == capacity && threadState(writerTid) == 'S');
            });
            const int before = g_interruptions;
            ::pthread_kill(writer.native_handle(), SIGUSR1);
            waitUntil([&] { return g_interruptions > before; });
        }
        const std::size_t end = received.size() + static_cast<std::size_t>(capacity);
        while (received.size() < end && readSome(received, end - received.size()) > 0) {
        }
    }
    while (readSome(received, 4096) > 0) {
    }
    writer.join();
    ::close(fds[0]);

    EXPECT_EQ(g_interruptions.load(), 2 * rounds);
    EXPECT_TRUE(written);
    ASSERT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes) << "the bytes arrived changed or out of order";
}

TEST(FdWrite, ADescriptorThatCannotBeWrittenFails) {
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    errno = 0;
    EXPECT_FALSE(FdWrite::writeAll(readOnly, "bytes"));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
}

}  // namespace
}  // namespace kelvo
