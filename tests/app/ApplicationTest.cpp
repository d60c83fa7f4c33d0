/*
 * Tests the local storage layer: the per-account document folder, path helpers, atomic writes, the
 * configuration file and the session store. TempHome gives a test its own home, and the expected
 * paths are built under it. The folder tests check that an account name is used as its folder only
 * when it is a safe, unreserved single entry. Any other name becomes an escaped name starting with
 * "~", and distinct accounts never share a folder.
 */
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

// userPath stores a given name and returns it, and with nullopt it returns the stored one; the
// folder path is only computed, so nothing exists on disk yet.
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
    // Safe, unreserved names are kept, even with "@", "%" or non-ASCII characters. Others get a
    // leading "~", with "/", "\" and control bytes escaped and "%" written as "%25". A 300-byte
    // name becomes "~%%" followed by its md5.
    const std::pair<std::string, std::string> cases[] = {
        {"..", "~.."},
        {".", "~."},
        {"", "~"},
        {"../../etc", "~..%2F..%2Fetc"},
        {"a/b", "~a%2Fb"},
        {"a\\b", "~a%5Cb"},
        {std::string("a\0b", 3), "~a%00b"},
        {"tab\there", "~tab%09here"},
        {"me@example.com", "me@example.com"},
        {"a_b", "a_b"},
        {"100%", "100%"},
        {"张三", "张三"},
        // the base folder's own entries and the traces of files kept there
        {"data", "~data"},
        {"chahe.data", "~chahe.data"},
        {"history", "~history"},
        {"x.download", "~x.download"},
        {"265x200a", "~265x200a"},
        {"chahe.data.tmp-AbC123", "~chahe.data.tmp-AbC123"},
        // an ordinary name that looks escaped is escaped itself
        {"~data", "~~data"},
        {"~a%2Fb", "~~a%252Fb"},
        {std::string(300, 'x'), "~%%" + IZENTCommon::md5(std::string(300, 'x'))},
    };
    // userPath is called only to store the account; the folder is read back through
    // documentFolder.
    for (const auto& [account, folder] : cases) {
        IZENTCommon::userPath(account);
        EXPECT_EQ(IZENTCommon::documentFolder(), base + "/" + folder) << account;
    }
}

TEST(DocumentFolder, NoTwoAccountsShareAFolder) {
    // The names pair forms that could collide after escaping: a raw name against its escaped
    // spelling, names with and without leading "~", reserved names, and long names of 299 and 300
    // bytes.
    const std::string names[] = {"a/b",
                                 "a_b",
                                 "a%2Fb",
                                 "~a%2Fb",
                                 "~a/b",
                                 "data",
                                 "~data",
                                 "~~data",
                                 "",
                                 "~",
                                 ".",
                                 "..",
                                 "~.",
                                 "a\\b",
                                 "a%5Cb",
                                 "%",
                                 "~%",
                                 "~%25",
                                 "~%%",
                                 "x.download",
                                 "~x.download",
                                 std::string(300, 'y'),
                                 std::string(299, 'y')};
    std::set<std::string> folders;
    for (const std::string& name : names) {
        std::string folder = Paths::accountFolder(name);
        EXPECT_TRUE(Paths::isSafeName(folder)) << name;
        // an escaped folder begins with "~", which none of the base folder's own entries does
        EXPECT_TRUE(folder == name ? !Paths::isReservedName(name) : folder.front() == '~') << name;
        // A folder name stays within 255 bytes, the common limit of a single directory entry.
        EXPECT_LE(folder.size(), 255u) << name;
        // insert returns false when an earlier name already produced this folder.
        EXPECT_TRUE(folders.insert(folder).second) << name << " shares " << folder;
    }
}

// Reserved names are the document folder's store files and the suffixed traces of downloads, file
// info, thumbnails, sized images and temporary writes. The ordinary names differ from these by
// case, by where the suffix sits, or by the length or content after "tmp-".
TEST(Paths, ReservedNamesAreTheDocumentFoldersOwn) {
    for (const char* own : {"data", "chahe.data", "backIphoto.data", "backFileList.data",
                            "isShow.data", "history", "iphoto", ".DS_Store", "converted", "display",
                            "a.txt.download", "a.txt.fileinfo", "a.png.thumbnail", "265x200a.png",
                            "48x48a.png", "chahe.data.tmp-Ab12Cd", "265x200a.png.tmp-000000"}) {
        EXPECT_TRUE(Paths::isReservedName(own)) << own;
    }
    for (const char* ordinary :
         {"report.doc", "data.txt", "mydata", "history.txt", "a.download.txt", "x265x200.png",
          "1024x768.jpg", "display.png", "a.tmp-12345", "a.tmp-1234567", "a.tmp-12 456", "Data",
          "照片.jpg"}) {
        EXPECT_FALSE(Paths::isReservedName(ordinary)) << ordinary;
    }
}

// KELVO_HOME wins; without it the home is XDG_DATA_HOME/kelvo-tablet, and without both it is
// HOME/.local/share/kelvo-tablet. KELVO_HOME is restored at the end, so the rest of the process
// still sees the temporary home.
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
    // A name is safe only when it is one non-empty entry: not "." or "..", with no separator of
    // either kind and no NUL. join refuses the same names.
    for (const char* bad : {"", ".", "..", "a/b", "/abs", "a\\b", "../x"}) {
        EXPECT_FALSE(Paths::isSafeName(bad)) << bad;
        EXPECT_FALSE(Paths::join("/f", bad).has_value()) << bad;
    }
    EXPECT_FALSE(Paths::isSafeName(std::string("a\0b", 3)));
    // Dots inside the name, a leading dot, runs of dots, spaces and other marks are allowed.
    for (const char* good : {"a", "a..b", "...", "照片.jpg", ".hidden", "a b&c"}) {
        EXPECT_TRUE(Paths::isSafeName(good)) << good;
    }
    EXPECT_EQ(Paths::join("/f", "x.txt"), "/f/x.txt");
}

TEST(Paths, FoldersAreMadePrivate) {
    test::TempHome home;
    std::string folder = home.path() + "/a/b/c";
    // ensureFolder makes the missing parents, gives the last folder mode 0700, and succeeds again
    // when the folder already exists.
    ASSERT_TRUE(Paths::ensureFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(Paths::ensureFolder(folder));
    test::writeFile(home.path() + "/file", "x");
    std::string error;
    // A path below a regular file cannot be made, and the error text is filled.
    EXPECT_FALSE(Paths::ensureFolder(home.path() + "/file/sub", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Paths, Components) {
    // lastComponent ignores a trailing slash; removing the last component of a top-level path
    // leaves "/", and of a bare name leaves "".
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
    // Lines starting with ";" or "#" are comments, and ";" also ends a value; spaces around "="
    // are trimmed and the rest endpoint gains a trailing slash. Keys not given keep their
    // defaults, such as moxApp "1001".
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
    // An explicit file wins over KELVO_CONFIG; with nullopt the file named by the variable is
    // read.
    ASSERT_TRUE(ConfigFile::load(explicitFile));
    EXPECT_EQ(ConfigFile::current().di(), "explicit");
    ASSERT_TRUE(ConfigFile::load(std::nullopt));
    EXPECT_EQ(ConfigFile::current().di(), "env");
    std::string error;
    // A failed load reports an error and leaves the defaults current, not the previous file's
    // values.
    EXPECT_FALSE(ConfigFile::load(home.path() + "/absent.conf", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ConfigFile::current().di(), "kelvo-tablet");
    ::setenv("KELVO_CONFIG", "", 1);
    ASSERT_TRUE(ConfigFile::load(std::nullopt));
    EXPECT_EQ(ConfigFile::current().sourcePath(), "");
}

TEST(SessionStore, IsSafeToReadWhileTheMainThreadWrites) {
    // A reader thread must only ever see nothing or a complete value the main thread wrote; the
    // final value is the last one written, and get reports an absent key as nullopt.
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
