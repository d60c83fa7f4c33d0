#include "ui/main/BackTitle.h"

#include <algorithm>

#include <QString>

#include "app/Paths.h"

namespace kelvo {

namespace {

constexpr int kWideCharacterWidth = 18;
constexpr int kShortTitleCharacters = 4;

// Counted in whole characters (code points), so that shortening never cuts one in half.
std::u32string codePoints(const std::string& text) {
    return QString::fromStdString(text).toStdU32String();
}

std::string utf8(const std::u32string& text) {
    return QString::fromStdU32String(text).toStdString();
}

}  // namespace

bool BackTitle::isSectionRoot(const std::string& parent) {
    std::string name = Paths::lastComponent(parent);
    bool oneComponent =
        Paths::deletingLastComponent(parent).find_first_not_of('/') == std::string::npos;
    return oneComponent && (name.rfind("Net", 0) == 0 || name == "Syncbox");
}

BackTitle BackTitle::forParent(const std::string& parent, bool myDisk, int increment) {
    std::string name = Paths::lastComponent(parent);
    if (isSectionRoot(parent)) {
        name = myDisk ? kMyDiskTitle : kSyncTitle;
    }
    std::u32string characters = codePoints(name);
    int narrow = 0;
    int wide = 0;
    for (char32_t c : characters) {
        (c <= 126 ? narrow : wide) += 1;
    }
    int b = narrow / 2 + wide;

    BackTitle result{name, kBaseWidth};
    if (b > kMaxWideCharacters) {
        result.title = utf8(characters.substr(0, kShortTitleCharacters)) + ".." +
                       utf8(characters.substr(characters.size() - 2));
        result.width += increment;
    } else if (static_cast<int>(characters.size()) > kShortTitleCharacters) {
        // five to seven narrow characters would give less than the base width, narrower
        // than the button of a four-character title
        result.width += std::max(0, (b - kShortTitleCharacters) * kWideCharacterWidth);
    }
    return result;
}

}  // namespace kelvo
