/*
 * Decides whether the Wi-Fi-only setting blocks one transfer. refuses() passes when the setting is
 * off or the host is loopback, and otherwise asks onWifi. isLoopbackUrl() lowercases the host that
 * host() extracts, then tests it as a name, as IPv4 and as IPv6.
 */
#include "transfer/DownloadWifiRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace kelvo {

std::string DownloadWifiRule::host(const std::string& url) {
    std::size_t begin = url.find("://");
    begin = begin == std::string::npos ? 0 : begin + 3;
    std::size_t end = url.find_first_of("/?#", begin);
    std::string authority = url.substr(begin, end == std::string::npos ? end : end - begin);
    auto at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        // An unclosed bracket yields an empty host, which no loopback test matches.
        return close == std::string::npos ? "" : authority.substr(1, close - 1);
    }
    auto colon = authority.find(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

bool DownloadWifiRule::isLoopbackUrl(const std::string& url) {
    std::string name = host(url);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "localhost" || name == "localhost.") {
        return true;
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        // In a v4-mapped address, byte 12 holds the first IPv4 octet.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

bool DownloadWifiRule::refuses(bool onlyWifi, const std::string& url,
                               const std::function<bool()>& onWifi) {
    if (!onlyWifi || isLoopbackUrl(url)) {
        return false;
    }
    return !onWifi();
}

}  // namespace kelvo
