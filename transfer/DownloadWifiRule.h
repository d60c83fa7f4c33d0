#pragma once

#include <functional>
#include <string>

namespace kelvo {

// The Wi-Fi-only setting as it applies to one transfer: with the setting on, a device that
// is not on Wi-Fi refuses the transfer, but a transfer to a loopback address never leaves
// the device and is never refused.
class DownloadWifiRule {
  public:
    // `onWifi` is asked only when the answer depends on it.
    static bool refuses(bool onlyWifi, const std::string& url, const std::function<bool()>& onWifi);
    // The host of an "http://host:port/..." address: "localhost", 127.0.0.0/8, ::1 or
    // ::ffff:127.x.y.z.
    static bool isLoopbackUrl(const std::string& url);
    // The host part of an address, without brackets, user information or port.
    static std::string host(const std::string& url);
};

}  // namespace kelvo
