/*
 * Tests the shared request layer: the settings every service request starts from, parsing of
 * answer bodies, mapping of failure descriptions to user messages, and cancellation. In the
 * cancellation test, a request whose answer is already queued on the shared AnswerReader must
 * deliver nothing. The reader is blocked on an earlier answer so that the cancel lands while the
 * body waits in its queue.
 */
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/RunLoop.h"
#include "service/AnswerReader.h"
#include "service/ServiceRequest.h"
#include "support/LoopbackServer.h"
#include "support/Patience.h"

namespace kelvo {
namespace {

TEST(ServiceRequest, SettingsAreGetWithDiHeaderAndTheCallBackName) {
    // Installs the default configuration, whose DI value is "kelvo-tablet".
    ConfigFile::install(ConfigFile());
    HttpRequest request = ServiceRequest::settings("http://127.0.0.1:1/rest.php?x=1", "fileList");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutSeconds, 300);
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"DI", "kelvo-tablet"}));
    EXPECT_EQ(request.userInfo["callBack"], "fileList");
}

TEST(ServiceRequest, AnAbsentDiLeavesTheHeaderOut) {
    ConfigFile config;
    // An empty DI value counts as absent, so no DI header is sent.
    config.set("app", "DI", "");
    ConfigFile::install(config);
    EXPECT_TRUE(ServiceRequest::settings("http://127.0.0.1:1/").headers.empty());
    ConfigFile::install(ConfigFile());
}

TEST(ServiceRequest, AnswersAreTrimmedOfLineBreaksAndParsed) {
    struct Case {
        std::string body;
        bool parses;
    };
    const Case cases[] = {
        {"\r\n{\"a\":\"照\"}\n\n", true},
        {"[1,2]", true},
        {"", false},
        {"<html>not json</html>", false},
        {"{\"a\":", false},
        {"{\"a\":\"\xff\xfe\"}", false},
        {" {\"a\":1} ", true},
        {std::string(100000, '['), false},
        {std::string(100, '[') + std::string(100, ']'), true},
        {std::string(129, '[') + std::string(129, ']'), false},
        // an integer beyond 64 bits is read, as a floating-point number
        {"{\"size\":123456789012345678901234567890}", true},
        {std::string(129, '[') + "123456789012345678901234567890" + std::string(129, ']'), false},
        {"\xEF\xBB\xBF{\"a\":1}", true},
    };
    for (const auto& c : cases) {
        // Leading and trailing line breaks and spaces, and a UTF-8 byte order mark, are stripped
        // before parsing. Empty input, non-JSON text, a truncated object and invalid UTF-8 fail.
        // Nesting of 100 levels parses and 129 does not, even around an otherwise valid value.
        // 100000 unbalanced brackets fail without overflowing the stack.
        EXPECT_EQ(ServiceRequest::parseAnswer(c.body).has_value(), c.parses)
            << c.body.substr(0, 40);
    }
    EXPECT_EQ((*ServiceRequest::parseAnswer("\n{\"session\":\"S\"}\r\n"))["session"], "S");
}

TEST(ServiceRequest, ACancelledRequestHearsNothingEvenWhenItsAnswerWasBeingRead) {
    test::LoopbackServer server;
    server.route("GET", "/answer", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"childList\":[]}", "application/json");
    });
    // the reader is held on an earlier answer, so this one waits in its queue
    std::atomic<bool> release{false};
    // This read busy-waits until release is set, so the shared reader is held and later answers
    // queue behind it.
    AnswerReader::shared().read(
        "{}",
        [&](Json answer) {
            while (!release) {
                std::this_thread::yield();
            }
            return answer;
        },
        [](std::optional<Json>) {});
    int heard = 0;
    auto task = ServiceRequest::send(
        ServiceRequest::settings(server.url("/answer")), [&](const HttpRequest&, Json) { ++heard; },
        [&](const HttpRequest&, const HttpFailure&) { ++heard; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requests().size() == 1; },
                                         test::kWaitSeconds));
    // the transfer ends and its body goes to the reader while the loop is served
    RunLoop::main().runUntil([] { return false; }, 0.2);
    task->cancel();
    release = true;
    bool drained = false;
    // after runs once the queued work ahead of it is done, so drained marks the point where the
    // cancelled answer has been handled.
    AnswerReader::shared().after([&] { drained = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return drained; }, test::kWaitSeconds));
    // Neither the success nor the failure callback ran after the cancel.
    EXPECT_EQ(heard, 0);
}

TEST(ServiceRequest, FailureMessagesFollowTheDescription) {
    // A description that mentions being offline maps to the network-error message even when it
    // also mentions a timeout. A timed-out request gets the timeout message, and anything else,
    // including HTTP status failures, gets the general check-your-connection message.
    const std::pair<const char*, const char*> cases[] = {
        {"The Internet connection appears to be offline.", "网络连接错误."},
        {"The request timed out. (timeout)", "网络连接超时."},
        {"offline after timeout", "网络连接错误."},
        {"Could not connect to the server.", "网络连接异常,请检查您的网络连接是否正常"},
        {"The server answered with HTTP status 500.", "网络连接异常,请检查您的网络连接是否正常"},
    };
    for (const auto& [description, message] : cases) {
        EXPECT_EQ(ServiceRequest::failureMessage(description), message) << description;
    }
}

}  // namespace
}  // namespace kelvo
