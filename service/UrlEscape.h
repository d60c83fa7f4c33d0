#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// Percent-escaping of request addresses: each byte that may not stand in an address (the
// characters RFC 2396 excludes: controls, space, " # % < > { } | \ ^ [ ] `, and every byte
// outside ASCII) becomes "%" and two uppercase hexadecimal digits.
class UrlEscape {
  public:
    // A whole address. A "%" already followed by two hexadecimal digits is kept, so that an
    // address the service escaped itself is not escaped twice.
    static std::string escapeUrl(std::string_view url);
    // One query value: the address rule plus "&", "=", "+" and "?", so that a value holding
    // them is read back as itself. "/" and the other marks stay as they are.
    static std::string escapeValue(std::string_view value);
    // The inverse of both, for the service side and tests; "+" stays "+".
    static std::string unescape(std::string_view text);
};

}  // namespace kelvo
