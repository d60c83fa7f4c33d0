/*
 * Tests the kelvo command line end to end. Pure rules for remote paths, sort codes and capacity
 * texts are called directly. The CliTest fixture then starts a server holding three files of
 * distinct sizes and runs the real program as a child. Those runs check help texts, signing in and
 * out, listings and their orders, changes to files, and how errors reach standard error. Most
 * tests call logIn() first, since the other commands rely on the remembered account.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "app/Paths.h"
#include "app/Value.h"
#include "cli/AccountCommands.h"
#include "cli/FileCommands.h"
#include "files/FileInfo.h"

namespace kelvo {
namespace {

using test::CliFixture;
using test::describe;
using test::Names;
using test::namesOf;
using test::Outcome;

TEST(CliRules, RemotePathsAndSortCodes) {
    // A relative path goes under /Netdisk and a trailing slash is dropped. A path starting with
    // Syncbox, with or without the leading slash, is kept as given.
    const std::pair<const char*, const char*> paths[] = {
        {"", "/Netdisk"},          {"docs", "/Netdisk/docs"},  {"docs/", "/Netdisk/docs"},
        {"/Netdisk/", "/Netdisk"}, {"Syncbox/a", "Syncbox/a"}, {"/Syncbox", "/Syncbox"},
    };
    for (const auto& [given, remote] : paths) {
        EXPECT_EQ(FileCommands::remotePath(given), remote) << given;
    }
    // The tens digit picks the key (name 1, time 2, type 3, size 4) and --desc adds 1. An empty or
    // unknown key gives 0.
    const std::tuple<const char*, bool, int> codes[] = {
        {"", false, 0},     {"name", false, 10}, {"name", true, 11}, {"time", false, 20},
        {"time", true, 21}, {"type", false, 30}, {"size", true, 41}, {"other", true, 0},
    };
    for (const auto& [key, desc, code] : codes) {
        EXPECT_EQ(FileCommands::sortCode(key, desc), code) << key << desc;
    }
}

TEST(CliRules, CapacityAsTheSettingsPageShowsIt) {
    // The expected texts make the total the sum of the first two figures, 10 G + 1 G = 11 G, and
    // the free share (11 − 5) / 11 = 54.5 %. Empty or non-numeric figures give --.
    auto space = AccountCommands::capacity("10737418240", "1073741824", "5368709120");
    EXPECT_EQ(space.total, " 11.00 G");
    EXPECT_EQ(space.used, " 5.00 G");
    EXPECT_EQ(space.freeShare, " 54.5 %");
    EXPECT_EQ(AccountCommands::capacity("", "x", "0").freeShare, " -- %");
}

// kelvo against a kelvo-server holding alice's /Netdisk/docs (report.doc, README, a.txt).
class CliTest : public CliFixture {
  protected:
    void SetUp() override {
        std::vector<std::string> args;
        // Sizes 100, 200 and 300 give README < a.txt < report.doc by size, an order unlike the
        // name order. They also give each local copy its own file name.
        const std::pair<const char*, std::size_t> files[] = {
            {"docs/report.doc", 300}, {"docs/README", 100}, {"docs/a.txt", 200}};
        for (const auto& [path, size] : files) {
            std::string local = folder_.path() + "/import-" + std::to_string(size);
            test::writeFile(local, std::string(size, 'k'));
            args.insert(args.end(),
                        {"--import", std::string("alice:/Netdisk/") + path + "=" + local});
        }
        startService(args);
    }
};

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* command : {"", "login", "logout", "whoami", "ls", "stat", "rm", "rename",
                                "mkdir", "recent", "get", "transfers", "put", "backup"}) {
        std::vector<std::string> args;
        if (*command) {
            args.push_back(command);
        }
        args.push_back("--help");
        Outcome run = kelvo(args);
        EXPECT_EQ(run.code, 0) << describe(args, run);
        EXPECT_NE(run.out.find("--help"), std::string::npos) << describe(args, run);
        // the usage line of this very command, not the program's
        const std::string usage = std::string("/cli/kelvo") + (*command ? " " : "") + command;
        EXPECT_NE(run.out.find("Usage: "), std::string::npos) << describe(args, run);
        EXPECT_NE(run.out.find(usage + " ["), std::string::npos) << describe(args, run);
    }
    // With no command at all, kelvo must fail and explain itself on standard error.
    Outcome none = kelvo({});
    EXPECT_NE(none.code, 0);
    EXPECT_FALSE(none.err.empty());
}

TEST_F(CliTest, SignInAndOut) {
    Outcome before = kelvo({"whoami"});
    EXPECT_NE(before.code, 0);
    EXPECT_NE(before.err.find("未登录"), std::string::npos) << before.err;

    Outcome wrong = kelvo({"login", "alice", "--password-file", folder_.path() + "/wrong"});
    EXPECT_NE(wrong.code, 0);
    EXPECT_NE(wrong.err.find("用户名或密码错误"), std::string::npos) << wrong.err;
    Outcome missing = kelvo({"login", "alice", "--password-file", folder_.path() + "/none"});
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.err.find("无法读取密码文件"), std::string::npos) << missing.err;

    logIn();
    std::string who = ok({"whoami"});
    EXPECT_NE(who.find("alice"), std::string::npos) << who;
    Json info = Json::parse(ok({"whoami", "--json"}), nullptr, false);
    EXPECT_EQ(info.value("account", ""), "alice") << info.dump();
    // 10 << 30 is 10737418240, the capacity given as a byte-count text.
    EXPECT_EQ(info.value("capacity", ""), std::to_string(10LL << 30));
    EXPECT_EQ(info.value("free", ""), " 100.0 %");

    EXPECT_NE(ok({"logout"}).find("已退出"), std::string::npos);
    Outcome after = kelvo({"ls"});
    EXPECT_NE(after.code, 0);
    EXPECT_NE(after.err.find("未登录"), std::string::npos) << after.err;
    // Logging out removes the cached data file that the first listing creates, as the next test
    // shows.
    EXPECT_FALSE(Paths::exists(home_ + "/Library/Caches/ZENT/alice/chahe.data"));
}

TEST_F(CliTest, ListingSortedLongAndAsJson) {
    logIn();
    Names root = namesOf(ok({"ls", "--json"}));
    // Sorted before comparing, so only the set of root names is checked.
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (Names{"docs", "我收到的文件", "我的文件"}));
    EXPECT_TRUE(Paths::exists(home_ + "/Library/Caches/ZENT/alice/chahe.data"));

    ok({"mkdir", "docs/sub"});
    struct Case {
        std::vector<std::string> options;
        Names names;
    };
    // a.txt before README before report.doc shows that names compare without regard to case; byte
    // order would put README first. The folder sub leads in both size orders and in type order.
    const Case cases[] = {
        {{"--sort", "name"}, {"a.txt", "README", "report.doc", "sub"}},
        {{"--sort", "name", "--desc"}, {"sub", "report.doc", "README", "a.txt"}},
        {{"--sort", "size"}, {"sub", "README", "a.txt", "report.doc"}},
        {{"--sort", "size", "--desc"}, {"sub", "report.doc", "a.txt", "README"}},
        {{"--sort", "type"}, {"sub", "report.doc", "README", "a.txt"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"ls", "/Netdisk/docs", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The command runs a second time only when the check fails, to describe it.
        EXPECT_EQ(namesOf(ok(args)), c.names) << describe(args, kelvo(args));
    }

    std::string plain = ok({"ls", "docs", "--sort", "name"});
    EXPECT_EQ(plain, "a.txt\nREADME\nreport.doc\nsub\n");
    std::string longForm = ok({"ls", "docs", "--sort", "size", "--long"});
    // With --sort size the folder comes first, so the long form starts with its d marker. Files
    // are marked -, and report.doc's size 300 appears as a column.
    EXPECT_EQ(longForm.rfind("d ", 0), 0u) << longForm;
    EXPECT_NE(longForm.find("sub/\n"), std::string::npos) << longForm;
    EXPECT_NE(longForm.find("- "), std::string::npos) << longForm;
    EXPECT_NE(longForm.find("300  "), std::string::npos) << longForm;

    Json stat = Json::parse(ok({"stat", "/Netdisk/docs/report.doc", "--json"}), nullptr, false);
    EXPECT_EQ(stat.value("name", ""), "report.doc") << stat.dump();
    EXPECT_EQ(stat.value("type", ""), "File");
    EXPECT_EQ(stat.value("parent", ""), "/Netdisk/docs/");
    EXPECT_EQ(FileInfo::sizeValue(stat["size"]), 300);
}

TEST_F(CliTest, ChangingFiles) {
    logIn();
    // The new name keeps the old extension: notes becomes notes.doc.
    EXPECT_EQ(ok({"rename", "/Netdisk/docs/report.doc", "notes"}),
              "已重命名为 /Netdisk/docs/notes.doc\n");
    EXPECT_EQ(ok({"mkdir", "/Netdisk/docs/新建"}), "已新建 /Netdisk/docs/新建\n");

    // Answering n refuses the removal, which counts as a failure; the listing below shows a.txt
    // still there.
    Outcome kept = kelvo({"rm", "/Netdisk/docs/a.txt"}, "n\n");
    EXPECT_NE(kept.code, 0) << kept.err;
    Names names = namesOf(ok({"ls", "docs", "--json", "--sort", "name"}));
    EXPECT_EQ(names, (Names{"a.txt", "notes.doc", "README", "新建"}));

    EXPECT_EQ(ok({"rm", "/Netdisk/docs/a.txt"}, "y\n"), "已删除 /Netdisk/docs/a.txt\n");
    // -y removes without asking, here the empty folder made above.
    EXPECT_EQ(ok({"rm", "-y", "/Netdisk/docs/新建"}), "已删除 /Netdisk/docs/新建\n");
    names = namesOf(ok({"ls", "docs", "--json", "--sort", "name"}));
    EXPECT_EQ(names, (Names{"notes.doc", "README"}));

    EXPECT_EQ(Json::parse(ok({"recent", "--json"}), nullptr, false), Json::array());
}

TEST_F(CliTest, ErrorsGoToStandardErrorWithAFailingExitCode) {
    logIn();
    struct Case {
        std::vector<std::string> args;
        const char* faults;
        const char* message;
    };
    // Each case clears the last fault spec and sets its own; {} sets none, so that failure comes
    // from the request itself. Standard output must stay empty, with every message going to
    // standard error.
    const Case cases[] = {
        {{"ls", "/Netdisk/nothing"}, "{}", "文件夹不存在: /Netdisk/nothing"},
        {{"stat", "docs/none.txt"}, "{}", "文件不存在: /Netdisk/docs/none.txt"},
        {{"rm", "-y", "docs/none.txt"}, "{}", "文件不存在: /Netdisk/docs/none.txt"},
        {{"rename", "docs/a.txt", "x/y"}, "{}", "名称不合法."},
        {{"mkdir", "docs/.."}, "{}", "名称不合法."},
        {{"mkdir", "docs"}, "{}", "目标文件夹下面包含同名文件"},
        {{"ls", "--sort", "color"}, "{}", "color"},
        {{"ls"}, R"({"failCall":"mox.vfs.lsdir"})", "网络连接异常,请检查您的网络连接是否正常"},
        {{"whoami"},
         R"({"notJsonCall":"mox.user.getInfo"})",
         "网络连接异常,请检查您的网络连接是否正常"},
    };
    for (const auto& c : cases) {
        service_->server().resetFaults();
        ASSERT_TRUE(service_->server().setFaults(c.faults));
        Outcome run = kelvo(c.args);
        EXPECT_NE(run.code, 0) << describe(c.args, run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << describe(c.args, run);
        EXPECT_TRUE(run.out.empty()) << describe(c.args, run);
    }
    // Faults are cleared before the listing, so none from the loop is still in force.
    service_->server().resetFaults();
    // nothing was lost on the way
    Names names = namesOf(ok({"ls", "docs", "--json", "--sort", "name"}));
    EXPECT_EQ(names, (Names{"a.txt", "README", "report.doc"}));

    // With the server gone, a plain connection failure must give the same network message as the
    // injected faults.
    service_->server().stop();
    Outcome down = kelvo({"ls", "docs"});
    EXPECT_NE(down.code, 0);
    EXPECT_NE(down.err.find("网络连接异常,请检查您的网络连接是否正常"), std::string::npos)
        << down.err;
}

}  // namespace
}  // namespace kelvo
