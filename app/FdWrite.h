#pragma once

#include <string_view>

namespace kelvo {

// Writing to a file descriptor until every byte is out.
class FdWrite {
  public:
    // Retries short writes and writes interrupted by a signal; false on any other failure
    // (errno tells which), with an unknown part of the bytes written.
    static bool writeAll(int fd, std::string_view bytes);
};

}  // namespace kelvo
