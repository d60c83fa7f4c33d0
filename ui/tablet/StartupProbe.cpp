/*
 * Times the cold start: enabled() reads the environment, watch() polls the login screen every 2
 * ms, and millisecondsSinceProcessStart() gives the figure printed.
 */
#include "ui/tablet/StartupProbe.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QTimer>

#include "ui/login/LoginViewController.h"

namespace kelvo {

namespace {
constexpr int kPollMilliseconds = 2;
}

bool StartupProbe::enabled() {
    const char* probe = std::getenv("KELVO_STARTUP_PROBE");
    // Unset, empty or "0" turn the probe off; any other value, such as "1", turns it on.
    return probe && *probe && std::string(probe) != "0";
}

double StartupProbe::millisecondsSinceProcessStart() {
    // field 22 of /proc/self/stat: start time in clock ticks after boot
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name in parentheses may hold spaces or ')', so fields are counted from the last
    // ')'; the text after it begins with field 3.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    // Example: 12345 ticks at 100 ticks per second means a start 123.45 s after boot, compared
    // with CLOCK_BOOTTIME.
    double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9 - started) * 1000.0;
}

void StartupProbe::watch(const std::shared_ptr<LoginViewController>& login) {
    auto* timer = new QTimer(qApp);
    std::weak_ptr<LoginViewController> screen = login;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, screen] {
        auto login = screen.lock();
        // A screen that is gone or not yet usable only waits for the next tick.
        if (!login || login->welCome() || !login->view()->isVisible()) {
            return;
        }
        timer->stop();
        std::cout << "ready_ms=" << millisecondsSinceProcessStart() << std::endl;
        QApplication::exit(0);
    });
    timer->start(kPollMilliseconds);
}

}  // namespace kelvo
