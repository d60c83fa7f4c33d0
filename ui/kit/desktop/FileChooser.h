#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

namespace kelvo {

// The desktop's file chooser: the portal's dialog where xdg-desktop-portal runs (Qt asks it
// through the platform theme), Qt's own otherwise. Modal; an empty answer is a cancel.
class FileChooser {
  public:
    // What the chooser answers instead of asking (tests); none puts the dialog back.
    using Answer = std::function<std::vector<std::string>(bool folder)>;

    static std::vector<std::string> chooseFiles(const QString& title);
    static std::vector<std::string> chooseFolder(const QString& title);
    static void answerWith(Answer answer);
};

}  // namespace kelvo
