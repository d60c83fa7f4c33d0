/*
 * Draws random bytes from OpenSSL and writes each one as two lowercase hex digits, high half
 * first, so 16 bytes give 32 characters; hexOrDie turns a failed draw into an abort.
 */
#include "server/Random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kelvo::server {

std::optional<std::string> Random::hex(int bytes) {
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bytes));
    // Any result other than 1 counts as a failure.
    if (RAND_bytes(buffer.data(), bytes) != 1) {
        return std::nullopt;
    }
    static const char* kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(buffer.size() * 2);
    for (unsigned char b : buffer) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0f];
    }
    return text;
}

std::string Random::hexOrDie(int bytes) {
    auto text = hex(bytes);
    if (!text) {
        std::fprintf(stderr, "kelvo-server: the random source failed\n");
        std::abort();
    }
    return *text;
}

}  // namespace kelvo::server
