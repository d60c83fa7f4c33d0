#pragma once

#include <string>

#include "service/HttpClient.h"

namespace kelvo {

// Turns libcurl's result codes into the failures the callers read. Callers search the
// description for fixed phrases ("The request timed out", "timeout", "offline", "Could not
// connect to the server", "The network connection was lost", "bad URL", "unsupported URL"),
// so those phrases live here and nowhere else.
class HttpFailures {
  public:
    // `osErrno` is libcurl's CURLINFO_OS_ERRNO (0 when unknown); `detail` its error buffer,
    // kept in HttpFailure::detail and used as the description of unmapped codes.
    static HttpFailure fromCurl(int curlCode, long osErrno, const std::string& detail);
    // The response head did not arrive before its deadline.
    static HttpFailure headTimedOut(double seconds);
    // No byte moved for the idle time-out.
    static HttpFailure idleTimedOut(double seconds);
    // A request that carries the session or a signature was sent elsewhere.
    static HttpFailure redirectRefused(const std::string& location);
};

}  // namespace kelvo
