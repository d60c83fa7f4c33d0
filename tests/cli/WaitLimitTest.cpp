/*
 * Tests how the command line reads its wait limit from an environment variable and how each
 * command reports a service that answers too slowly. The first test sets the variable to a range
 * of values and checks which ones replace the built-in answer and upload-silence limits. The
 * fixture tests start a service, sign in and prepare a backup album. They then use server faults
 * that add latency to stall or slow every answer while the commands run under a short limit.
 * Faults are reset in TearDown so the client's closing requests are not delayed too.
 */
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "app/Paths.h"
#include "cli/WaitLimit.h"
#include "support/Patience.h"

namespace kelvo::test {
namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The text getenv points at may be overwritten by the setenv below, so it is copied into a
        // std::string first.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    // Restores the earlier value, or removes the variable if it was unset, so an unset variable
    // stays distinct from one set to the empty text.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name passed in must outlive the object.
    const char* name_;
    // Empty when the variable was not set before construction.
    std::optional<std::string> old_;
};

// Only a plain, finite, positive number replaces both limits, e.g. "2.5" gives 2.5 for each. Empty
// text, zero, a negative number, words, a number with a unit such as "5s", and "inf" all leave the
// defaults.
TEST(CliWaitLimit, OnlyAPositiveNumberOfSecondsReplacesTheLimits) {
    const struct {
        const char* value;
        double answer;
        double silence;
    } cases[] = {
        {"2.5", 2.5, 2.5},
        {"1", 1, 1},
        {"", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
        {"0", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
        {"-3", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
        {"ten", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
        {"5s", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
        {"inf", WaitLimit::kAnswerSeconds, WaitLimit::kUploadSilenceSeconds},
    };
    // One ScopedVariable per iteration, so each case's value is removed again before the next case
    // sets its own.
    for (const auto& c : cases) {
        ScopedVariable limit(WaitLimit::kVariable, c.value);
        EXPECT_EQ(WaitLimit::answer("x").seconds(), c.answer) << c.value;
        // The second argument is the default, so every rejected value must give back exactly
        // kUploadSilenceSeconds.
        EXPECT_EQ(WaitLimit::silence("x", WaitLimit::kUploadSilenceSeconds).seconds(), c.silence)
            << c.value;
    }
}

// kelvo signed in as alice (device "TestPad", its backup folder made) with /Netdisk/docs/a.txt
// and an album of three pictures; every command of a test gives up after a short limit.
class StalledServiceTest : public CliFixture {
  protected:
    // 250 ms per answer, well inside the 1 and 2 second limits the tests set.
    static constexpr const char* kSlowly = R"({"latencyMs":250})";
    // far beyond any limit a test sets
    static constexpr const char* kStalled = R"({"latencyMs":4000})";

    void SetUp() override {
        const std::string text = folder_.path() + "/a.txt";
        writeFile(text, "a few words");
        // The a.txt file is imported into the service's store, and the config text gives the
        // device model that the backup folder is named after.
        startService({"--import", "alice:/Netdisk/docs/a.txt=" + text},
                     "[device]\nmodel = TestPad\n");
        // startService may skip the test when the service cannot run; nothing after it would work
        // then.
        if (IsSkipped()) {
            return;
        }
        logIn();
        ok({"mkdir", "照片"});
        ok({"mkdir", "照片/TestPad"});
        album_ = folder_.path() + "/album";
        Paths::ensureFolder(album_);
        // Three pictures, each made distinct by its noise seed 20 + i.
        for (unsigned i = 0; i < 3; ++i) {
            writeFile(album_ + "/p" + std::to_string(i) + ".jpg",
                      "\xFF\xD8\xFF\xE0" + noise(3000, 20 + i) + "\xFF\xD9");
        }
    }
    void TearDown() override {
        // the server serves the client's closing requests with its faults, too
        if (service_) {
            service_->server().resetFaults();
        }
    }

    void limitTo(const char* seconds) {
        // Assigns the whole environment_ list, so only the most recent limit is kept.
        environment_ = {std::string(WaitLimit::kVariable) + "=" + seconds};
    }
    // Polls the server until it has answered `call` once; false after `seconds`.
    bool answered(const std::string& call, double seconds) const {
        // Polls every 20 ms. Only the sleeps are counted, so the real wait can run longer than
        // `seconds`; with 60 that means up to 3000 polls.
        for (double waited = 0; waited < seconds; waited += 0.02) {
            if (!service_->requestsOf(call).empty()) {
                return true;
            }
            ::usleep(20000);
        }
        return false;
    }

    std::string album_;
};

// With a 1 second limit and 4 second latency, every command must exit with code 1, write nothing
// to stdout, and name on stderr what it waited for and the limit.
TEST_F(StalledServiceTest, EachCommandSaysWhatItWaitedForAndFails) {
    const std::string file = folder_.path() + "/up.bin";
    writeFile(file, noise(1000, 1));
    limitTo("1");
    // Set before the loop so every case, the login one included, meets the stalled server.
    ASSERT_TRUE(service_->server().setFaults(kStalled));
    struct Case {
        std::vector<std::string> args;
        std::string awaited;
    };
    const Case cases[] = {
        {{"whoami"}, "服务返回帐号信息"},
        {{"ls", "docs"}, "服务返回 /Netdisk/docs 的列表"},
        {{"stat", "docs/a.txt"}, "服务返回 /Netdisk/docs/a.txt 的属性"},
        {{"recent"}, "服务返回最近上传"},
        {{"mkdir", "docs/new"}, "服务答复新建文件夹 /Netdisk/docs/new"},
        {{"get", "docs/a.txt"}, "服务返回 /Netdisk/docs/a.txt 的属性"},
        {{"put", file, "docs"}, "服务返回 /Netdisk/docs 的属性"},
        {{"backup", album_}, "服务答复备份文件夹 /Netdisk/照片/TestPad"},
        {{"login", "alice", "--password-file", folder_.path() + "/password", "--remember"},
         "服务答复登录 alice"},
    };
    for (const auto& c : cases) {
        Outcome run = kelvo(c.args);
        EXPECT_EQ(run.code, 1) << describe(c.args, run);
        EXPECT_NE(run.err.find("等待" + c.awaited + "超时: 1 秒没有应答\n"), std::string::npos)
            << describe(c.args, run);
        EXPECT_TRUE(run.out.empty()) << describe(c.args, run);
    }
}

// The backup runs in the background at the slow pace until its first block upload reaches the
// server. Switching to the stall then leaves the run silent past its 2 second limit, so it must
// end with the no-progress message and without the completion line.
TEST_F(StalledServiceTest, ABackupThatStopsMovingSaysSoAndFails) {
    limitTo("2");
    ASSERT_TRUE(service_->server().setFaults(kSlowly));
    const std::vector<std::string> args = {"backup", album_};
    const pid_t running = start(args);
    // the first picture's content is up; whatever the run asks next is never answered in time
    const bool moving = answered("up_blk", 60);
    ASSERT_TRUE(service_->server().setFaults(kStalled));
    Outcome run = finish(running);
    ASSERT_TRUE(moving) << describe(args, run);
    EXPECT_EQ(run.code, 1) << describe(args, run);
    EXPECT_NE(run.err.find("等待备份 3 张图片超时: 2 秒没有进展\n"), std::string::npos)
        << describe(args, run);
    EXPECT_EQ(run.out.find("备份完成"), std::string::npos) << describe(args, run);
}

// The limit bounds each silence, not the whole run. Many 250 ms answers add up to well over 2
// seconds, yet both the large upload and the backup must succeed.
TEST_F(StalledServiceTest, SlowTransfersThatKeepMovingAreNotCutOff) {
    // each step is well inside the limit, the whole transfer is not
    const std::string big = folder_.path() + "/big.bin";
    writeFile(big, noise(20 * kMiB + 1, 2));
    limitTo("2");
    ASSERT_TRUE(service_->server().setFaults(kSlowly));
    const std::vector<std::string> put = {"put", big};
    Outcome sent = kelvo(put);
    EXPECT_EQ(sent.code, 0) << describe(put, sent);
    EXPECT_NE(sent.out.find("已上传 /Netdisk/big.bin\n"), std::string::npos) << describe(put, sent);

    const std::vector<std::string> backup = {"backup", album_};
    Outcome backedUp = kelvo(backup);
    EXPECT_EQ(backedUp.code, 0) << describe(backup, backedUp);
    EXPECT_NE(backedUp.out.find("备份完成: 上传 3 张\n"), std::string::npos)
        << describe(backup, backedUp);
}

}  // namespace
}  // namespace kelvo::test
