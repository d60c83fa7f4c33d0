#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>

#include "app/ConfigFile.h"
#include "app/Heap.h"
#include "app/Paths.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/adapters/QtRunLoop.h"
#include "ui/kit/desktop/SignalWatch.h"
#include "ui/kit/desktop/SingleInstance.h"
#include "ui/kit/views/DeviceFrame.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/tablet/StartupProbe.h"
#include "ui/tablet/iPadClientAppDelegate.h"

namespace {

// Settings the Qt parts need before the application object exists. False when there is
// nothing to show the window on: Qt's own VNC platform is not a way out, it would serve the
// signed-in client to every host that reaches the machine, without a password.
bool prepareEnvironment(int argc, char** argv) {
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        std::cerr << "kelvo-tablet: 以 root 运行, 网页视图的沙箱已关闭 (远程内容和脚本仍然关闭)"
                  << std::endl;
    }
    // the GStreamer media back end crashes without its plugins
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "-h" || option == "--help" || option == "--help-all" || option == "-v" ||
            option == "--version") {
            // only text is asked for (the manual pages are made this way at build time)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        }
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!std::getenv("QT_QPA_PLATFORM") && !(display && *display) && !(wayland && *wayland)) {
        std::cerr << "kelvo-tablet: 没有显示器 (DISPLAY 和 WAYLAND_DISPLAY 都没有设置)。\n"
                     "在没有显示器的机器上用 vnc_display.sh 启动 (bash scripts/run.sh 会这样做):"
                     " 它只在 127.0.0.1 上提供要密码的 VNC。"
                  << std::endl;
        return false;
    }
    return true;
}

// The device window and the screens live in here, so they end before the application
// object does; returns the event loop's status.
int runTablet(int orientation) {
    // a second start on the same home raises the running window instead
    kelvo::DeviceFrame* running = nullptr;
    kelvo::SingleInstance instance(kelvo::Paths::home(), [&running] {
        if (running) {
            running->showNormal();
            running->raise();
            running->activateWindow();
        }
    });
    std::string error;
    switch (instance.claim(&error)) {
        case kelvo::SingleInstance::Role::Second:
            std::cerr << "kelvo-tablet: 已经在运行 (" << kelvo::Paths::home()
                      << "), 它的窗口已提到最前" << std::endl;
            return 0;
        case kelvo::SingleInstance::Role::Failed:
            std::cerr << "kelvo-tablet: " << error << std::endl;
            return 2;
        case kelvo::SingleInstance::Role::First:
            break;
    }
    kelvo::DeviceWindow window(orientation);
    // the desktop window that holds the device: any size, the device scaled inside
    kelvo::DeviceFrame frame(&window, QString::fromStdString(kelvo::Paths::home() + "/window.ini"));
    running = &frame;
    auto delegate = std::make_shared<kelvo::iPadClientAppDelegate>();
    delegate->didFinishLaunching(&window);
    frame.showRestored();
    if (kelvo::StartupProbe::enabled()) {
        kelvo::StartupProbe::watch(delegate->loginViewController());
    }
    // ended by a signal, the tablet saves what closing its window saves, and ends the same way
    kelvo::SignalWatch ending([&frame] { frame.close(); });
    int status = QApplication::exec();
    if (frame.isVisible()) {
        // the program ended with its window open (a failed registration, the start-up probe):
        // it ends as when the window is closed
        frame.close();
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    kelvo::Heap::setUp();
    if (!prepareEnvironment(argc, argv)) {
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("kelvo-tablet");
    QApplication::setApplicationVersion(KELVO_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Kelvo 网盘平板客户端");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption config("config", "配置文件 kelvo.conf 的路径", "FILE");
    QCommandLineOption portrait("portrait", "以竖屏启动 (768 x 1024)");
    QCommandLineOption pictures("pictures", "相册文件夹 (代替 kelvo.conf 的 [device] album)",
                                "DIR");
    parser.addOption(config);
    parser.addOption(portrait);
    parser.addOption(pictures);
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
    if (parser.isSet(pictures)) {
        kelvo::ConfigFile chosen = kelvo::ConfigFile::current();
        chosen.set("device", "album", parser.value(pictures).toStdString());
        kelvo::ConfigFile::install(chosen);
    }

    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();

    int status = runTablet(parser.isSet(portrait) ? 1 : 3);
    // the ended screens' widgets are deleted on a later turn of the loop: that turn is now,
    // while the application object still exists
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
