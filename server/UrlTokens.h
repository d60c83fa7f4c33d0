#pragma once

#include <optional>
#include <string>

namespace kelvo::server {

// Download and thumbnail addresses: "<entry id>-<expiry>-<session>-<HMAC>". <session> is a
// handle of the session the address was given to (an HMAC of its id and of the account's
// password hash, never the id itself); the HMAC-SHA256 (cut to 32 hexadecimal digits) under a
// server key covers the kind, the entry, its account, the expiry and the handle. Nobody
// without the key can make one, one for another entry or account does not verify, and one
// whose session has ended (sign-out, or a new password) is no longer live.
class UrlTokens {
  public:
    struct Parsed {
        long long entryId = 0;
        long long expiry = 0;
        std::string session;
        std::string mac;
    };

    void setKey(std::string key) { key_ = std::move(key); }

    std::string make(const std::string& kind, long long entryId, long long userId, long long expiry,
                     const std::string& session) const;
    // The handle of a session of an account with this password hash.
    std::string sessionHandle(const std::string& sessionId, const std::string& ha1) const;
    static std::optional<Parsed> parse(const std::string& token);
    bool verify(const std::string& kind, const Parsed& parsed, long long userId) const;

  private:
    std::string hmac(const std::string& data, std::size_t hexDigits) const;

    std::string key_;
};

}  // namespace kelvo::server
