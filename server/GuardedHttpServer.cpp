/*
 * Serves each accepted connection by building a fresh GuardedStream for every request and running
 * the library's request handling on it, for as many keep-alive requests as allowed, then shuts
 * down and closes the socket. Between requests waitForRequest polls in short slices, so a stopping
 * server or an expired keep-alive ends the connection.
 */
#include "server/GuardedHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kelvo::server {

namespace {

// A stop is noticed within this many milliseconds after the listening socket becomes invalid.
constexpr int kStopCheckMilliseconds = 100;

std::chrono::milliseconds timeout(time_t seconds, time_t microseconds) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds));
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(GuardedStream::Limits limits) : limits_(limits) {}

bool GuardedHttpServer::waitForRequest(socket_t sock) const {
    const auto due =
        std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        pollfd watched{sock, POLLIN, 0};
        const int ready = ::poll(&watched, 1, kStopCheckMilliseconds);
        if (ready > 0) {
            return (watched.revents & (POLLERR | POLLNVAL)) == 0;
        }
        if ((ready < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= due) {
            return false;
        }
    }
    return false;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    GuardedStream::Limits limits = limits_;
    // The library's seconds-and-microseconds timeouts become milliseconds: 5 s and 0 µs give 5000
    // ms.
    limits.readTimeout = timeout(read_timeout_sec_, read_timeout_usec_);
    limits.writeTimeout = timeout(write_timeout_sec_, write_timeout_usec_);
    bool served = true;
    for (std::size_t left = keep_alive_max_count_; left > 0 && waitForRequest(sock); --left) {
        // Built only once the next request's bytes are waiting, so the head deadline counts from
        // then, not from the connection's idle time.
        GuardedStream stream(sock, limits);
        bool closed = false;
        // The last allowed request is told to close the connection.
        served = process_request(stream, left == 1, closed, nullptr);
        // a head refused is answered by the library (400) and ends the connection: what the
        // client sends after it is no request
        if (!served || closed || stream.headRefused()) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // The outcome of the last request handled, or true when no request arrived.
    return served;
}

}  // namespace kelvo::server
