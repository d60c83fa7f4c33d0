#pragma once

#include <QString>

namespace kelvo {

// Tells the desktop, with a freedesktop notification over the session D-Bus, that a
// download, an upload or a photo backup ended while the user was looking elsewhere: when no
// window of the program is active, or the active one is minimised. While the window is in
// front its own messages say it, and nothing is sent.
//
// The call is sent without waiting for an answer, so a desktop without a session bus or
// without a notification service costs nothing and never holds up the screens; the bus is
// the one $DBUS_SESSION_BUS_ADDRESS names, else $XDG_RUNTIME_DIR/bus, and never one started
// on demand. The body is a file name from the service or the user: it is sent escaped, so a
// notification service that reads markup shows it as the text it is.
class DesktopNotifier {
  public:
    enum class Transfer { Download, Upload, Backup };

    static constexpr const char* kAppName = "Kelvo";
    // the icon the desktop entry names, installed by packaging/
    static constexpr const char* kIcon = "invalid.kelvo.tablet";
    static constexpr int kExpireMilliseconds = 5000;
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    // "下载完成", "上传失败", "备份完成", ...
    static QString summary(Transfer transfer, bool succeeded);

    // A transfer ended: `body` (a file name, or a few words about a backup run) is sent
    // under the transfer's summary when the window is not the one in front.
    static void transferEnded(Transfer transfer, bool succeeded, const QString& body);

    // No window of the program is active, or the active one is minimised.
    static bool windowInactive();

    // Sends a notification at once, whatever the window; false when there was no session
    // bus to send it on. Whether a service shows it is never waited for.
    static bool notify(const QString& summary, const QString& body, bool succeeded);

    // `text` as a notification body that reads as itself: markup characters escaped,
    // control characters (line breaks in a name) made spaces.
    static QString plainBody(const QString& text);

    // The session bus's address, empty when the desktop has none.
    static QString sessionBusAddress();
};

}  // namespace kelvo
