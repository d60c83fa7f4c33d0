/*
 * Checks how IZENTCommon::doDelegate delivers a named callback to a Target. The handler is looked
 * up by name, and a colon is appended only when a Value is passed and the name lacks one. Delivery
 * is queued on the main RunLoop rather than run at once, and a missing handler is logged and
 * dropped. drain serves the main loop briefly so that queued deliveries run before the
 * expectations.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/RunLoop.h"
#include "app/Target.h"

namespace kelvo {
namespace {

class Recorder : public Target {
  public:
    // Registers one handler under a colon name that takes an argument and one plain name that
    // takes none; each records its call in calls, so tests can compare the order of calls.
    Recorder() {
        handle("logined:", [this](const Value& v) { calls.push_back("logined:" + v.text()); });
        handle("reload", [this](const Value&) { calls.push_back("reload"); });
    }
    std::string targetName() const override { return "Recorder"; }
    std::vector<std::string> calls;
};

struct LogCapture {
    // Swaps in a sink that collects log lines for this object's lifetime. The destructor restores
    // the previous sink, so a capture does not outlast its test.
    LogCapture() {
        previous = Log::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { Log::setSink(previous); }
    std::vector<std::string> lines;
    Log::Sink previous;
};

void drain() {
    // The predicate never holds, so runUntil serves the loop for its full 0.05 s timeout, long
    // enough for posted deliveries to run.
    RunLoop::main().runUntil([] { return false; }, 0.05);
}

TEST(Callback, NameGainsColonOnlyWhenAnArgumentIsGiven) {
    auto target = std::make_shared<Recorder>();
    IZENTCommon::doDelegate(target, "logined", Value("YES"));
    IZENTCommon::doDelegate(target, "logined:", Value("NO"));
    IZENTCommon::doDelegate(target, "reload");
    drain();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"logined:YES", "logined:NO", "reload"}));
}

TEST(Callback, HandlerRunsAfterTheReporterReturned) {
    auto target = std::make_shared<Recorder>();
    IZENTCommon::doDelegate(target, "reload");
    EXPECT_TRUE(target->calls.empty());
    drain();
    EXPECT_EQ(target->calls.size(), 1u);
}

TEST(Callback, MissingHandlerIsLoggedAndDropped) {
    LogCapture log;
    auto target = std::make_shared<Recorder>();
    IZENTCommon::doDelegate(target, "fileList", Value("x"));
    // A null target is dropped without any log entry: exactly one line is expected, and it comes
    // from the Recorder call.
    IZENTCommon::doDelegate(nullptr, "fileList", Value("x"));
    drain();
    EXPECT_TRUE(target->calls.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "调用 Recorder 方法 fileList: 失败");
}

TEST(Callback, TargetIsKeptAliveUntilTheHandlerRan) {
    auto target = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> weak = target;
    IZENTCommon::doDelegate(target, "reload");
    // The queued delivery holds its own reference, so the Recorder outlives the test's pointer
    // until drain runs the handler.
    target.reset();
    EXPECT_FALSE(weak.expired());
    drain();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace kelvo
