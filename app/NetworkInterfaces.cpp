/*
 * Builds the interface list from getifaddrs, taking each name's first IPv4 entry and filling the
 * rest from /sys/class/net: whether "device" and "wireless" exist, the ARP type and the driver
 * link's last component. A function held in a function-local static replaces the whole list when
 * set. upIPv4Addresses walks getifaddrs separately, and isWifi classifies a list using
 * isCellular's name prefixes and driver names.
 */
#include "app/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "app/Paths.h"

namespace kelvo {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives 0 when the file is missing or does not hold a number.
int readArpType(const std::string& name) {
    std::ifstream in("/sys/class/net/" + name + "/type");
    int type = 0;
    in >> type;
    return type;
}

std::string readDriver(const std::string& name) {
    char target[512] = {};
    std::string link = "/sys/class/net/" + name + "/device/driver";
    // readlink adds no NUL, so the returned length bounds the text, and one byte is kept spare; a
    // target "../drivers/xyz" yields "xyz".
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return "";
    }
    return Paths::lastComponent(std::string(target, static_cast<std::size_t>(length)));
}

// Shared by setListForTesting and list; an empty function means the system is asked.
std::function<std::vector<NetworkInterfaces::Interface>()>& testList() {
    static std::function<std::vector<NetworkInterfaces::Interface>()> list;
    return list;
}

}  // namespace

void NetworkInterfaces::setListForTesting(std::function<std::vector<Interface>()> list) {
    testList() = std::move(list);
}

std::vector<NetworkInterfaces::Interface> NetworkInterfaces::list() {
    if (testList()) {
        return testList()();
    }
    std::vector<Interface> result;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) {
        return result;
    }
    std::map<std::string, std::size_t> seen;
    for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        // Entries without an address or not IPv4 are skipped, and a name already seen is skipped,
        // so an interface with two IPv4 addresses is listed once and one with only IPv6 not at
        // all.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            seen.count(entry->ifa_name)) {
            continue;
        }
        Interface interface;
        interface.name = entry->ifa_name;
        interface.up = (entry->ifa_flags & IFF_UP) != 0;
        interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        interface.hasIPv4 = true;
        interface.carrier = (entry->ifa_flags & IFF_RUNNING) != 0;
        // Checked through stat, which follows links, so a /sys entry that is a symbolic link
        // counts.
        interface.physical = Paths::exists("/sys/class/net/" + interface.name + "/device");
        interface.wireless = Paths::exists("/sys/class/net/" + interface.name + "/wireless");
        interface.arpType = readArpType(interface.name);
        interface.driver = readDriver(interface.name);
        // Only the keys of `seen` are consulted; the stored index is not read back.
        seen[interface.name] = result.size();
        result.push_back(interface);
    }
    ::freeifaddrs(all);
    return result;
}

std::vector<std::string> NetworkInterfaces::upIPv4Addresses() {
    std::vector<std::string> addresses;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) {
        return addresses;
    }
    for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        // Unlike list(), every address of an up interface is kept, so one interface with two
        // addresses contributes two strings.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP)) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            addresses.emplace_back(text);
        }
    }
    ::freeifaddrs(all);
    return addresses;
}

bool NetworkInterfaces::isCellular(const Interface& interface) {
    // Plain prefix matches: "usb0" and "ppp1" both count as cellular, whatever their driver.
    static const char* kNames[] = {"wwan", "ppp", "usb", "rmnet", "ccmni"};
    for (const char* prefix : kNames) {
        if (startsWith(interface.name, prefix)) {
            return true;
        }
    }
    static const char* kDrivers[] = {"rndis_host", "cdc_ether", "cdc_ncm",       "ipheth",
                                     "qmi_wwan",   "cdc_mbim",  "huawei_cdc_ncm"};
    for (const char* driver : kDrivers) {
        if (interface.driver == driver) {
            return true;
        }
    }
    return false;
}

bool NetworkInterfaces::isWifi(const std::vector<Interface>& interfaces) {
    constexpr int kArpEthernet = 1;
    for (const auto& interface : interfaces) {
        // Each of these disqualifies the interface but not the list; the next one is still tried.
        if (!interface.up || !interface.carrier || !interface.physical || interface.loopback ||
            !interface.hasIPv4 || isCellular(interface)) {
            continue;
        }
        // One qualifying interface is enough: an up, physical eth0 with a cable in (ARP type 1)
        // makes this true even without a wireless adapter.
        if (interface.wireless || interface.arpType == kArpEthernet) {
            return true;
        }
    }
    return false;
}

}  // namespace kelvo
