/*
 * Checks DesktopNotifier against a private dbus-daemon. NotificationService is a virtual object
 * that a separate connection registers at kPath, under the kService name, on that bus; it records
 * each Notify call and replies with an id. The fixture saves DBUS_SESSION_BUS_ADDRESS in SetUp and
 * restores or unsets it in TearDown, because startService and some cases point it elsewhere. The
 * tests cover summaries per transfer, notifying only when no window is in front, the fields sent,
 * escaping of file names, and calls made with no bus or no service.
 */
#include "ui/kit/desktop/DesktopNotifier.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <QWidget>

#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using Transfer = DesktopNotifier::Transfer;

// QTest::qWaitFor takes milliseconds.
constexpr int kWaitMilliseconds = static_cast<int>(test::kWaitSeconds * 1000);

// What a desktop's notification service received of one Notify call.
struct Notification {
    QString appName;
    QString icon;
    QString summary;
    QString body;
    // The expire timeout in milliseconds, read from the call's last argument.
    int expire = 0;
};

// Stands in for the desktop's notification service, which cannot be installed here: it owns
// org.freedesktop.Notifications on the test's private bus and records each Notify call.
class NotificationService : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }

    // A Notify call carries eight arguments: app name, replaced id, icon, summary, body, actions,
    // hints and timeout. Indexes 0, 2, 3, 4 and 7 are kept. Any other message returns false and is
    // left unhandled. The reply's id is the count so far, so the first notification gets 1.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() != DesktopNotifier::kService || message.member() != "Notify" ||
            arguments.size() != 8) {
            return false;
        }
        received.push_back({arguments[0].toString(), arguments[2].toString(),
                            arguments[3].toString(), arguments[4].toString(),
                            arguments[7].toInt()});
        connection.send(message.createReply(QVariant::fromValue(uint(received.size()))));
        return true;
    }

    std::vector<Notification> received;
};

class DesktopNotifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        savedAddress_ = address ? std::optional<std::string>(address) : std::nullopt;
    }

    void TearDown() override {
        if (!serviceName_.isEmpty()) {
            // Looks up the named connection opened in startService, to undo its registrations
            // before disconnecting.
            QDBusConnection service(serviceName_);
            service.unregisterService(DesktopNotifier::kService);
            service.unregisterObject(DesktopNotifier::kPath);
            // Disconnecting drops the name, so a later connectToBus with the same name opens a
            // fresh connection instead of reusing this one.
            QDBusConnection::disconnectFromBus(serviceName_);
        }
        if (savedAddress_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    // The private bus becomes the session's, and the stand-in service runs on it.
    void startService() {
        ASSERT_TRUE(bus_.running()) << "dbus-daemon did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        // The bus address is part of the name, which keeps it unique per private bus.
        serviceName_ =
            QStringLiteral("notification service ") + QString::fromStdString(bus_.address());
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), serviceName_);
        ASSERT_TRUE(service.isConnected());
        // The object is registered before the service name is taken, so calls that find the name
        // also find a handler.
        ASSERT_TRUE(service.registerVirtualObject(DesktopNotifier::kPath, &service_));
        ASSERT_TRUE(service.registerService(DesktopNotifier::kService));
    }

    bool waitForNotifications(std::size_t count) {
        // qWaitFor processes events while it waits, and the service connection needs that to
        // deliver incoming calls.
        return QTest::qWaitFor([&] { return service_.received.size() >= count; },
                               kWaitMilliseconds);
    }

    // as UTF-8, so that a failure prints them readably
    std::vector<std::string> bodies() const {
        // Only bodies are compared, since they carry each call's file name.
        std::vector<std::string> result;
        for (const auto& notification : service_.received) {
            result.push_back(notification.body.toStdString());
        }
        return result;
    }

    test::PrivateBus bus_;
    NotificationService service_;
    QString serviceName_;
    std::optional<std::string> savedAddress_;
};

// A window that is shown and active, then neither.
class Window {
  public:
    // Showing and activating are only requests; waitActive tells whether the window manager
    // granted them.
    Window() {
        widget_.resize(200, 100);
        widget_.show();
        widget_.activateWindow();
    }
    bool waitActive() { return QTest::qWaitForWindowActive(&widget_); }
    void hide() { widget_.hide(); }
    void minimise() { widget_.showMinimized(); }

  private:
    QWidget widget_;
};

TEST_F(DesktopNotifierTest, SummariesNameTheTransferAndItsEnd) {
    struct Case {
        Transfer transfer;
        bool succeeded;
        const char* summary;
    };
    const Case cases[] = {
        {Transfer::Download, true, "下载完成"}, {Transfer::Download, false, "下载失败"},
        {Transfer::Upload, true, "上传完成"},   {Transfer::Upload, false, "上传失败"},
        {Transfer::Backup, true, "备份完成"},   {Transfer::Backup, false, "备份失败"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopNotifier::summary(c.transfer, c.succeeded), QString::fromUtf8(c.summary))
            << c.summary;
    }
}

// Each case ends a transfer named after itself while the window is in the case's state. Once the
// window is gone and windowInactive holds, a marker upload follows. With calls on one connection
// arriving in order, waiting for one notification in the active case proves that the case's own
// notification was never sent.
TEST_F(DesktopNotifierTest, NotifiesOnlyWhenTheWindowIsNotInFront) {
    startService();
    if (HasFatalFailure()) {
        return;
    }
    // Each case ends a transfer named after it while its window is as the case says; a
    // transfer ended with no window in front follows. Calls on one connection arrive in
    // order, so once that one arrived, a notification of the case would have come before.
    struct Case {
        const char* name;
        // false when the window could not be brought into the case's state
        std::function<bool(Window&)> arrange;
        bool notified;
    };
    const Case cases[] = {
        {"active.txt", [](Window&) { return true; }, false},
        {"minimised.txt",
         [](Window& window) {
             window.minimise();
             return true;
         },
         true},
        {"hidden.txt",
         [](Window& window) {
             window.hide();
             // Hiding alone does not prove that focus moved, so the case counts only once no
             // window is active.
             return QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; },
                                    kWaitMilliseconds);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.received.clear();
        {
            Window window;
            ASSERT_TRUE(window.waitActive());
            ASSERT_TRUE(c.arrange(window));
            // The window is still in the case's state here; it is destroyed at the end of this
            // block.
            DesktopNotifier::transferEnded(Transfer::Download, true, QString::fromUtf8(c.name));
        }
        ASSERT_TRUE(
            QTest::qWaitFor([] { return DesktopNotifier::windowInactive(); }, kWaitMilliseconds));
        DesktopNotifier::transferEnded(Transfer::Upload, true, QStringLiteral("after.txt"));
        // Two notifications when the case should notify, else only the marker.
        ASSERT_TRUE(waitForNotifications(c.notified ? 2 : 1));
        std::vector<std::string> expected;
        if (c.notified) {
            expected.push_back(c.name);
        }
        expected.push_back("after.txt");
        EXPECT_EQ(bodies(), expected);
    }
}

TEST_F(DesktopNotifierTest, NotificationCarriesTheProgramsNameIconAndTimeout) {
    startService();
    if (HasFatalFailure()) {
        return;
    }
    // notify returns true when the message went out, before the service has received it.
    ASSERT_TRUE(
        DesktopNotifier::notify(QStringLiteral("下载完成"), QStringLiteral("报告.pdf"), true));
    ASSERT_TRUE(waitForNotifications(1));
    const Notification& notification = service_.received.front();
    EXPECT_EQ(notification.appName, QStringLiteral("Kelvo"));
    // The icon must arrive as exactly this name.
    EXPECT_EQ(notification.icon, QStringLiteral("invalid.kelvo.tablet"));
    EXPECT_EQ(notification.summary, QStringLiteral("下载完成"));
    EXPECT_EQ(notification.body, QStringLiteral("报告.pdf"));
    EXPECT_EQ(notification.expire, DesktopNotifier::kExpireMilliseconds);
}

TEST_F(DesktopNotifierTest, NamesArriveAsPlainText) {
    startService();
    if (HasFatalFailure()) {
        return;
    }
    struct Case {
        const char* name;
        const char* body;
    };
    // <, >, " and & arrive as entities, and a newline becomes a space, so a file name can never be
    // read as markup or add a line.
    const Case cases[] = {
        {"<b>x</b>.txt", "&lt;b&gt;x&lt;/b&gt;.txt"},
        {"<a href=\"http://example.invalid\">点我</a>",
         "&lt;a href=&quot;http://example.invalid&quot;&gt;点我&lt;/a&gt;"},
        {"<img src=\"/etc/passwd\"/>", "&lt;img src=&quot;/etc/passwd&quot;/&gt;"},
        {"a & b.txt", "a &amp; b.txt"},
        {"two\nlines.txt", "two lines.txt"},
        {"普通文件.docx", "普通文件.docx"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(
            DesktopNotifier::notify(QStringLiteral("上传完成"), QString::fromUtf8(c.name), true));
        expected.push_back(c.body);
    }
    ASSERT_TRUE(waitForNotifications(expected.size()));
    EXPECT_EQ(bodies(), expected);
}

TEST_F(DesktopNotifierTest, WithoutBusOrServiceNothingFails) {
    // A folder in which nothing listens, used to build a bus address that cannot be reached.
    test::TempFolder nowhere("kelvo-no-bus");
    // an address with nothing listening, none at all, and a bus without a notification
    // service: each returns (the test completing is the check) and the program goes on
    struct Case {
        const char* what;
        std::optional<std::string> address;
        bool sent;
    };
    // The third case points at the private bus without starting the service. notify still reports
    // true there, so true means only that the bus took the message, not that anyone showed it.
    const Case cases[] = {
        {"no bus at the address", "unix:path=" + nowhere.path() + "/bus", false},
        {"no address", std::nullopt, false},
        {"no notification service", bus_.address(), true},
    };
    ASSERT_TRUE(bus_.running());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.address) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        EXPECT_EQ(
            DesktopNotifier::notify(QStringLiteral("备份失败"), QStringLiteral("x.jpg"), false),
            c.sent);
        // The same situations must also let transferEnded return, whatever it decides about the
        // window.
        DesktopNotifier::transferEnded(Transfer::Backup, false, QStringLiteral("x.jpg"));
        // Lets any reply or error queued for the last call be handled before the address changes
        // for the next case.
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace kelvo
