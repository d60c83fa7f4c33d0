/*
 * Tells the desktop that a transfer ended, and only when no window of the program is in front.
 * transferEnded checks windowInactive, then notify finds the bus address with sessionBusAddress,
 * gets a connection through connectTo and sends a Notify call without waiting for the answer. The
 * summary comes from the transfer kind and its outcome, and plainBody makes the body. Nothing is
 * kept between calls except the named D-Bus connection that Qt holds.
 */
#include "ui/kit/desktop/DesktopNotifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace kelvo {

namespace {

// The connection is the program's own, under a name that carries the address: a bus that
// went away is connected to afresh at the next notification, and a test's bus is not
// mistaken for the desktop's.
QDBusConnection connectTo(const QString& address) {
    const QString name = QStringLiteral("kelvo-notifications ") + address;
    QDBusConnection bus(name);
    if (bus.isConnected()) {
        return bus;
    }
    // A named connection that is no longer connected is dropped first, so that the name is free
    // for a fresh connection to the same address.
    QDBusConnection::disconnectFromBus(name);
    bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        // A failed attempt is removed as well, so the next notification tries again from scratch
        // instead of finding a dead connection under the name.
        QDBusConnection::disconnectFromBus(name);
    }
    return bus;
}

}  // namespace

QString DesktopNotifier::summary(Transfer transfer, bool succeeded) {
    switch (transfer) {
        case Transfer::Download:
            return succeeded ? QStringLiteral("下载完成") : QStringLiteral("下载失败");
        case Transfer::Upload:
            return succeeded ? QStringLiteral("上传完成") : QStringLiteral("上传失败");
        case Transfer::Backup:
            return succeeded ? QStringLiteral("备份完成") : QStringLiteral("备份失败");
    }
    // Reached only for a value outside the three enumerators; the summary is then empty.
    return {};
}

void DesktopNotifier::transferEnded(Transfer transfer, bool succeeded, const QString& body) {
    if (windowInactive()) {
        notify(summary(transfer, succeeded), body, succeeded);
    }
}

bool DesktopNotifier::windowInactive() {
    const QWidget* active = QApplication::activeWindow();
    // activeWindow is null when no window of this program has focus, for example while another
    // application's window is in front.
    return !active || active->isMinimized();
}

bool DesktopNotifier::notify(const QString& summary, const QString& body, bool succeeded) {
    const QString address = sessionBusAddress();
    // With no address, nothing touches D-Bus and the call reports false.
    if (address.isEmpty()) {
        return false;
    }
    QDBusConnection bus = connectTo(address);
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString(kIcon)},
        {QStringLiteral("category"),
         succeeded ? QStringLiteral("transfer.complete") : QStringLiteral("transfer.error")}};
    // The Notify arguments in order are the application name, a replaces-id of 0 (a new
    // notification), the icon, the summary, the body, an empty action list, the hints and the
    // timeout in milliseconds.
    call << QString(kAppName) << 0u << QString(kIcon) << summary << plainBody(body) << QStringList()
         << hints << kExpireMilliseconds;
    // the answer (the notification's number, or an error when no service runs) is of no use
    return bus.send(call);
}

QString DesktopNotifier::plainBody(const QString& text) {
    QString plain = text;
    for (QChar& c : plain) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    // Escaping runs after the control characters are replaced, so "a\nb<c>" becomes "a
    // b&lt;c&gt;".
    return plain.toHtmlEscaped();
}

QString DesktopNotifier::sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) {
        return address;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Example: with XDG_RUNTIME_DIR=/run/user/1000 and that socket present, the address is
    // "unix:path=/run/user/1000/bus". When the socket is missing, the address is empty and notify
    // gives up.
    if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists()) {
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    }
    return {};
}

}  // namespace kelvo
