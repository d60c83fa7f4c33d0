#pragma once

#include <string>
#include <utility>

#include "service/HttpClient.h"

namespace kelvo::test {

// A request with no headers and no body.
inline HttpRequest requestFor(std::string url, std::string method = "GET") {
    HttpRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    return request;
}

}  // namespace kelvo::test
