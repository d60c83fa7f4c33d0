/*
 * Builds and checks the service's MD5 signatures: `signingText` lays out the text, `sign` hashes
 * it in the wanted letter case, and `verify` compares the result with a given key byte for byte.
 */
#include "server/Signer.h"

#include <cctype>

#include "app/Md5.h"

namespace kelvo::server {

std::string Signer::signingText(const std::string& secret,
                                const std::map<std::string, std::string>& params) {
    // std::map orders by byte comparison, a name that is a prefix of another coming first.
    std::string text = secret;
    // Example: secret "s" with {"b": "2", "a": "1", "mox_key": "x"} gives "sa1b2".
    for (const auto& [name, value] : params) {
        if (name == "mox_key") {
            continue;
        }
        text += name;
        text += value;
    }
    return text;
}

std::string Signer::sign(const std::string& secret,
                         const std::map<std::string, std::string>& params, Case letterCase) {
    std::string digest = Md5::of(signingText(secret, params));
    if (letterCase == Case::Upper) {
        for (char& c : digest) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return digest;
}

bool Signer::verify(const std::string& secret, const std::map<std::string, std::string>& params,
                    const std::string& key, Case letterCase) {
    return constantTimeEquals(sign(secret, params, letterCase), key);
}

bool Signer::constantTimeEquals(const std::string& a, const std::string& b) {
    // Only the length check may end early. Equal-length strings are always read to the end, with
    // every byte difference ORed into `diff`.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace kelvo::server
