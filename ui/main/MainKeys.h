#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace kelvo {

// The main screen's keys for a desktop keyboard: F5 lists the folder shown again, Backspace
// goes up a folder, Ctrl+N makes a folder and F1 shows the keys. They act only while the
// screen itself is in front: not while the file viewer covers it or an alert waits.
class MainKeys {
  public:
    struct Actions {
        std::function<bool()> inFront;
        std::function<void()> refresh;
        std::function<void()> up;
        std::function<void()> newFolder;
    };

    static constexpr const char* kHelpTitle = "快捷键";
    static constexpr const char* kClose = "关闭";

    // The keys on the screen's view.
    static void install(QWidget* view, Actions actions);
    // The help page's text: one key and what it does a line.
    static QString helpText();
    // Shows the help page over the device.
    static void showHelp();
};

}  // namespace kelvo
