#include "service/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "app/RunLoop.h"
#include "service/CurlEasy.h"
#include "service/CurlMulti.h"

namespace kelvo {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// A response with the same header twice gives the first.
std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Made on first use and destroyed with the process's other statics, which stops and joins
// the network thread before the run loop it posts to goes away (the loop was made first).
HttpClient& HttpClient::shared() {
    static std::shared_ptr<CurlMulti> client = [] {
        initCurlOnce();
        RunLoop::main();
        return std::make_shared<CurlMulti>();
    }();
    return *client;
}

HttpClient::Result HttpClient::perform(const HttpRequest& request) {
    initCurlOnce();
    Result result;
    bool tooLarge = false;
    CurlEasy easy(
        request, [&result](HttpResponseHead head) { result.head = std::move(head); },
        [&result, &tooLarge, limit = request.maxBodyBytes](const char* data, std::size_t size) {
            if (limit > 0 && result.body.size() + size > limit) {
                tooLarge = true;
                return std::size_t{0};  // ends the transfer
            }
            result.body.append(data, size);
            return size;
        });
    if (easy.setupFailure()) {
        result.failure = *easy.setupFailure();
        return result;
    }
    CURLcode code = curl_easy_perform(easy.handle());
    if (code == CURLE_OK) {
        easy.completeHead();
    } else {
        result.failure = easy.failure(code);
        if (tooLarge) {
            result.failure->description = "The answer is too large.";
        }
    }
    return result;
}

}  // namespace kelvo
