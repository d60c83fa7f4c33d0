/*
 * Implements how a field names its type, formats itself and assigns a value, plus the number rule
 * that assign uses for Int and Long fields. readNumber parses and clamps to the bounds it is
 * given; readInt32 and readLong pass their own type's bounds, so the narrowing cast never loses a
 * value.
 */
#include "beans/BeanField.h"

#include <limits>

namespace kelvo {

std::string BeanField::typeName() const {
    switch (kind_) {
        case Kind::Text:
            return "string";
        case Kind::Int:
            return "int";
        case Kind::Long:
            return "longLong";
        default:
            return "";
    }
}

std::string BeanField::format(const BaseBean& bean) const {
    // A field made by object() or unsupported() has no format function, so it formats as "".
    return format_ ? format_(bean) : std::string();
}

void BeanField::assign(BaseBean& bean, const std::string& value) const {
    if (assign_) {
        assign_(bean, value);
    }
}

long long BeanField::readNumber(std::string_view text, long long smallest, long long largest) {
    std::size_t at = 0;
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // accumulated as a negative number so that the smallest value fits without overflow
    long long value = 0;
    bool clamped = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (clamped) {
            continue;
        }
        int digit = text[at] - '0';
        // Stops accumulating once value * 10 - digit would pass the smallest long long; later
        // digits are still consumed but ignored.
        if (value < (std::numeric_limits<long long>::min() + digit) / 10) {
            clamped = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // A positive result is checked while still negative: for int32, "2147483648" accumulates
        // to -2147483648, below -2147483647, so 2147483647 is returned.
        if (clamped || value < -largest) {
            return largest;
        }
        return -value;
    }
    if (clamped || value < smallest) {
        return smallest;
    }
    // For "  -42abc", the spaces and sign are taken, the digits give -42, and 'a' ends the loop.
    return value;
}

int32_t BeanField::readInt32(std::string_view text) {
    return static_cast<int32_t>(
        readNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

long BeanField::readLong(std::string_view text) {
    return static_cast<long>(
        readNumber(text, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()));
}

}  // namespace kelvo
