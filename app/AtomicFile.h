#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// Whole-file writes that either replace the file completely or leave the old one:
// a temporary file in the same folder, fsync, rename over the target.
class AtomicFile {
  public:
    // False (and the old file untouched) when any step fails.
    static bool write(const std::string& path, std::string_view bytes);
    // The whole content; false when the file cannot be read.
    static bool read(const std::string& path, std::string& bytes);
};

}  // namespace kelvo
