/*
 * Implements the library's stream over a raw socket, buffering up to 64 KiB per recv and handing
 * it out in the sizes the library asks for. Until the blank line ending the request head has
 * passed through read, every byte handed out counts against a byte limit and a deadline set at
 * construction. Passing either sets headRefused_, after which read fails and is_readable finds
 * nothing new on the socket. Once the head is read, waits use the plain read timeout.
 */
#include "server/GuardedStream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvo::server {

namespace {

// For a family other than IPv4 or IPv6, ip becomes empty and port is left unchanged.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

}  // namespace

GuardedStream::GuardedStream(socket_t connection, Limits limits)
    : socket_(connection),
      limits_(limits),
      headDue_(std::chrono::steady_clock::now() + limits.headDeadline),
      buffer_(kReadBytes) {
    // answers are written in pieces (the head, then the body): none waits for an
    // acknowledgement of the one before
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool GuardedStream::waitFor(short events, std::chrono::milliseconds timeout) const {
    // A spent head deadline arrives here as zero or less and fails at once, without polling.
    if (timeout.count() <= 0) {
        return false;
    }
    pollfd watched{socket_, events, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    // A hang-up counts as ready, so the caller goes on to recv, which then reports the closed
    // connection.
    return ready > 0 && (watched.revents & (events | POLLHUP)) != 0 &&
           (watched.revents & (POLLERR | POLLNVAL)) == 0;
}

std::chrono::milliseconds GuardedStream::readWait() const {
    if (headRead_) {
        return limits_.readTimeout;
    }
    // May be negative once the deadline has passed; waitFor then refuses to wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        headDue_ - std::chrono::steady_clock::now());
    return std::min(left, limits_.readTimeout);
}

bool GuardedStream::is_readable() const {
    // Bytes already buffered count as readable without touching the socket.
    return bufferStart_ < bufferEnd_ || (!headRefused_ && waitFor(POLLIN, readWait()));
}

bool GuardedStream::is_writable() const {
    return waitFor(POLLOUT, limits_.writeTimeout);
}

bool GuardedStream::countHead(const char* bytes, std::size_t size) {
    // the head ends with an empty line, whether its lines end with CR LF or LF alone
    for (std::size_t i = 0; i < size && !headRead_; ++i) {
        ++headSeen_;
        if (bytes[i] == '\n') {
            headRead_ = lineLength_ == 0;
            lineLength_ = 0;
        } else if (bytes[i] != '\r') {
            ++lineLength_;
        }
    }
    // The limits are checked once per piece, after counting, so a piece that completes the head is
    // never refused, even if it arrives late or runs past headBytes.
    if (!headRead_ &&
        (headSeen_ > limits_.headBytes || std::chrono::steady_clock::now() > headDue_)) {
        headRefused_ = true;
    }
    return !headRefused_;
}

ssize_t GuardedStream::read(char* ptr, size_t size) {
    if (headRefused_) {
        return -1;
    }
    if (bufferStart_ == bufferEnd_) {
        // what has arrived is taken at once; only an empty socket is waited for
        ssize_t got;
        do {
            got = ::recv(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        // Only when nothing has arrived does it wait, for the head's remaining time or the read
        // timeout, and then recv blocking.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(POLLIN, readWait())) {
                // Running out of time before the head is complete marks the head refused, so the
                // connection is not kept.
                if (!headRead_) {
                    headRefused_ = true;
                }
                return -1;
            }
            do {
                got = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
            } while (got < 0 && errno == EINTR);
        }
        // Zero (the peer closed) or an error is returned to the library as is.
        if (got <= 0) {
            return got;
        }
        bufferStart_ = 0;
        bufferEnd_ = static_cast<std::size_t>(got);
    }
    const std::size_t taken = std::min(size, bufferEnd_ - bufferStart_);
    std::memcpy(ptr, buffer_.data() + bufferStart_, taken);
    bufferStart_ += taken;
    // Counts the copy handed to the library, not the whole buffer, so only bytes actually given
    // count toward the head.
    if (!headRead_ && !countHead(ptr, taken)) {
        return -1;
    }
    return static_cast<ssize_t>(taken);
}

ssize_t GuardedStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        sent = ::send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void GuardedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

void GuardedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        addressOf(address, ip, port);
    }
}

}  // namespace kelvo::server
