/*
 * Checks where a password remembered at login ends up, and that this process can read it back
 * through Config. kelvo runs as a child on a private session bus, passed in through environment_.
 * passwordAsTheTabletReadsIt() then points KELVO_HOME at kelvo's home and resets Config, so the
 * next config() call reads that home. SetUp saves KELVO_HOME, and TearDown restores it, resets
 * Config again and calls PrivateKeyring::leave(), so no test carries its home or keyring into the
 * next.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "app/PasswordStore.h"
#include "beans/Config.h"
#include "support/PrivateBus.h"
#include "support/PrivateKeyring.h"

namespace kelvo {
namespace {

using test::CliFixture;
using test::readFile;

// The remembered password as kelvo keeps it, read back as the tablet reads it: the same
// entry of the desktop's secret store, or the same file when none answers.
class SharedPassword : public CliFixture {
  protected:
    void SetUp() override {
        previousHome_ = std::getenv("KELVO_HOME");
        Config::resetForTesting();
    }
    void TearDown() override {
        ::setenv("KELVO_HOME", previousHome_.c_str(), 1);
        Config::resetForTesting();
        test::PrivateKeyring::leave();
    }
    // Reads the settings of kelvo's home in this process, as the tablet would.
    std::string passwordAsTheTabletReadsIt() const {
        ::setenv("KELVO_HOME", home_.c_str(), 1);
        Config::resetForTesting();
        // An unset password reads as empty text, which fails the comparison instead of crashing.
        return Config::config()->passWord.value_or("");
    }
    std::string passwordFile() const { return home_ + "/Library/Caches/ZENT/data/passWord.secret"; }

    std::string previousHome_;
};

TEST_F(SharedPassword, KelvoKeepsItInTheKeyringWhereTheTabletFindsIt) {
    auto* keyring = test::PrivateKeyring::shared();
    if (keyring == nullptr) {
        GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon here";
    }
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + keyring->address());
    startService({});
    logIn();
    // With a keyring on the bus, nothing is written to the password file.
    EXPECT_FALSE(Paths::exists(passwordFile()));
    keyring->enter();
    EXPECT_EQ(passwordAsTheTabletReadsIt(), "alice-pass");
}

TEST_F(SharedPassword, ABusWithoutAKeyringLeavesItInItsFile) {
    test::PrivateBus bus;
    if (!bus.running()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    startService({});
    const auto run = kelvo(
        {"-v", "login", "alice", "--password-file", folder_.path() + "/password", "--remember"});
    ASSERT_EQ(run.code, 0) << run.err;
    // -v lets kelvo report on standard error that the keyring did not answer, without the password
    // appearing in that text.
    EXPECT_NE(run.err.find("系统密钥环未应答"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("alice-pass"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(passwordFile()), "alice-pass");
    struct stat info {};
    ASSERT_EQ(::stat(passwordFile().c_str(), &info), 0);
    // Only the owner may read or write the fallback file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(passwordAsTheTabletReadsIt(), "alice-pass");
}

}  // namespace
}  // namespace kelvo
