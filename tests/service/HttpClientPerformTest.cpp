/*
 * Tests HttpFailures and the blocking HttpClient::perform. The first test checks that each curl
 * code, with an errno where that matters, keeps its code, passes the detail through and gets a
 * description holding the phrase callers search for. Codes without a mapping fall back to curl's
 * own text, or to the detail when one is given. The other tests run perform on a thread of its own
 * while nobody serves the run loop, and cover redirections, error statuses, failures, time-outs
 * and a body size limit.
 */
#include <cerrno>
#include <future>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "service/HttpClient.h"
#include "service/HttpFailures.h"
#include "support/HttpRequests.h"
#include "support/LoopbackServer.h"

namespace kelvo {
namespace {

using test::LoopbackServer;

TEST(HttpFailures, CurlCodesMapToTheTextsCallersSearchFor) {
    struct Case {
        CURLcode code;
        long osErrno;
        const char* phrase;
    };
    // A code may appear twice: a time-out description must hold both the full sentence and the
    // word "timeout". CURLE_COULDNT_CONNECT splits on errno, so ECONNREFUSED reads as a refused
    // connection and ENETUNREACH as offline.
    const Case cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, "The request timed out"},
        {CURLE_OPERATION_TIMEDOUT, 0, "timeout"},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "offline"},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, "offline"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, "Could not connect to the server"},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, "offline"},
        {CURLE_RECV_ERROR, ECONNRESET, "The network connection was lost"},
        {CURLE_SEND_ERROR, EPIPE, "The network connection was lost"},
        {CURLE_PARTIAL_FILE, 0, "The network connection was lost"},
        {CURLE_GOT_NOTHING, 0, "The network connection was lost"},
        {CURLE_URL_MALFORMAT, 0, "bad URL"},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "unsupported URL"},
    };
    for (const auto& c : cases) {
        // Each failed expectation is labelled with curl's own text for the code.
        SCOPED_TRACE(curl_easy_strerror(c.code));
        HttpFailure failure = HttpFailures::fromCurl(c.code, c.osErrno, "libcurl says why");
        EXPECT_EQ(failure.code, c.code);
        EXPECT_NE(failure.description.find(c.phrase), std::string::npos) << failure.description;
        EXPECT_EQ(failure.detail, "libcurl says why");
    }
    // With an empty detail, an unmapped code reads exactly as curl_easy_strerror does.
    HttpFailure unmapped = HttpFailures::fromCurl(CURLE_SSL_CONNECT_ERROR, 0, "");
    EXPECT_EQ(unmapped.description, curl_easy_strerror(CURLE_SSL_CONNECT_ERROR));
    // With a detail, the description is that detail, here the redirect count curl reports.
    EXPECT_EQ(
        HttpFailures::fromCurl(CURLE_TOO_MANY_REDIRECTS, 0, "Maximum (16) redirects").description,
        "Maximum (16) redirects");
    // Callers search these texts, so an unmapped code must not match offline or timeout.
    EXPECT_EQ(unmapped.description.find("offline"), std::string::npos);
    EXPECT_EQ(unmapped.description.find("timeout"), std::string::npos);
    // Both locally detected deadlines, the head one and the idle one, report
    // CURLE_OPERATION_TIMEDOUT with the same searchable texts; the arguments are seconds.
    for (const HttpFailure& timedOut :
         {HttpFailures::headTimedOut(3), HttpFailures::idleTimedOut(300)}) {
        EXPECT_EQ(timedOut.code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_NE(timedOut.description.find("The request timed out"), std::string::npos);
        EXPECT_NE(timedOut.description.find("timeout"), std::string::npos);
    }
}

using test::requestFor;

// perform() runs on a thread of its own here while nobody serves the run loop: it must
// not need the loop.
HttpClient::Result performElsewhere(const HttpRequest& request) {
    // get() blocks until the worker returns, so request outlives the lambda that holds it by
    // reference.
    return std::async(std::launch::async, [&request] { return HttpClient::perform(request); })
        .get();
}

TEST(HttpClientPerform, ReturnsHeadAndBodyOfTheFinalResponse) {
    LoopbackServer server;
    server.echo("/echo");
    // /moved answers 302 towards /echo, so the head's finalUrl must name /echo and the echoed body
    // begins with "GET /echo".
    server.redirect("/moved", 302, "/echo");
    server.route("GET", "/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{\"error\":\"busy\"}", "application/json");
    });
    HttpRequest request = requestFor(server.url("/moved?a=1"));
    request.headers = {{"DI", "device"}};
    auto result = performElsewhere(request);
    ASSERT_TRUE(result.head);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.head->status, 200);
    EXPECT_EQ(result.head->finalUrl, server.url("/echo"));
    EXPECT_EQ(result.body.rfind("GET /echo\n", 0), 0u) << result.body;
    // The echo prints header names in lower case, so DI is looked for as "di".
    EXPECT_NE(result.body.find("di: device\n"), std::string::npos);

    request = requestFor(server.url("/echo"), "POST");
    request.body = "x=1";
    result = performElsewhere(request);
    EXPECT_EQ(server.requests().back().body, "x=1");
    EXPECT_EQ(server.requests().back().method, "POST");

    // A 500 is an answer and not a failure: head and body both come back.
    result = performElsewhere(requestFor(server.url("/error")));
    ASSERT_TRUE(result.head);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.head->status, 500);
    EXPECT_EQ(result.body, "{\"error\":\"busy\"}");
}

TEST(HttpClientPerform, FailuresAndTimeoutsAsForTransfers) {
    LoopbackServer server;
    server.route("GET", "/late", [&server](const httplib::Request&, httplib::Response& res) {
        server.wait(20);
        res.set_content("late", "text/plain");
    });
    server.dropAfter("/dropped", 100000, 1000);
    struct Case {
        const char* name;
        std::string url;
        double headTimeoutSeconds;
        const char* phrase;
    };
    // Only the late case sets a head deadline, 0.5 s against the handler's 20 s wait. The dropped
    // case expects a lost connection.
    const Case cases[] = {
        {"late head", server.url("/late"), 0.5, "The request timed out"},
        {"dropped", server.url("/dropped"), 0, "The network connection was lost"},
        {"bad", "http://", 0, "bad URL"},
        {"unsupported", "file:///etc/hostname", 0, "unsupported URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = requestFor(c.url);
        request.headTimeoutSeconds = c.headTimeoutSeconds;
        auto result = performElsewhere(request);
        ASSERT_TRUE(result.failure);
        EXPECT_NE(result.failure->description.find(c.phrase), std::string::npos)
            << result.failure->description;
    }
}

TEST(HttpClientPerform, ABodyOverItsLimitIsAFailureNotATruncatedAnswer) {
    LoopbackServer server;
    // A 1 MiB stream against a 64 KiB limit must fail outright rather than return the first 64
    // KiB.
    server.stream("/big", 1 << 20, false);
    HttpRequest request;
    request.url = server.url("/big");
    request.maxBodyBytes = 64 * 1024;
    // Called directly on the test's thread here.
    auto result = HttpClient::perform(request);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->description, "The answer is too large.");
    // A limit of exactly the body's size, 1 << 20, succeeds, so a body that reaches the limit is
    // still accepted.
    request.maxBodyBytes = 1 << 20;
    result = HttpClient::perform(request);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.body.size(), 1u << 20);
}

}  // namespace
}  // namespace kelvo
