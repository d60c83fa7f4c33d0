/*
 * Decides which names a put may give a service entry, and derives a free name and a rename target
 * from a name. Every method splits a name at its last dot, so "a.tar.gz" has base "a.tar" and
 * extension ".gz".
 */
#include "files/RemoteName.h"

#include <cstdint>

#include "app/Paths.h"
#include "app/Utf8.h"

namespace kelvo {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

std::string RemoteName::freeName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken) {
    const std::size_t dot = name.rfind('.');
    // A leading dot is no extension: ".profile" becomes ".profile (1)", not " (1).profile".
    const bool extension = dot != std::string::npos && dot > 0;
    const std::string base = extension ? name.substr(0, dot) : name;
    const std::string ext = extension ? name.substr(dot) : "";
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
        // Bytes below 0x20 and 0x7f are the control characters; every byte of a multi-byte UTF-8
        // sequence is 0x80 or above and passes here.
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return Utf8::isValid(name);
}

bool RemoteName::renamable(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || (dot > 0 && Paths::isSafeName(name.substr(0, dot)));
}

std::string RemoteName::stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace kelvo
