/*
 * Converts single hexadecimal characters and short all-digit texts to numbers by plain character
 * ranges.
 */
#include "app/Digits.h"

namespace kelvo {

int Digits::hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<long long> Digits::decimal(std::string_view text) {
    if (text.empty() || text.size() > kMaxDecimalDigits) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // With at most 18 digits the largest value, 999999999999999999, stays below the signed
        // 64-bit limit.
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace kelvo
