#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kelvo::server {

// One request's reading and writing on an accepted connection, with the limits the HTTP
// library itself does not keep: the request's head (its request line and header lines) must
// be complete within a deadline and within a number of bytes. Past either, every read fails,
// and the library drops the request and the connection. Each read and write waits at most
// its own timeout, as the library's own streams do.
class GuardedStream : public httplib::Stream {
  public:
    // The bytes read from the socket at once.
    static constexpr std::size_t kReadBytes = 64 * 1024;

    struct Limits {
        std::chrono::milliseconds readTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};
        // from the first byte of the request to the blank line that ends its head
        std::chrono::milliseconds headDeadline{10000};
        std::size_t headBytes = 64 * 1024;
    };

    GuardedStream(socket_t connection, Limits limits);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // Whether the head has been read whole.
    bool headRead() const { return headRead_; }
    // Whether a limit on the head was passed.
    bool headRefused() const { return headRefused_; }

  private:
    // Waits until the socket can be read (or written); false at the timeout or on an error.
    bool waitFor(short events, std::chrono::milliseconds timeout) const;
    // The time left to wait for the head, or the read timeout once the head is read.
    std::chrono::milliseconds readWait() const;
    // Notes bytes handed to the library while the head is read; false past a limit.
    bool countHead(const char* bytes, std::size_t size);

    socket_t socket_;
    Limits limits_;
    std::chrono::steady_clock::time_point headDue_;
    std::size_t headSeen_ = 0;
    // the characters of the head's line being read, CR aside; a line still unseen counts one
    std::size_t lineLength_ = 1;
    bool headRead_ = false;
    bool headRefused_ = false;
    // what the socket gave and the library has not taken yet: the library reads 4 KiB at a
    // time, a block of an upload is megabytes
    std::vector<char> buffer_;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
};

}  // namespace kelvo::server
