/*
 * Fetches one small page with a blocking libcurl easy transfer into a string. The page is capped
 * at 64 KiB by the write callback. The result is empty on any transfer failure, on a non-2xx
 * status, or when the cap is hit.
 */
#include "app/TextFetch.h"

#include <curl/curl.h>

namespace kelvo {

namespace {

constexpr std::size_t kMaxPageBytes = 64 * 1024;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* page = static_cast<std::string*>(user);
    std::size_t bytes = size * count;
    // A page crosses the cap on the chunk that takes it past 65536 bytes; returning fewer bytes
    // than given makes curl fail the transfer with a write error.
    if (page->size() + bytes > kMaxPageBytes) {
        return 0;  // a page this large is not an echo page; abort the transfer
    }
    page->append(data, bytes);
    return bytes;
}

}  // namespace

std::optional<std::string> TextFetch::get(const std::string& url, double timeoutSeconds) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return std::nullopt;
    }
    std::string page;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps libcurl from using signals for its time-outs, which matters when this runs off the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Seconds become milliseconds, e.g. 2.5 becomes 2500.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // A transfer that got no response leaves status at 0, which also fails this range check.
    if (code != CURLE_OK || status < 200 || status > 299) {
        return std::nullopt;
    }
    return page;
}

}  // namespace kelvo
