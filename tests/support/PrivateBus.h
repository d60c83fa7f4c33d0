#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TempHome.h"

namespace kelvo::test {

// A D-Bus session bus of its own, in a temporary folder, that starts no service by itself:
// what a test asks of a desktop's session never reaches the user's own. Stopped when the
// object goes (and with the test program, should that end first).
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when dbus-daemon is missing or did not start.
    bool running() const { return pid_ > 0; }
    // "unix:path=<folder>/bus"
    std::string address() const;
    const TempFolder& folder() const { return folder_; }

    // Starts `args` with `environment` ("NAME=VALUE") added to this process's own and
    // `input` on its standard input, ended with the test program.
    static pid_t spawn(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, const std::string& input);
    static void stop(pid_t pid);

  private:
    TempFolder folder_{"kelvo-bus"};
    pid_t pid_ = -1;
};

}  // namespace kelvo::test
