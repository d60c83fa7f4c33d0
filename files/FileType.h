#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// The kind of a file by the extension at the end of its name, case-insensitively.
class FileType {
  public:
    // "png", "jpg", "bmp", "jpep" ("jpeg" is not among them).
    static bool isImageFile(std::string_view name);
    // "mov", "mp4", "3gp", "m4v", "mp3".
    static bool isMoviesFile(std::string_view name);
    // "pdf", "doc", "docx", "txt", "rtf", "ppt", "xlsx", "xls", "java", "c", "m", "h",
    // "html", "jsp", "php", "cpp" ("pptx" and "htm" are not among them).
    static bool isDocFile(std::string_view name);
    // Whether the lower-cased name ends with "." followed by one of the extensions.
    static bool returnType(const std::vector<std::string_view>& extensions, std::string_view name);

    // ASCII letters lower-cased, every other byte (UTF-8 included) left as it is.
    static std::string lowercased(std::string_view name);
};

}  // namespace kelvo
