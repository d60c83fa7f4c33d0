#pragma once

namespace kelvo::test {

// The service call that makes a picture's thumbnail, as the request log names it.
inline constexpr const char* kResize = "mox.vfs.fpe.image.resize";

}  // namespace kelvo::test
