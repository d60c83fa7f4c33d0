#pragma once

#include <map>
#include <mutex>
#include <string>

namespace kelvo::server {

// Slows password guessing down. Each account and each client address has a count of wrong
// passwords; past a few free ones, every further failure closes the door for twice as long
// as the last (from `baseSeconds`, at most kMaxLockSeconds). While it is closed every attempt
// is refused unread, the right password too; when it opens the right password works again
// and clears the account's count. Nothing is locked for good. Loopback addresses have no
// count of their own (every local client shares them); their accounts do.
class SignInThrottle {
  public:
    static constexpr int kFreeAccountFailures = 5;
    static constexpr int kFreeAddressFailures = 20;
    static constexpr long long kMaxLockSeconds = 15 * 60;
    // A count is forgotten after this long without a failure.
    static constexpr long long kForgetSeconds = 60 * 60;
    static constexpr const char* kTooMany = "密码错误次数过多, 请稍后再试";

    explicit SignInThrottle(long long baseSeconds = 1) : baseSeconds_(baseSeconds) {}

    // Seconds until an attempt for `account` from `address` is heard again; 0 when it is.
    long long waitFor(const std::string& account, const std::string& address, long long now);
    void failed(const std::string& account, const std::string& address, long long now);
    void succeeded(const std::string& account);

  private:
    struct Count {
        int failures = 0;
        long long last = 0;
        long long openAt = 0;
    };
    void count(Count& entry, int free, long long now) const;
    long long waitOf(std::map<std::string, Count>& counts, const std::string& key, long long now);

    long long baseSeconds_;
    std::mutex mutex_;
    std::map<std::string, Count> accounts_;
    std::map<std::string, Count> addresses_;
};

}  // namespace kelvo::server
