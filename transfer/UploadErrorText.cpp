/*
 * Converts between UTF-8 and an ASCII form in which each non-ASCII character becomes "\U" and four
 * hexadecimal digits of a UTF-16 code unit. A character above U+FFFF therefore takes two escapes,
 * a surrogate pair. escape decodes the UTF-8 with decode and writes each unit with appendUnit.
 * unescape reads units with hexUnit, joins the pairs and encodes the result with appendUtf8.
 * isDuplicateName looks for the escaped duplicate-name text in a status string.
 */
#include "transfer/UploadErrorText.h"

#include <cstdint>
#include <cstdio>

namespace kelvo {

namespace {

void appendUnit(std::string& out, uint32_t unit) {
    char text[8];
    // Units are at most 0xFFFF, so four digits always suffice; the buffer holds the six characters
    // and the terminating NUL.
    std::snprintf(text, sizeof text, "\\U%04x", static_cast<unsigned>(unit));
    out += text;
}

// The code point starting at `at` and the bytes it takes; 0xFFFD and 1 for a bad sequence.
std::pair<uint32_t, std::size_t> decode(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lead byte from 0x80 to 0xBF is a continuation byte and gets length 0, which makes it a bad
    // sequence.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8 || at + length > text.size()) {
        // A bad sequence consumes only one byte, so the bytes after it are tried again as a new
        // start.
        return {0xFFFD, 1};
    }
    // Keeps the lead's payload bits: for a 3-byte lead, 0x7F >> 3 = 0x0F, so 0xE7 contributes
    // 0x07.
    uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The smallest value for each length rejects overlong forms: C0 80 decodes to 0, below 0x80.
    // Surrogate values and values above U+10FFFF are rejected as well.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0xFFFD, 1};
    }
    return {code, length};
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool hexUnit(const std::string& text, std::size_t at, uint32_t* unit) {
    // escape writes lowercase digits, but either case is accepted here.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'U') {
        return false;
    }
    uint32_t value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *unit = value;
    return true;
}

}  // namespace

std::string UploadErrorText::escape(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // Bytes below 0x80, the backslash included, are copied as they are.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            out.push_back(text[at++]);
            continue;
        }
        auto [code, length] = decode(text, at);
        at += length;
        if (code >= 0x10000) {
            // For U+1F600, 0xF600 remains, which gives the high unit 0xD800 + 0x3D = 0xD83D and
            // the low unit 0xDC00 + 0x200 = 0xDE00, written as "\Ud83d\Ude00".
            code -= 0x10000;
            appendUnit(out, 0xD800 + (code >> 10));
            appendUnit(out, 0xDC00 + (code & 0x3FF));
        } else {
            appendUnit(out, code);
        }
    }
    return out;
}

std::string UploadErrorText::unescape(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        uint32_t unit = 0;
        // Anything that is not a complete "\U" plus four digits is copied one byte at a time.
        if (!hexUnit(text, at, &unit)) {
            out.push_back(text[at++]);
            continue;
        }
        at += 6;
        uint32_t low = 0;
        // A high surrogate is joined only with a low one that follows it directly. Otherwise the
        // following escape is left for the next pass of the loop.
        if (unit >= 0xD800 && unit <= 0xDBFF && hexUnit(text, at, &low) && low >= 0xDC00 &&
            low <= 0xDFFF) {
            at += 6;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        appendUtf8(out, unit);
    }
    return out;
}

bool UploadErrorText::isDuplicateName(const std::string& status) {
    // The escaped text may stand anywhere in the status.
    return status.find(kDuplicateName) != std::string::npos;
}

}  // namespace kelvo
