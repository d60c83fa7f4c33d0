#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServerPeer.h"
#include "support/ServerProcess.h"
#include "support/TempHome.h"

namespace kelvo::server::test {
namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sixty-four clients that send their request head a byte at a time, slowly enough to hold
// a connection open and quickly enough to stay within the read timeout: meanwhile an
// ordinary client signs in and lists a folder.
TEST(SlowClientsTest, SixtyFourSlowHeadsLeaveOrdinaryCallsServed) {
    kelvo::test::TempFolder folder("kelvo-server-slow");
    kelvo::test::ServerProcess server(folder.path() + "/data", {"--add-user", "olga:olga-pass"});
    ASSERT_TRUE(server.running());
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0) << i;
        const std::string start = "GET /rest.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(start.size()));
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread dripping([&] {
        while (!stop) {
            for (int fd : slow) {
                ::send(fd, "a", 1, MSG_NOSIGNAL);
            }
            for (int i = 0; i < 10 && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every slow head is read

    ServerPeer peer(server.port());
    peer.registerClient();
    const auto signedIn = peer.signIn("olga", "olga-pass");
    const auto listing =
        peer.call("mox.vfs.lsdir", {{"fields", R"(["size"])"}, {"path", "/Netdisk"}});
    stop = true;
    dripping.join();
    for (int fd : slow) {
        ::close(fd);
    }
    EXPECT_TRUE(signedIn.contains("session")) << signedIn;
    EXPECT_TRUE(listing.contains("childList")) << listing;
}

// Whether the server closed the connection (or reset it) within `seconds`, at most after
// refusing the request; what it sends is kept in `answer`.
bool closedRefused(int fd, double seconds, std::string& answer) {
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0 || errno == ECONNRESET) {
            return answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0;
        }
        return false;  // timed out: the connection is still open
    }
}

// A client that sends its head a byte every 700 ms never meets the read timeout; the head
// has a deadline of its own, and the server refuses such a client and closes at it.
TEST(SlowClientsTest, AHeadThatNeverEndsIsCutAtItsDeadline) {
    kelvo::test::TempFolder folder("kelvo-server-deadline");
    kelvo::test::ServerProcess server(folder.path() + "/data");
    ASSERT_TRUE(server.running());
    const int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    const std::string start = "GET /rest.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
    std::atomic<bool> stop{false};
    std::atomic<bool> refused{false};
    std::thread dripping([&] {
        // far past the deadline, had the server not ended it
        for (int i = 0; i < 60 && !stop; ++i) {
            if (::send(fd, "a", 1, MSG_NOSIGNAL) != 1) {
                refused = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    });
    std::string answer;
    const bool closed = closedRefused(fd, 40, answer);
    stop = true;
    dripping.join();
    ::close(fd);
    EXPECT_TRUE(closed) << answer;
}

// Two hundred thousand header lines (1.6 MB): the server stops reading the head at its size
// limit, refuses it and closes the connection, holding none of it; the next client is
// served.
TEST(SlowClientsTest, AHeadOfEndlessLinesIsRefusedAndOthersAreServed) {
    kelvo::test::TempFolder folder("kelvo-server-header-flood");
    kelvo::test::ServerProcess server(folder.path() + "/data", {"--add-user", "olga:olga-pass"});
    ASSERT_TRUE(server.running());
    const int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    std::string head = "GET /rest.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 200000; ++i) {
        head += "X-A: 1\r\n";
    }
    head += "\r\n";
    std::thread flooding([&] {
        std::size_t sent = 0;
        while (sent < head.size()) {
            const ssize_t n = ::send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;  // the server closed the connection
            }
            sent += static_cast<std::size_t>(n);
        }
    });
    std::string answer;
    const bool closed = closedRefused(fd, 30, answer);
    ::shutdown(fd, SHUT_RDWR);
    flooding.join();
    ::close(fd);
    EXPECT_TRUE(closed) << answer.substr(0, 200);

    ServerPeer peer(server.port());
    peer.registerClient();
    const auto signedIn = peer.signIn("olga", "olga-pass");
    EXPECT_TRUE(signedIn.contains("session")) << signedIn;
}

}  // namespace
}  // namespace kelvo::server::test
