/*
 * Builds HttpFailure values. fromCurl maps a libcurl code through kMappings to a fixed phrase, and
 * the three other builders make failures that the client detects itself, reusing libcurl codes so
 * that checks on the code treat them alike.
 */
#include "service/HttpFailures.h"

#include <cerrno>
#include <cstdio>

#include <curl/curl.h>

namespace kelvo {

namespace {

constexpr const char* kTimedOut = "The request timed out. No answer came before the timeout.";
constexpr const char* kOffline = "The Internet connection appears to be offline.";
constexpr const char* kCannotConnect = "Could not connect to the server.";
constexpr const char* kConnectionLost = "The network connection was lost.";
constexpr const char* kBadUrl = "bad URL";
constexpr const char* kUnsupportedUrl = "unsupported URL";

struct Mapping {
    CURLcode code;
    const char* description;
};

// The one table from libcurl codes to the texts callers search for; unlisted codes keep
// libcurl's own text.
constexpr Mapping kMappings[] = {
    {CURLE_OPERATION_TIMEDOUT, kTimedOut},   {CURLE_COULDNT_RESOLVE_HOST, kOffline},
    {CURLE_COULDNT_RESOLVE_PROXY, kOffline}, {CURLE_COULDNT_CONNECT, kCannotConnect},
    {CURLE_RECV_ERROR, kConnectionLost},     {CURLE_SEND_ERROR, kConnectionLost},
    {CURLE_PARTIAL_FILE, kConnectionLost},   {CURLE_GOT_NOTHING, kConnectionLost},
    {CURLE_URL_MALFORMAT, kBadUrl},          {CURLE_UNSUPPORTED_PROTOCOL, kUnsupportedUrl},
};

// %g gives the shortest form: 10 becomes "10" and 2.5 becomes "2.5".
std::string secondsText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

HttpFailure HttpFailures::fromCurl(int curlCode, long osErrno, const std::string& detail) {
    HttpFailure failure;
    failure.code = curlCode;
    // An empty error buffer falls back to libcurl's generic text for the code.
    failure.detail = detail.empty() ? curl_easy_strerror(static_cast<CURLcode>(curlCode)) : detail;
    // a connect that fails because no network is up at all is "offline", not a refusal
    if (curlCode == CURLE_COULDNT_CONNECT && osErrno == ENETUNREACH) {
        failure.description = kOffline;
        return failure;
    }
    // The ENETUNREACH case is checked before the table, which would otherwise give
    // CURLE_COULDNT_CONNECT the kCannotConnect phrase; within the table, the first matching entry
    // wins.
    for (const Mapping& mapping : kMappings) {
        if (mapping.code == curlCode) {
            failure.description = mapping.description;
            return failure;
        }
    }
    // Unmapped codes, for example CURLE_SSL_CONNECT_ERROR, carry libcurl's detail as their
    // description, so none of the fixed phrases matches them.
    failure.description = failure.detail;
    return failure;
}

HttpFailure HttpFailures::headTimedOut(double seconds) {
    // Same code and phrase as a libcurl time-out, so only the detail tells the two apart.
    return {CURLE_OPERATION_TIMEDOUT, kTimedOut,
            "No response head within " + secondsText(seconds) + " seconds"};
}

HttpFailure HttpFailures::redirectRefused(const std::string& location) {
    // Reported under CURLE_TOO_MANY_REDIRECTS, with the refused location given only in the detail.
    return {CURLE_TOO_MANY_REDIRECTS, "The redirection to another server was not followed.",
            "A signed request is not sent on to " + location};
}

HttpFailure HttpFailures::idleTimedOut(double seconds) {
    return {CURLE_OPERATION_TIMEDOUT, kTimedOut,
            "No byte moved for " + secondsText(seconds) + " seconds"};
}

}  // namespace kelvo
