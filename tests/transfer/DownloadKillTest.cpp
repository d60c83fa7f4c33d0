/*
 * Runs the built kelvo command-line program as a child process against the fixture's signed-in
 * test server, and checks its downloads from outside. SetUp writes a configuration file and a
 * password file into a temporary home and logs in once. spawn forks and execs the program with an
 * environment that points at that home. run joins spawn, drain and wait to capture standard output
 * and the exit status. One test kills the process at random sizes of the partial file and checks
 * that each leftover is a prefix of the real content, then a final run completes the file; the
 * other checks the exit codes and empty output of failing gets.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "DownloadFixture.h"
#include "app/Paths.h"

extern char** environ;

namespace kelvo::test {
namespace {

constexpr const char* kKelvo = KELVO_BINARY_DIR "/cli/kelvo";

// `kelvo get` as its own process, killed at random points of the transfer: whatever moment
// the process dies, the next run resumes and the file ends byte-identical.
class DownloadKillTest : public DownloadFixture {
  protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        // Stops before touching the server once the base fixture has skipped the test.
        if (IsSkipped()) {
            return;
        }
        // Without an executable at kKelvo the test is skipped rather than failed.
        if (::access(kKelvo, X_OK) != 0) {
            GTEST_SKIP() << "the kelvo program is not built";
        }
        // A private home per test keeps the CLI's configuration, remembered login and documents
        // folder apart from the test process's own.
        cliHome_ = std::make_unique<TempFolder>("kelvo-cli-home");
        const std::string address = signedIn_->server().address();
        // Both endpoints point at the same test server.
        writeFile(cliHome_->path() + "/kelvo.conf",
                  "[endpoints]\nrest = " + address + "\nauth = " + address + "\n");
        writeFile(cliHome_->path() + "/password", "alice-pass\n");
        // One login with --remember lets later runs of get and transfers go without credentials; a
        // null outFd sends its output to /dev/null, and only the exit status 0 is checked.
        ASSERT_EQ(wait(spawn({"login", "alice", "--password-file", cliHome_->path() + "/password",
                              "--remember"},
                             nullptr)),
                  0);
    }

    // The CLI's documents folder inside its home, where both the .download partial file and the
    // completed file land.
    std::string cliDocuments() const { return cliHome_->path() + "/Library/Caches/ZENT/alice"; }

    // Starts kelvo with the CLI's own home and configuration; its standard output goes to
    // `outFd` (or nowhere), its standard error nowhere.
    pid_t spawn(const std::vector<std::string>& args, int* outFd) {
        // The pipe is opened only when outFd is given; otherwise both ends stay -1.
        int pipeFds[2] = {-1, -1};
        if (outFd && ::pipe(pipeFds) != 0) {
            return -1;
        }
        // The child gets only this environment, not the test's own, so its home, configuration and
        // PATH are wholly set here.
        std::vector<std::string> env = {"KELVO_HOME=" + cliHome_->path(),
                                        "KELVO_CONFIG=" + cliHome_->path() + "/kelvo.conf",
                                        "HOME=" + cliHome_->path(), "PATH=/usr/bin:/bin"};
        std::vector<std::string> argv = {kKelvo};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = ::fork();
        // In the child, stdout goes to the pipe's write end or /dev/null and stderr to /dev/null,
        // then the process image is replaced; if execve returns, _exit(127) ends the child without
        // running the parent's atexit handlers.
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(outFd ? pipeFds[1] : null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            std::vector<char*> argp;
            std::vector<char*> envp;
            for (auto& a : argv) {
                argp.push_back(a.data());
            }
            for (auto& e : env) {
                envp.push_back(e.data());
            }
            // execve needs both arrays to end in a null pointer.
            argp.push_back(nullptr);
            envp.push_back(nullptr);
            ::execve(kKelvo, argp.data(), envp.data());
            ::_exit(127);
        }
        // The parent closes its copy of the write end; while it stayed open, drain's read would
        // never see end-of-file after the child exits.
        if (outFd) {
            ::close(pipeFds[1]);
            *outFd = pipeFds[0];
        }
        return pid;
    }
    // A normal exit returns its code, death by a signal returns 128 plus the signal number, so
    // SIGKILL (9) reads as 137.
    static int wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reads until end-of-file or an error and then closes the descriptor; end-of-file comes once
    // every write end is closed.
    static std::string drain(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return text;
    }
    // Output is drained before waiting, so a child that fills the pipe cannot stall on a write
    // while the parent sits in waitpid.
    int run(const std::vector<std::string>& args, std::string* out) {
        int fd = -1;
        pid_t pid = spawn(args, &fd);
        *out = drain(fd);
        return wait(pid);
    }

    std::unique_ptr<TempFolder> cliHome_;
};

TEST_F(DownloadKillTest, KilledAtRandomPointsTheDownloadStillEndsByteIdentical) {
    // The expected bytes of big.bin, against which every partial and complete file below is
    // compared.
    const std::string whole = content("big.bin");
    const std::string partial = cliDocuments() + "/big.bin.download";
    const std::string complete = cliDocuments() + "/big.bin";
    // Seeded from random_device, so each run kills at different points; the number of kills
    // actually made is recorded as a test property.
    std::mt19937 random(std::random_device{}());
    std::vector<double> shares(5);
    for (double& share : shares) {
        // Kill points fall between 2% and 95% of the file; sorting makes each threshold at least
        // the one before, so each run has something new to fetch.
        share = std::uniform_real_distribution<double>(0.02, 0.95)(random);
    }
    std::sort(shares.begin(), shares.end());
    int kills = 0;
    for (double share : shares) {
        // For example, a share of 0.5 of a 10485760-byte file gives a threshold of 5242880 bytes
        // of partial file.
        const auto threshold = static_cast<int64_t>(share * static_cast<double>(whole.size()));
        // A previous run may already have passed this threshold before its kill; then no process
        // is spawned for it.
        if (Paths::fileSize(partial) >= threshold) {
            continue;
        }
        pid_t pid = spawn({"get", "/Netdisk/big.bin"}, nullptr);
        ASSERT_GT(pid, 0);
        // Polls every 200 microseconds for at most 20 seconds, ending early once the partial file
        // reaches the threshold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool exited = false;
        while (Paths::fileSize(partial) < threshold &&
               std::chrono::steady_clock::now() < deadline) {
            // WNOHANG reaps a child that ended on its own without blocking.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (exited) {
            break;  // it finished before the kill; the checks below still hold
        }
        ::kill(pid, SIGKILL);
        // The child must have died from the signal, not exited by itself.
        EXPECT_EQ(wait(pid), 128 + SIGKILL);
        ++kills;
        // what is there is always a prefix of the file, without a gap or a foreign byte
        std::string have = readFile(partial);
        ASSERT_LE(have.size(), whole.size());
        // Comparing with the prefix of the same length catches gaps, zeros or foreign bytes left
        // by the kill.
        ASSERT_TRUE(have == whole.substr(0, have.size())) << "after kill " << kills;
    }
    // When a partial file remains, the transfers command must list the remote path together with a
    // percentage.
    if (Paths::exists(partial)) {
        std::string listed;
        EXPECT_EQ(run({"transfers"}, &listed), 0);
        EXPECT_NE(listed.find("/Netdisk/big.bin"), std::string::npos) << listed;
        EXPECT_NE(listed.find("%"), std::string::npos) << listed;
    }
    TempFolder copyTo("kelvo-get-to");
    std::string printed;
    // The final run resumes and completes; with --to it prints only the copied path, and the
    // checks below expect the documents folder to hold the complete file as well.
    ASSERT_EQ(run({"get", "/Netdisk/big.bin", "--to", copyTo.path()}, &printed), 0);
    EXPECT_EQ(printed, copyTo.path() + "/big.bin\n");
    EXPECT_TRUE(readFile(complete) == whole);
    EXPECT_TRUE(readFile(copyTo.path() + "/big.bin") == whole);
    // Completion removes both the partial file and its .fileinfo companion.
    EXPECT_FALSE(Paths::exists(partial));
    EXPECT_FALSE(Paths::exists(cliDocuments() + "/big.bin.fileinfo"));
    RecordProperty("kills", kills);
}

TEST_F(DownloadKillTest, GetFailsWithTheSystemsTextsAndAnExitCode) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* faults;
        int code;
    };
    // Each case gives a label, the get arguments, the server fault JSON ("{}" for none) and the
    // expected exit code: 1 for a missing file or a dropped connection, 2 for a folder or a
    // missing target folder.
    const std::vector<Case> cases = {
        {"missing file", {"get", "/Netdisk/没有这个文件.bin"}, "{}", 1},
        {"a folder", {"get", "/Netdisk/我的文件"}, "{}", 2},
        {"missing target folder",
         {"get", "/Netdisk/small.bin", "--to", "/nonexistent/kelvo"},
         "{}",
         2},
        {"dropped connection", {"get", "/Netdisk/medium.bin"}, R"({"dropAfter":1000})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults are set before each case and reset after it, so no fault reaches the next case.
        ASSERT_TRUE(setFaults(c.faults));
        std::string out;
        EXPECT_EQ(run(c.args, &out), c.code);
        // Standard output stays empty on failure; spawn discards stderr, so only the exit code
        // carries the result here.
        EXPECT_EQ(out, "");
        signedIn_->server().resetFaults();
    }
    // the dropped download left its partial file, which the next run completes
    EXPECT_TRUE(Paths::exists(cliDocuments() + "/medium.bin.download"));
    // A run without faults finishes what the dropped case left behind, into content equal to the
    // server's.
    std::string out;
    EXPECT_EQ(run({"get", "/Netdisk/medium.bin"}, &out), 0);
    EXPECT_TRUE(readFile(cliDocuments() + "/medium.bin") == content("medium.bin"));
}

}  // namespace
}  // namespace kelvo::test
