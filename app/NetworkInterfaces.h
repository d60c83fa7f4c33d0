#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvo {

// The device's network interfaces, as the Wi-Fi rule and the address fallback see them.
class NetworkInterfaces {
  public:
    struct Interface {
        std::string name;
        bool up = false;
        bool loopback = false;
        bool hasIPv4 = false;
        bool carrier = false;   // the link is there (IFF_RUNNING): a cable in, an access point
        bool physical = false;  // backed by a device; bridges, veth, tun, docker0 are not
        bool wireless = false;  // a wireless LAN adapter
        int arpType = 0;        // ARPHRD_* from the kernel; 1 is Ethernet
        std::string driver;     // the kernel driver's name, "" when unknown
    };

    // The interfaces that carry an IPv4 address, in system order.
    static std::vector<Interface> list();
    // Tests give the list the device is to see; an empty function restores the system's.
    static void setListForTesting(std::function<std::vector<Interface>()> list);
    // The IPv4 addresses of the interfaces that are up, in system order.
    static std::vector<std::string> upIPv4Addresses();

    // Wi-Fi here means an up IPv4 interface with carrier that is a physical wireless or
    // wired Ethernet adapter; loopback, virtual interfaces (bridges, veth, tunnels, container
    // networks), an Ethernet port without a cable, cellular modems, PPP links and USB
    // tethering do not count.
    static bool isWifi(const std::vector<Interface>& interfaces);
    static bool isCellular(const Interface& interface);
};

}  // namespace kelvo
