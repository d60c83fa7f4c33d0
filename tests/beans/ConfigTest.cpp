/*
 * Tests the process-wide Config settings object inside a temporary home folder. First use writes
 * defaults to a plist store under the base folder, later updates persist, and the password is kept
 * apart in its own file. Each test starts and ends with Config::resetForTesting, so the next
 * Config::config() call loads from disk as a fresh process would. The store's "count" entry and
 * numbered entries each hold a JSON text of the settings, and the tests read the file directly
 * with PlistFile::read to check what was written.
 */
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/PasswordStore.h"
#include "app/Paths.h"
#include "beans/BeanTestSupport.h"
#include "beans/Config.h"
#include "beans/PlistFile.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::writeFile;

// Fixture that gives each test its own TempHome and clears the cached Config on both sides, so no
// test sees settings left by another.
class ConfigLoading : public ::testing::Test {
  protected:
    void SetUp() override { Config::resetForTesting(); }
    void TearDown() override { Config::resetForTesting(); }

    std::string storePath() const { return Paths::baseFolder() + "/data/Config.plist"; }

    // As a member it is built before SetUp resets Config and destroyed after TearDown, so the
    // whole test runs inside this home.
    test::TempHome home_;
};

TEST_F(ConfigLoading, FirstConfigOnANewDeviceTakesAndStoresTheDefaults) {
    // The store must not exist yet, so config() takes the first-use path that creates and saves
    // the defaults.
    ASSERT_FALSE(Paths::exists(storePath()));
    auto config = Config::config();
    EXPECT_EQ(config->id, 1);
    EXPECT_EQ(config->isAutoLogin, 1);
    EXPECT_EQ(config->onlyWifi, 1);
    EXPECT_EQ(config->showLeftWindow, 0);
    EXPECT_EQ(config->showFileList, 0);
    EXPECT_EQ(config->showFileSort, 0);
    for (const auto* text : {&config->userName, &config->passWord, &config->secret, &config->client,
                             &config->session}) {
        EXPECT_EQ(*text, "");
    }
    auto store = PlistFile::read(storePath());
    ASSERT_TRUE(store.has_value());
    // The store holds exactly two entries, "count" as "1" and the record under key "1". Every
    // value in the record, numbers included, is kept as text.
    EXPECT_EQ((*store)["count"], "1");
    EXPECT_EQ(store->size(), 2u);
    EXPECT_EQ((*store)["1"],
              "{\"id\":\"1\",\"isAutoLogin\":\"1\",\"userName\":\"\",\"passWord\":\"\","
              "\"secret\":\"\",\"client\":\"\",\"session\":\"\",\"showLeftWindow\":\"0\","
              "\"showFileList\":\"0\",\"showFileSort\":\"0\",\"onlyWifi\":\"1\",\"id\":\"1\"}");
}

TEST_F(ConfigLoading, ThePasswordLivesInAFileOfItsOwn) {
    auto config = Config::config();
    config->userName = "alice";
    config->passWord = "alice-pass";
    ASSERT_TRUE(config->update());
    auto store = PlistFile::read(storePath());
    ASSERT_TRUE(store.has_value());
    // The plist record keeps passWord empty. The real password is only in PasswordStore's file,
    // whose permission bits must be owner read and write, 0600.
    EXPECT_NE((*store)["1"].get<std::string>().find("\"passWord\":\"\""), std::string::npos);
    EXPECT_EQ(readFile(PasswordStore::path()), "alice-pass");
    struct stat info {};
    ASSERT_EQ(::stat(PasswordStore::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Dropping the cached instance makes the next config() load from disk, which must pull the
    // password back from its own file.
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "alice-pass");
    // remembering nothing takes the file away
    Config::config()->passWord = "";
    ASSERT_TRUE(Config::config()->update());
    EXPECT_FALSE(Paths::exists(PasswordStore::path()));
}

// An older store holds the password inside the record. Loading must move it to PasswordStore's
// file and rewrite the store so the text appears nowhere in it.
TEST_F(ConfigLoading, APasswordInAnOlderStoreMovesToItsFile) {
    Paths::ensureFolder(Paths::baseFolder() + "/data");
    ASSERT_TRUE(PlistFile::write(
        storePath(),
        Json{{"count", "1"},
             {"1", R"({"id":"1","isAutoLogin":"1","userName":"bob","passWord":"old-secret",)"
                   R"("secret":"","client":"","session":"","showLeftWindow":"0",)"
                   R"("showFileList":"0","showFileSort":"0","onlyWifi":"1","id":"1"})"}}));
    EXPECT_EQ(Config::config()->passWord, "old-secret");
    EXPECT_EQ(readFile(PasswordStore::path()), "old-secret");
    EXPECT_EQ(readFile(storePath()).find("old-secret"), std::string::npos);
    // Reloading shows the move was saved: the password now comes from its own file.
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "old-secret");
}

TEST_F(ConfigLoading, ConfigIsOneInstance) {
    auto first = Config::config();
    EXPECT_EQ(Config::config(), first);
}

// Four threads race on the first config() call, and all of them must get the same shared_ptr, so
// lazy creation may run only once.
TEST_F(ConfigLoading, FirstUseFromTwoThreadsMakesOneInstance) {
    std::vector<std::shared_ptr<Config>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = Config::config(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& config : seen) {
        EXPECT_EQ(config, seen[0]);
    }
}

TEST_F(ConfigLoading, UpdatedSettingsAreLoadedByTheNextProcess) {
    auto config = Config::config();
    // Non-ASCII letters, quotes, a backslash and a slash check that the stored JSON text escapes
    // these values and restores them exactly.
    config->userName = "张三@example.com";
    config->passWord = "p\"a\\ss/word";
    config->client = "client-1";
    config->secret = "s";
    config->session = "sid";
    config->isAutoLogin = 0;
    config->showFileList = 1;
    config->showFileSort = 3;
    config->onlyWifi = 0;
    ASSERT_TRUE(config->update());

    Config::resetForTesting();
    auto loaded = Config::config();
    // A different pointer proves the values were read from disk and not from the cached object.
    ASSERT_NE(loaded, config);
    EXPECT_EQ(loaded->id, 1);
    EXPECT_EQ(loaded->userName, "张三@example.com");
    EXPECT_EQ(loaded->passWord, "p\"a\\ss/word");
    EXPECT_EQ(loaded->client, "client-1");
    EXPECT_EQ(loaded->secret, "s");
    EXPECT_EQ(loaded->session, "sid");
    EXPECT_EQ(loaded->isAutoLogin, 0);
    EXPECT_EQ(loaded->showFileList, 1);
    EXPECT_EQ(loaded->showFileSort, 3);
    EXPECT_EQ(loaded->onlyWifi, 0);
}

TEST_F(ConfigLoading, SettingsLiveInTheBaseFolderWhateverTheAccount) {
    // Even after an account path is set, dataBasePath and the store stay under the base folder,
    // and nothing is written to the account's document folder.
    IZENTCommon::userPath(std::string("alice"));
    auto config = Config::config();
    EXPECT_EQ(config->dataBasePath, Paths::baseFolder() + "/data");
    EXPECT_TRUE(Paths::exists(storePath()));
    EXPECT_FALSE(Paths::exists(IZENTCommon::documentFolder() + "/data/Config.plist"));
}

TEST_F(ConfigLoading, UnreadableSettingsFileGivesStoredDefaults) {
    Paths::ensureFolder(Paths::baseFolder() + "/data");
    // A truncated plist counts as absent. Defaults are taken and a well-formed store with record
    // "1" is written over it.
    writeFile(storePath(), "<plist><dict><key>1</key>");
    auto config = Config::config();
    EXPECT_EQ(config->isAutoLogin, 1);
    EXPECT_EQ(config->onlyWifi, 1);
    auto store = PlistFile::read(storePath());
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(store->contains("1"));
}

TEST_F(ConfigLoading, UnwritableStoreKeepsTheSettingsInMemory) {
    Paths::ensureFolder(Paths::baseFolder());
    // A plain file named data blocks the data folder, so saving must fail. config() still returns
    // defaults, logs at least one line and keeps returning the same instance.
    writeFile(Paths::baseFolder() + "/data", "not a folder");
    test::LogCapture log;
    auto config = Config::config();
    EXPECT_EQ(config->isAutoLogin, 1);
    EXPECT_EQ(config->onlyWifi, 1);
    EXPECT_EQ(config->id, 1);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(Config::config(), config);
}

}  // namespace
}  // namespace kelvo
