#pragma once

#include <optional>
#include <string>

namespace kelvo::server {

// Download and thumbnail addresses: "<entry id>-<expiry>-<HMAC>", the HMAC-SHA256 (cut to
// 32 hexadecimal digits) under a server key of the kind, the entry, its account and the expiry.
// Nobody without the key can make one, and one for another entry or account does not verify.
class UrlTokens {
  public:
    struct Parsed {
        long long entryId = 0;
        long long expiry = 0;
        std::string mac;
    };

    void setKey(std::string key) { key_ = std::move(key); }

    std::string make(const std::string& kind, long long entryId, long long userId,
                     long long expiry) const;
    static std::optional<Parsed> parse(const std::string& token);
    bool verify(const std::string& kind, const Parsed& parsed, long long userId) const;

  private:
    std::string mac(const std::string& kind, long long entryId, long long userId,
                    long long expiry) const;

    std::string key_;
};

}  // namespace kelvo::server
