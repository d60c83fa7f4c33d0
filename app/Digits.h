#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvo {

// The digits of texts that come from outside: percent escapes, sizes, ranges, ids.
class Digits {
  public:
    // 18 decimal digits always fit a signed 64-bit number, so longer texts are refused
    // rather than overflowing.
    static constexpr std::size_t kMaxDecimalDigits = 18;

    // The value of a hexadecimal digit of either case, -1 for any other character.
    static int hexValue(char c);
    // A whole text of 1 to 18 ASCII digits; none for anything else, a sign or space included.
    static std::optional<long long> decimal(std::string_view text);
};

}  // namespace kelvo
