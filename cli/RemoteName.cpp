/*
 * Holds the name rules for the service. accepts requires a safe entry name of at most 255 bytes,
 * with no control byte and with valid UTF-8. freeName, renamable and stem each split a name at its
 * last dot.
 */
#include "cli/RemoteName.h"

#include <cstdint>

#include "app/Paths.h"

namespace kelvo {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// Bytes that are UTF-8: no stray continuation, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and lead bytes from 0xF5 up
        // would pass U+10FFFF, so both fail at once.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            point = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            point = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            point = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
        // surrogate; F4 90 80 80 passes 0x10FFFF.
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string RemoteName::freeName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 belongs to the base: ".env" becomes ".env (1)", while "a.tar.gz" becomes
    // "a.tar (1).gz".
    const bool extension = dot != std::string::npos && dot > 0;
    const std::string base = extension ? name.substr(0, dot) : name;
    const std::string ext = extension ? name.substr(dot) : "";
    // The loop has no bound; it ends only when taken reports a candidate free.
    for (int n = 1;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

bool RemoteName::accepts(const std::string& name) {
    if (!Paths::isSafeName(name) || name.size() > kMaxNameBytes) {
        return false;
    }
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return isUtf8(name);
}

bool RemoteName::renamable(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // "notes" and "a.txt" are renamable; ".bashrc" is not, because its stem would be empty.
    return dot == std::string::npos || (dot > 0 && Paths::isSafeName(name.substr(0, dot)));
}

std::string RemoteName::stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // The stem is everything before the last dot, or the whole name if it has none.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace kelvo
