#pragma once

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
        bool wireless = false;  // a wireless LAN adapter
        int arpType = 0;        // ARPHRD_* from the kernel; 1 is Ethernet
        std::string driver;     // the kernel driver's name, "" when unknown
    };

    // The interfaces that carry an IPv4 address, in system order.
    static std::vector<Interface> list();
    // The IPv4 addresses of the interfaces that are up, in system order.
    static std::vector<std::string> upIPv4Addresses();

    // Wi-Fi here means an up, non-loopback IPv4 interface that is wireless or wired
    // Ethernet; cellular modems, PPP links and USB tethering do not count.
    static bool isWifi(const std::vector<Interface>& interfaces);
    static bool isCellular(const Interface& interface);
};

}  // namespace kelvo
