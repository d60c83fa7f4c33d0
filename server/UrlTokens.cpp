#include "server/UrlTokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "app/Digits.h"
#include "server/Signer.h"

namespace kelvo::server {

std::string UrlTokens::mac(const std::string& kind, long long entryId, long long userId,
                           long long expiry) const {
    const std::string data = kind + "|" + std::to_string(entryId) + "|" + std::to_string(userId) +
                             "|" + std::to_string(expiry);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

std::string UrlTokens::make(const std::string& kind, long long entryId, long long userId,
                            long long expiry) const {
    return std::to_string(entryId) + "-" + std::to_string(expiry) + "-" +
           mac(kind, entryId, userId, expiry);
}

std::optional<UrlTokens::Parsed> UrlTokens::parse(const std::string& token) {
    const std::size_t first = token.find('-');
    const std::size_t second = first == std::string::npos ? first : token.find('-', first + 1);
    if (second == std::string::npos || token.size() - second - 1 != 32) {
        return std::nullopt;
    }
    const auto id = Digits::decimal(std::string_view(token).substr(0, first));
    const auto expiry =
        Digits::decimal(std::string_view(token).substr(first + 1, second - first - 1));
    if (!id || !expiry) {
        return std::nullopt;
    }
    return Parsed{*id, *expiry, token.substr(second + 1)};
}

bool UrlTokens::verify(const std::string& kind, const Parsed& parsed, long long userId) const {
    return Signer::constantTimeEquals(mac(kind, parsed.entryId, userId, parsed.expiry), parsed.mac);
}

}  // namespace kelvo::server
