#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/AtomicFile.h"
#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(DocumentFolder, IsTheBaseFolderUntilAnAccountIsStored) {
    test::TempHome home;
    EXPECT_EQ(IZENTCommon::documentFolder(), home.path() + "/Library/Caches/ZENT");
    EXPECT_EQ(IZENTCommon::userPath("alice"), "alice");
    EXPECT_EQ(IZENTCommon::documentFolder(), home.path() + "/Library/Caches/ZENT/alice");
    EXPECT_EQ(IZENTCommon::userPath(std::nullopt), "alice");
    EXPECT_EQ(IZENTCommon::documentFolder(), home.path() + "/Library/Caches/ZENT/alice");
    EXPECT_FALSE(Paths::exists(IZENTCommon::documentFolder()));
}

TEST(DocumentFolder, AnAccountNameNeverLeavesTheBaseFolder) {
    test::TempHome home;
    const std::string base = home.path() + "/Library/Caches/ZENT";
    const std::pair<const char*, const char*> cases[] = {
        {"..", "_.."},
        {".", "_."},
        {"", "_"},
        {"../../etc", ".._.._etc"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"me@example.com", "me@example.com"},
    };
    for (const auto& [account, folder] : cases) {
        IZENTCommon::userPath(std::string(account));
        EXPECT_EQ(IZENTCommon::documentFolder(), base + "/" + folder) << account;
    }
    IZENTCommon::userPath(std::string("a\0b", 3));
    EXPECT_EQ(IZENTCommon::documentFolder(), base + "/a_b");
}

TEST(Paths, HomeFollowsTheEnvironment) {
    test::TempHome home;
    EXPECT_EQ(Paths::home(), home.path());
    std::string saved = home.path();
    ::unsetenv("KELVO_HOME");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(Paths::home(), "/tmp/xdg-data/kelvo-tablet");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Paths::home(), std::string(std::getenv("HOME")) + "/.local/share/kelvo-tablet");
    ::setenv("KELVO_HOME", saved.c_str(), 1);
}

TEST(Paths, SafeNamesAreSingleEntries) {
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "a\\b", "../x"}) {
        EXPECT_FALSE(Paths::isSafeName(bad)) << bad;
        EXPECT_FALSE(Paths::join("/f", bad).has_value()) << bad;
    }
    EXPECT_FALSE(Paths::isSafeName(std::string("a\0b", 3)));
    for (const char* good : {"a", "a..b", "...", "照片.jpg", ".hidden", "a b&c"}) {
        EXPECT_TRUE(Paths::isSafeName(good)) << good;
    }
    EXPECT_EQ(Paths::join("/f", "x.txt"), "/f/x.txt");
}

TEST(Paths, FoldersAreMadePrivate) {
    test::TempHome home;
    std::string folder = home.path() + "/a/b/c";
    ASSERT_TRUE(Paths::ensureFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(Paths::ensureFolder(folder));
    test::writeFile(home.path() + "/file", "x");
    std::string error;
    EXPECT_FALSE(Paths::ensureFolder(home.path() + "/file/sub", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Paths, Components) {
    EXPECT_EQ(Paths::lastComponent("/Netdisk/Docs/a.doc"), "a.doc");
    EXPECT_EQ(Paths::deletingLastComponent("/Netdisk/Docs/a.doc"), "/Netdisk/Docs");
    EXPECT_EQ(Paths::lastComponent("/Netdisk/Docs/"), "Docs");
    EXPECT_EQ(Paths::deletingLastComponent("/Netdisk"), "/");
    EXPECT_EQ(Paths::deletingLastComponent("Syncbox"), "");
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheOldFile) {
    test::TempHome home;
    std::string path = home.path() + "/store";
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    ASSERT_TRUE(AtomicFile::write(path, "new content"));
    std::string content;
    ASSERT_TRUE(AtomicFile::read(path, content));
    EXPECT_EQ(content, "new content");
    // a folder where the file should go: the write fails and nothing is left behind
    std::string blocked = home.path() + "/blocked";
    fs::create_directory(blocked);
    EXPECT_FALSE(AtomicFile::write(blocked, "x"));
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_FALSE(AtomicFile::write(home.path() + "/missing/file", "x"));
    for (const auto& entry : fs::directory_iterator(home.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
    }
}

TEST(ConfigFile, KeysOverrideDefaultsAndCommentsAreIgnored) {
    ConfigFile config = ConfigFile::parse(
        "; a comment\n[app]\nappSecret = s3cret   ; trailing comment\nDI=pad\n"
        "[endpoints]\nrest = http://127.0.0.1:9999\n# another\n[device]\nmodel = Test Pad\n");
    EXPECT_EQ(config.appSecret(), "s3cret");
    EXPECT_EQ(config.di(), "pad");
    EXPECT_EQ(config.moxApp(), "1001");
    EXPECT_EQ(config.rest(), "http://127.0.0.1:9999/");
    EXPECT_EQ(config.auth(), "http://127.0.0.1:8580/");
    EXPECT_EQ(config.ipEcho(), "");
    EXPECT_EQ(config.model(), "Test Pad");
}

TEST(ConfigFile, LookupOrder) {
    test::TempHome home;
    std::string explicitFile = home.path() + "/explicit.conf";
    std::string envFile = home.path() + "/env.conf";
    test::writeFile(explicitFile, "[app]\nDI = explicit\n");
    test::writeFile(envFile, "[app]\nDI = env\n");
    ::setenv("KELVO_CONFIG", envFile.c_str(), 1);
    ASSERT_TRUE(ConfigFile::load(explicitFile));
    EXPECT_EQ(ConfigFile::current().di(), "explicit");
    ASSERT_TRUE(ConfigFile::load(std::nullopt));
    EXPECT_EQ(ConfigFile::current().di(), "env");
    std::string error;
    EXPECT_FALSE(ConfigFile::load(home.path() + "/absent.conf", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ConfigFile::current().di(), "kelvo-tablet");
    ::setenv("KELVO_CONFIG", "", 1);
    ASSERT_TRUE(ConfigFile::load(std::nullopt));
    EXPECT_EQ(ConfigFile::current().sourcePath(), "");
}

TEST(SessionStore, IsSafeToReadWhileTheMainThreadWrites) {
    SessionStore store;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            std::string secret = store.value("secret");
            EXPECT_TRUE(secret.empty() || secret.rfind("secret-", 0) == 0);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        store.set("secret", "secret-" + std::to_string(i));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(store.value("secret"), "secret-19999");
    EXPECT_FALSE(store.get("absent").has_value());
}

}  // namespace
}  // namespace kelvo
