/*
 * Tests that the remembered login password lives in the desktop keyring through SecretService,
 * keyed by Paths::baseFolder(), and not in PasswordStore's file or in Config.plist. Each test runs
 * against a private keyring daemon and a temporary home, and it is skipped when no keyring can be
 * started. A password left in an earlier layout is moved into the keyring on the first Config load
 * and removed from disk. Config::resetForTesting is called between steps so that the next
 * Config::config() loads from storage again.
 */
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "app/Log.h"
#include "app/PasswordStore.h"
#include "app/Paths.h"
#include "app/SecretService.h"
#include "beans/Config.h"
#include "beans/PlistFile.h"
#include "support/PrivateKeyring.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::writeFile;

// The remembered password on a desktop whose keyring answers: a real keyring daemon on a
// bus of the test's own.
class PasswordInTheKeyring : public ::testing::Test {
  protected:
    // enter and resetForTesting run before any test body touches Config, so no Config loaded
    // before the private keyring was entered is reused.
    void SetUp() override {
        keyring_ = test::PrivateKeyring::shared();
        if (keyring_ == nullptr) {
            GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon here";
        }
        keyring_->enter();
        Config::resetForTesting();
    }
    void TearDown() override {
        Config::resetForTesting();
        test::PrivateKeyring::leave();
    }

    // Looks up the entry for the current base folder. Only a Failed answer is an error; after the
    // password is forgotten, the lookup is expected to give empty text.
    static std::string kept() {
        std::string password;
        EXPECT_NE(SecretService::lookup(Paths::baseFolder(), password, nullptr),
                  SecretService::Answer::Failed);
        return password;
    }
    static std::string storePath() { return Paths::baseFolder() + "/data/Config.plist"; }

    test::PrivateKeyring* keyring_ = nullptr;
    // Constructed before SetUp and destroyed after TearDown, so each test, and its keyring key,
    // uses one fresh base folder.
    test::TempHome home_;
};

TEST_F(PasswordInTheKeyring, ThePasswordIsKeptThereAndOnNoDisk) {
    auto config = Config::config();
    config->userName = "alice";
    config->passWord = "alice-pass";
    ASSERT_TRUE(config->update());
    EXPECT_EQ(kept(), "alice-pass");
    EXPECT_FALSE(Paths::exists(PasswordStore::path()));
    EXPECT_EQ(readFile(storePath()).find("alice-pass"), std::string::npos);

    // Dropping the loaded Config makes the next config() read the password back from the keyring.
    Config::resetForTesting();
    EXPECT_EQ(Config::config()->passWord, "alice-pass");
    // remembering nothing forgets it there too
    Config::config()->passWord = "";
    ASSERT_TRUE(Config::config()->update());
    EXPECT_EQ(kept(), "");
}

// The settings an earlier version left: "passWord" holds `inRecord`.
void leaveSettings(const std::string& inRecord) {
    // Writes the store in the record layout the bean tests use: a count plus record "1", whose
    // text is a JSON object with id at both ends.
    Paths::ensureFolder(Paths::baseFolder() + "/data");
    PlistFile::write(
        Paths::baseFolder() + "/data/Config.plist",
        Json{{"count", "1"},
             {"1", R"({"id":"1","isAutoLogin":"1","userName":"bob","passWord":")" + inRecord +
                       R"(","secret":"","client":"","session":"","showLeftWindow":"0",)"
                       R"("showFileList":"0","showFileSort":"0","onlyWifi":"1","id":"1"})"}});
}

TEST_F(PasswordInTheKeyring, APasswordFromBeforeMovesIntoIt) {
    struct Case {
        const char* where;
        void (*leave)(const std::string& password);
    };
    const Case cases[] = {
        {"its file, kept while no keyring answered",
         [](const std::string& password) {
             // The passWord field is empty, so the only copy of the password is the one in
             // PasswordStore's file.
             leaveSettings("");
             writeFile(PasswordStore::path(), password);
         }},
        {"an older Config.plist", [](const std::string& password) { leaveSettings(password); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh home for each case keeps the keyring entry and files migrated in the first case
        // from satisfying the second.
        test::TempHome home;
        Config::resetForTesting();
        c.leave("old-secret");
        EXPECT_EQ(Config::config()->passWord, "old-secret");
        EXPECT_EQ(kept(), "old-secret");
        // After migration, neither the old file nor the rewritten Config.plist holds the password.
        EXPECT_FALSE(Paths::exists(PasswordStore::path()));
        EXPECT_EQ(readFile(storePath()).find("old-secret"), std::string::npos);
        Config::resetForTesting();
        EXPECT_EQ(Config::config()->passWord, "old-secret");
    }
}

TEST_F(PasswordInTheKeyring, EachHomeKeepsItsOwn) {
    // PasswordStore is keyed by the home: a nested TempHome sees no entry, its write does not
    // reach the outer home, and the outer value is there again once the inner home is gone.
    ASSERT_TRUE(PasswordStore::write("first-home"));
    {
        test::TempHome second;
        EXPECT_EQ(PasswordStore::read(), "");
        ASSERT_TRUE(PasswordStore::write("second-home"));
        EXPECT_EQ(PasswordStore::read(), "second-home");
    }
    EXPECT_EQ(PasswordStore::read(), "first-home");
}

}  // namespace
}  // namespace kelvo
