#pragma once

#include <string_view>

namespace kelvo {

// Checks of UTF-8 text as the client and the service both apply them to names.
class Utf8 {
  public:
    // Whether the bytes are UTF-8: no stray continuation byte, no cut sequence, no overlong
    // form, no surrogate, nothing past U+10FFFF.
    static bool isValid(std::string_view text);
};

}  // namespace kelvo
