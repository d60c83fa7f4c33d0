#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace kelvo {

// The main screen's keys for a desktop keyboard: F5 lists the folder shown again, Backspace
// goes up a folder, Ctrl+N makes a folder, Ctrl+F filters the folder by name, F1 shows the
// keys; in a folder the arrows move the selection, Enter opens the selected entry, Delete
// deletes it (after the question a long press's menu asks) and F2 renames it. They act only
// while the screen itself is in front: not while the file viewer covers it, an alert waits or
// a text field has the keys (its own editing keys stay its own).
class MainKeys {
  public:
    struct Actions {
        std::function<bool()> inFront;
        std::function<void()> refresh;
        std::function<void()> up;
        std::function<void()> newFolder;
        std::function<void()> filter;
        std::function<void()> upload;
        // Qt::Key_Left, Key_Right, Key_Up or Key_Down.
        std::function<void(int key)> move;
        std::function<void()> open;
        std::function<void()> remove;
        std::function<void()> rename;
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
