#pragma once

#include <cstddef>

namespace kelvo::test {

// How long a test waits for what should come at once: room for a loaded two-core machine or
// a sanitizer build. Only a failing test ever waits this long.
inline constexpr double kWaitSeconds = 20;

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace kelvo::test
