#pragma once

#include <optional>
#include <string>

#include "app/Value.h"

namespace kelvo {

// The MD5 of each album photo's content, kept in "photoDigests.data" of the document folder
// with the size and modification time the photo had when it was read: a photo whose size
// and time are unchanged is not read again, one that was edited is. The file is a cache: a
// missing or unreadable one reads as empty. One object is used on one thread; two objects
// may write the file (the last whole write wins, and an entry it lacks is read again).
class PhotoDigests {
  public:
    static constexpr const char* kFileName = "photoDigests.data";

    explicit PhotoDigests(std::string path);
    // Over the document folder's file.
    static PhotoDigests current();
    static std::string currentPath();

    // 32 lowercase hexadecimal digits; none when the photo cannot be read.
    std::optional<std::string> of(const std::string& photoPath);
    // Writes the file when something was added; false when that failed.
    bool save();

  private:
    std::string path_;
    Json entries_ = Json::object();
    bool changed_ = false;
};

}  // namespace kelvo
