/*
 * Finds the device's public address once per session and keeps it under kKey so later calls return
 * it at once. The first call that finds nothing kept either starts an asynchronous GET of the echo
 * page (lookUp, and current through it) or waits for that page (lookUpNow). The asking flag lets
 * only one asynchronous look-up run at a time, and whichever of onFinish or onFailure ends that
 * look-up clears the flag.
 */
#include "service/DeviceAddress.h"

#include <atomic>
#include <memory>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/NetworkInterfaces.h"
#include "service/HttpClient.h"

namespace kelvo {

namespace {

constexpr const char* kKey = "deviceIPAdress";
// the echo page is a few hundred bytes; anything much larger is not it
constexpr std::size_t kMaxPageBytes = 64 * 1024;

// One flag for the whole process, shared by every lookUp call; exchange(true) returns true to each
// caller that arrives while a look-up is still out.
std::atomic<bool>& asking() {
    static std::atomic<bool> flag{false};
    return flag;
}

// With interfaces A and B up, B is returned; with fewer than two interfaces up, the loopback
// address is returned.
std::string standIn() {
    auto addresses = NetworkInterfaces::upIPv4Addresses();
    return addresses.size() >= 2 ? addresses[1] : "127.0.0.1";
}

}  // namespace

void DeviceAddress::lookUp() {
    if (IZENTCommon::session().get(kKey)) {
        return;
    }
    const std::string echo = ConfigFile::current().ipEcho();
    if (echo.empty() || asking().exchange(true)) {
        return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = echo + "cityjson?ie=utf-8";
    request.timeoutSeconds = kEchoTimeoutSeconds;
    auto page = std::make_shared<std::string>();
    HttpHandlers handlers;
    // A chunk that would take the page past kMaxPageBytes is dropped rather than appended.
    handlers.onData = [page](std::string chunk) {
        if (page->size() + chunk.size() <= kMaxPageBytes) {
            *page += chunk;
        }
    };
    handlers.onFinish = [page] {
        asking() = false;
        if (auto address = IZENTCommon::addressFromEchoPage(*page)) {
            IZENTCommon::session().set(kKey, *address);
        }
    };
    handlers.onFailure = [](const HttpFailure&) { asking() = false; };
    HttpClient::shared().start(std::move(request), std::move(handlers));
}

std::string DeviceAddress::lookUpNow() {
    if (auto kept = IZENTCommon::session().get(kKey)) {
        return *kept;
    }
    std::string address = standIn();
    const std::string echo = ConfigFile::current().ipEcho();
    if (!echo.empty()) {
        HttpRequest request;
        request.method = "GET";
        request.url = echo + "cityjson?ie=utf-8";
        request.timeoutSeconds = kEchoTimeoutSeconds;
        request.maxBodyBytes = kMaxPageBytes;
        HttpClient::Result page = HttpClient::perform(request);
        const bool answered =
            !page.failure && page.head && page.head->status >= 200 && page.head->status <= 299;
        if (answered) {
            if (auto found = IZENTCommon::addressFromEchoPage(page.body)) {
                address = *found;
            }
        }
    }
    IZENTCommon::session().set(kKey, address);
    return address;
}

std::string DeviceAddress::current() {
    if (auto kept = IZENTCommon::session().get(kKey)) {
        return *kept;
    }
    lookUp();
    return standIn();
}

}  // namespace kelvo
