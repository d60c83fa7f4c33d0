#pragma once

#include <string>

namespace kelvo {

// The device's public address ("deviceIPAdress") for the records of its uploads. The IP-echo
// page is asked once and its answer kept in the session store; until it has come, and when
// it cannot be reached, the address of the second network interface stands in. The run
// loop's thread never waits for the page: it asks in the background (lookUp, current); a
// terminal command that may wait asks with lookUpNow.
class DeviceAddress {
  public:
    static constexpr double kEchoTimeoutSeconds = 10;

    // Starts the look-up unless an address is kept or a look-up is on its way.
    static void lookUp();
    // The kept address, else the stand-in (and the look-up is started). Never blocks.
    static std::string current();
    // The kept address, else the page's answer, waited for (up to kEchoTimeoutSeconds), else
    // the stand-in; what it returns is kept. Never on the run loop's thread.
    static std::string lookUpNow();
};

}  // namespace kelvo
