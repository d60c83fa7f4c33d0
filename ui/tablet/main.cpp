#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>

#include "app/ConfigFile.h"
#include "ui/kit/DeviceWindow.h"
#include "ui/kit/QtPresenter.h"
#include "ui/kit/QtRunLoop.h"
#include "ui/tablet/StartupProbe.h"
#include "ui/tablet/iPadClientAppDelegate.h"

namespace {

// Settings the Qt parts need before the application object exists.
void prepareEnvironment() {
    if (::geteuid() == 0) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    // the GStreamer media back end crashes without its plugins
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!std::getenv("QT_QPA_PLATFORM") && !(display && *display) && !(wayland && *wayland)) {
        ::setenv("QT_QPA_PLATFORM", "vnc:size=1024x1024:port=5900", 1);
        std::cout << "没有显示器: 用 VNC 客户端连接 127.0.0.1:5900 查看 kelvo-tablet" << std::endl;
    }
}

// The device window and the screens live in here, so they end before the application
// object does; returns the event loop's status.
int runTablet(int orientation) {
    kelvo::DeviceWindow window(orientation);
    auto delegate = std::make_shared<kelvo::iPadClientAppDelegate>();
    window.move(0, 0);
    delegate->didFinishLaunching(&window);
    if (kelvo::StartupProbe::enabled()) {
        kelvo::StartupProbe::watch(delegate->loginViewController());
    }
    int status = QApplication::exec();
    if (window.isVisible()) {
        // the program ended with its window open (a failed registration, the start-up probe):
        // it ends as when the window is closed
        window.close();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    prepareEnvironment();
    QApplication application(argc, argv);
    QApplication::setApplicationName("kelvo-tablet");
    QApplication::setApplicationVersion(KELVO_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Kelvo 网盘平板客户端");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption config("config", "配置文件 kelvo.conf 的路径", "FILE");
    QCommandLineOption portrait("portrait", "以竖屏启动 (768 x 1024)");
    parser.addOption(config);
    parser.addOption(portrait);
    parser.process(application);
    std::optional<std::string> configPath;
    if (parser.isSet(config)) {
        configPath = parser.value(config).toStdString();
    }
    std::string error;
    if (!kelvo::ConfigFile::load(configPath, &error)) {
        std::cerr << error << std::endl;
        return 2;
    }

    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();

    int status = runTablet(parser.isSet(portrait) ? 1 : 3);
    // the ended screens' widgets are deleted on a later turn of the loop: that turn is now,
    // while the application object still exists
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
