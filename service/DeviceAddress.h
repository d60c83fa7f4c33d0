#pragma once

#include <string>

namespace kelvo {

// The device's public address for the records of its uploads, found without ever making the
// run loop wait: the IP-echo page is asked in the background (HttpClient), and until its
// answer has come the address of the second network interface stands in, as when the page
// cannot be reached. The address found is kept in the session store under
// "deviceIPAdress", where IZENTCommon::deviceIPAdress finds it too.
class DeviceAddress {
  public:
    static constexpr double kEchoTimeoutSeconds = 10;

    // Starts the look-up unless an address is kept or a look-up is on its way.
    static void lookUp();
    // The kept address, else the stand-in (and the look-up is started). Never blocks.
    static std::string current();
};

}  // namespace kelvo
