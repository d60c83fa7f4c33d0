#pragma once

#include <memory>

namespace kelvo {

class LoginViewController;

// Measures the cold start: when KELVO_STARTUP_PROBE is set, the program prints
// "ready_ms=N" (milliseconds from the process's start to a usable login screen: shown,
// registration done) and ends. bench/tablet_startup.sh runs it.
class StartupProbe {
  public:
    static bool enabled();
    // Watches the login screen until it is usable, then reports and quits.
    static void watch(const std::shared_ptr<LoginViewController>& login);
    // Milliseconds since the process started (the kernel's start time of the process).
    static double millisecondsSinceProcessStart();
};

}  // namespace kelvo
