/*
 * Turns a call's parameters into the text that is hashed and into its two md5 forms. signingText
 * drops mox_key, orders the rest by name and concatenates the secret with each name and raw value;
 * signature upper-cases the digest, while uploadSignature leaves it as md5 returns it. timestamp
 * gives the mox_ts value.
 */
#include "service/Signer.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "app/IZENTCommon.h"

namespace kelvo {

std::string Signer::signingText(const std::string& secret, const CallParams& params) {
    // Pointers avoid copying the pairs, and the stable sort keeps parameters with the same name in
    // their given order.
    std::vector<const std::pair<std::string, std::string>*> sorted;
    sorted.reserve(params.size());
    for (const auto& param : params) {
        if (param.first != "mox_key") {
            sorted.push_back(&param);
        }
    }
    // std::string compares bytes as unsigned char: a name that is a prefix comes first
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    // Example: secret "K" with parameters b=2 and a=1 gives "Ka1b2".
    std::string text = secret;
    for (const auto* param : sorted) {
        text += param->first;
        text += param->second;
    }
    return text;
}

std::string Signer::signature(const std::string& secret, const CallParams& params) {
    std::string digest = IZENTCommon::md5(signingText(secret, params));
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

std::string Signer::uploadSignature(const std::string& secret, const CallParams& params) {
    return IZENTCommon::md5(signingText(secret, params));
}

std::string Signer::timestamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace kelvo
