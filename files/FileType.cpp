/*
 * Classifies a file name by its extension: each category passes its fixed list to returnType,
 * which lower-cases the name through lowercased and accepts a dot followed by a listed extension
 * at the end.
 */
#include "files/FileType.h"

namespace kelvo {

bool FileType::isImageFile(std::string_view name) {
    return returnType({"png", "jpg", "bmp", "jpep"}, name);
}

bool FileType::isMoviesFile(std::string_view name) {
    return returnType({"mov", "mp4", "3gp", "m4v", "mp3"}, name);
}

bool FileType::isDocFile(std::string_view name) {
    return returnType({"pdf", "doc", "docx", "txt", "rtf", "ppt", "xlsx", "xls", "java", "c", "m",
                       "h", "html", "jsp", "php", "cpp"},
                      name);
}

bool FileType::returnType(const std::vector<std::string_view>& extensions, std::string_view name) {
    std::string lower = lowercased(name);
    std::string_view text = lower;
    for (std::string_view extension : extensions) {
        // The size test leaves room for the dot. For example, "A.PNG" becomes "a.png", which is
        // longer than "png", ends with it and has '.' just before it, so it matches. A bare "png"
        // fails the size test.
        if (text.size() > extension.size() && text.ends_with(extension) &&
            text[text.size() - extension.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

std::string FileType::lowercased(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace kelvo
