#pragma once

#include <string>

namespace kelvo {

// The error text of a refused file creation: the service's "errMsg" with every character
// outside ASCII written as "\U" and the four lowercase hexadecimal digits of its UTF-16
// code unit, the form in which the photo backup recognises a duplicate name.
class UploadErrorText {
  public:
    // "目标文件夹下面包含同名文件" escaped: the folder already holds a file of that name.
    static constexpr const char* kDuplicateName =
        "\\U76ee\\U6807\\U6587\\U4ef6\\U5939\\U4e0b\\U9762\\U5305\\U542b\\U540c\\U540d\\U6587"
        "\\U4ef6";

    // Bytes that are not UTF-8 become "\Ufffd".
    static std::string escape(const std::string& text);
    // The inverse, for people: every "\Uxxxx" back to its character.
    static std::string unescape(const std::string& text);
    static bool isDuplicateName(const std::string& status);
};

}  // namespace kelvo
