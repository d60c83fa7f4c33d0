#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
}  // namespace kelvo::server::test
