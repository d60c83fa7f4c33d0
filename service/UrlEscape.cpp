/*
 * Percent-escapes and unescapes address text one byte at a time. A single predicate holds the
 * bytes that the address rule excludes. escapeUrl applies it to a whole address but leaves an
 * existing escape alone, and escapeValue adds the query delimiters. unescape turns each valid
 * escape back into its byte.
 */
#include "service/UrlEscape.h"

#include <cctype>
#include <cstring>

#include "app/Digits.h"

namespace kelvo {

namespace {

constexpr const char* kHex = "0123456789ABCDEF";

// Every byte of a multi-byte UTF-8 character is at or above 0x7f, so a non-ASCII character becomes
// one escape per byte.
bool excludedByAddressRule(unsigned char c) {
    return c < 0x20 || c >= 0x7f || std::strchr(" \"#%<>{}|\\^[]`", c) != nullptr;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The high nibble picks the first digit: 0xE5 gives "%E5", and a space (0x20) gives "%20".
void appendEscaped(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0f]);
}

}  // namespace

std::string UrlEscape::escapeUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size() + 16);
    for (std::size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        // Only the "%" itself is tested here; the two digits after it are ordinary bytes and pass
        // through unchanged on the next iterations.
        bool escapedAlready =
            c == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2]);
        if (excludedByAddressRule(c) && !escapedAlready) {
            appendEscaped(out, c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string UrlEscape::escapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 16);
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        // Example: "a&b=c" becomes "a%26b%3Dc", so the value cannot split into extra pairs.
        if (excludedByAddressRule(c) || c == '&' || c == '=' || c == '+' || c == '?') {
            appendEscaped(out, c);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string UrlEscape::unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) &&
            isHexDigit(text[i + 2])) {
            // A "%" that lacks two hex digits after it is copied as it is, and "+" is never turned
            // into a space.
            out.push_back(static_cast<char>(Digits::hexValue(text[i + 1]) * 16 +
                                            Digits::hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace kelvo
