#include "files/IStyle.h"

#include <initializer_list>

#include "files/FileType.h"

namespace kelvo {

namespace {

// ends-with tests on the lower-cased name; no dot is needed before the text
bool endsWithAny(std::string_view lower, std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings) {
        if (lower.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string IStyle::icon(std::string_view name) {
    if (name == myFile()) {
        return myFile();
    }
    if (name == myReceive()) {
        return myReceive();
    }
    std::string lower = FileType::lowercased(name);
    if (endsWithAny(lower, {"xlsx", "xls"})) {
        return "excl";
    }
    if (endsWithAny(lower, {"docx", "doc"})) {
        return "word文档";
    }
    if (endsWithAny(lower, {"ppt", "pptx", "pps", "ppsx", "html", "htm"})) {
        return "ppt图标";
    }
    if (endsWithAny(lower, {"mp3"})) {
        return "mp3";
    }
    if (endsWithAny(lower, {"swf"})) {
        return "swf";
    }
    if (endsWithAny(lower, {"txt", "rtf"})) {
        return "txt";
    }
    if (endsWithAny(lower, {"rar", "zip"})) {
        return "rar";
    }
    if (FileType::isMoviesFile(name)) {
        return "视频";
    }
    if (endsWithAny(lower, {"ttc", "ttf", "otf", "fon", "dfont"})) {
        return "font图标";
    }
    if (FileType::isImageFile(name)) {
        return "JPG";
    }
    if (endsWithAny(lower, {"pdf"})) {
        return "pdf";
    }
    if (endsWithAny(lower, {"exe"})) {
        return "EXE";
    }
    return file();
}

std::string IStyle::iconOfRecord(const Json& record) {
    if (!record.is_object()) {
        return file();
    }
    auto name = record.find("name");
    if (name == record.end() || !name->is_string()) {
        return file();
    }
    const std::string& text = name->get_ref<const std::string&>();
    if (text == myFile() || text == myReceive()) {
        return text;
    }
    auto type = record.find("type");
    if (type != record.end() && type->is_string() && type->get<std::string>() == "Directory") {
        return forlder();
    }
    return icon(text);
}

}  // namespace kelvo
