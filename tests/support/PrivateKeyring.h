#pragma once

#include <sys/types.h>

#include <string>

#include "support/PrivateBus.h"

namespace kelvo::test {

// A keyring daemon answering as the Secret Service on a private bus, its keyring unlocked,
// its files in a temporary folder. One serves the whole test program: the client's D-Bus
// connection lives as long as the process, so the bus must too. Tests point the process at
// it with enter() and away with leave(), so other tests keep finding no secret store.
class PrivateKeyring {
  public:
    // The program's keyring, started at the first call; nullptr when dbus-daemon or
    // gnome-keyring-daemon is missing or does not answer.
    static PrivateKeyring* shared();

    const std::string address() const { return bus_.address(); }
    // Sets DBUS_SESSION_BUS_ADDRESS to the bus; leave() unsets it.
    void enter() const;
    static void leave();

  private:
    PrivateKeyring() = default;
    bool start();

    PrivateBus bus_;
    TempFolder files_{"kelvo-keyring"};
    pid_t daemon_ = -1;
};

}  // namespace kelvo::test
