#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo::test {

using Names = std::vector<std::string>;

// What one run of the kelvo program gave.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// The command line and everything it gave, for failure messages.
std::string describe(const std::vector<std::string>& args, const Outcome& run);
// The "name" of each record of a JSON list, in order.
Names namesOf(const std::string& jsonText);

// The kelvo program as a user runs it, with its own home and configuration, against a
// kelvo-server that has the account alice (password alice-pass).
class CliFixture : public ::testing::Test {
  protected:
    // Starts the server with `serverArgs` besides the account, and writes kelvo's
    // configuration: the server's addresses, then `moreConfig` (further INI sections).
    // Skips the test when the server cannot run.
    void startService(std::vector<std::string> serverArgs, const std::string& moreConfig = "");

    // Runs kelvo with `args`, feeding `input` to its standard input. The process runs without
    // the superuser's licence to read any file, as a user's would, so that a file without
    // read permission is unreadable to it even when the tests run as root.
    Outcome kelvo(const std::vector<std::string>& args, const std::string& input = "") const;
    // The same in two halves, for a test that acts while the command runs: start() returns
    // the running process at once, finish() waits for its end. One run at a time.
    pid_t start(const std::vector<std::string>& args, const std::string& input = "") const;
    Outcome finish(pid_t pid) const;
    // kelvo login alice --remember, which every later command relies on.
    void logIn();
    // Runs a command that must succeed and returns its standard output.
    std::string ok(const std::vector<std::string>& args, const std::string& input = "") const;

    // Takes every permission from the file; true when kelvo then cannot open it for reading.
    static bool makeUnreadable(const std::string& path);
    // alice's document folder in kelvo's home.
    std::string documents() const { return home_ + "/Library/Caches/ZENT/alice"; }

    // "NAME=VALUE" settings of kelvo's environment besides its home and configuration.
    std::vector<std::string> environment_;
    TempFolder folder_;
    std::unique_ptr<SignedInServer> service_;
    std::string home_;
    std::string config_;
};

}  // namespace kelvo::test
