/*
 * Makes and checks signed address tokens. hmac gives a hex HMAC-SHA256 under key_; make joins
 * entry, expiry and session handle and appends a 32-digit MAC over the kind, the account and that
 * head. parse splits a token without the key, and verify recomputes the MAC for an account the
 * caller supplies.
 */
#include "server/UrlTokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "app/Digits.h"
#include "server/Signer.h"

namespace kelvo::server {

std::string UrlTokens::hmac(const std::string& data, std::size_t hexDigits) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    // Each byte adds two digits and the loop stops once hexDigits is reached, so 16 digits use the
    // first 8 bytes and 32 digits the first 16.
    for (unsigned int i = 0; i < length && text.size() < hexDigits; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

std::string UrlTokens::sessionHandle(const std::string& sessionId, const std::string& ha1) const {
    return hmac("session|" + sessionId + "|" + ha1, 16);
}

std::string UrlTokens::make(const std::string& kind, long long entryId, long long userId,
                            long long expiry, const std::string& session) const {
    const std::string head = std::to_string(entryId) + "-" + std::to_string(expiry) + "-" + session;
    return head + "-" + hmac(kind + "|" + std::to_string(userId) + "|" + head, 32);
}

std::optional<UrlTokens::Parsed> UrlTokens::parse(const std::string& token) {
    const std::size_t first = token.find('-');
    const std::size_t second = first == std::string::npos ? first : token.find('-', first + 1);
    const std::size_t third = second == std::string::npos ? second : token.find('-', second + 1);
    // A token needs three dashes, exactly 16 characters between the second and third dash, and
    // exactly 32 after the third; the two leading fields must be decimal.
    if (third == std::string::npos || third - second - 1 != 16 || token.size() - third - 1 != 32) {
        return std::nullopt;
    }
    const auto id = Digits::decimal(std::string_view(token).substr(0, first));
    const auto expiry =
        Digits::decimal(std::string_view(token).substr(first + 1, second - first - 1));
    if (!id || !expiry) {
        return std::nullopt;
    }
    return Parsed{*id, *expiry, token.substr(second + 1, 16), token.substr(third + 1)};
}

bool UrlTokens::verify(const std::string& kind, const Parsed& parsed, long long userId) const {
    const std::string head =
        std::to_string(parsed.entryId) + "-" + std::to_string(parsed.expiry) + "-" + parsed.session;
    // A constant-time comparison keeps the time taken from depending on where the two MACs first
    // differ.
    return Signer::constantTimeEquals(hmac(kind + "|" + std::to_string(userId) + "|" + head, 32),
                                      parsed.mac);
}

}  // namespace kelvo::server
