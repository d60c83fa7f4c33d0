/*
 * Runs the kelvo program as a child process against a test server. startService() must come first:
 * it starts the server with alice's account and writes the configuration and password files that
 * later runs use. start() forks a child that takes its standard streams from files in the
 * fixture's folder, gets its home and configuration through the environment, drops the root read
 * override and execs kelvo. finish() waits for that child and reads the stream files back. Since
 * those files have fixed names, each run overwrites the last.
 */
#include "CliFixture.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "app/Paths.h"
#include "app/Value.h"

namespace kelvo::test {

namespace {

// In a child about to exec: gives up the capabilities that let root read and search any
// file, in every set an exec could bring them back from. Without them (as for any user)
// this does nothing.
void giveUpReadOverride() {
    const int overrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    for (int cap : overrides) {
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    // Version 3 of the capability interface keeps two 32-bit words per set, so a capability's bit
    // sits in word cap / 32 at position cap % 32. Both overrides are below 32 and land in word 0.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // If the current sets cannot be read, only the bounding-set and ambient changes above take
    // effect.
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    for (int cap : overrides) {
        const unsigned bit = 1u << (cap % 32);
        auto& word = data[cap / 32];
        word.effective &= ~bit;
        word.permitted &= ~bit;
        word.inheritable &= ~bit;
    }
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

std::string describe(const std::vector<std::string>& args, const Outcome& run) {
    std::string text = "kelvo";
    for (const auto& arg : args) {
        text += " " + arg;
    }
    return text + "\nexit " + std::to_string(run.code) + "\nstdout:\n" + run.out + "\nstderr:\n" +
           run.err;
}

Names namesOf(const std::string& jsonText) {
    Names names;
    // Parsing without exceptions gives a discarded value on bad text, which is not an array. The
    // single placeholder name then makes any comparison fail with a readable difference.
    Json list = Json::parse(jsonText, nullptr, false);
    if (!list.is_array()) {
        return {"<not a JSON list>"};
    }
    for (const auto& record : list) {
        // A record with no name gives ?, so the list stays as long as the JSON array.
        names.push_back(record.value("name", "?"));
    }
    return names;
}

void CliFixture::startService(std::vector<std::string> serverArgs, const std::string& moreConfig) {
    // alice goes ahead of the caller's options, so every server started here has the account that
    // logIn() uses.
    serverArgs.insert(serverArgs.begin(), {"--add-user", "alice:alice-pass"});
    service_ = std::make_unique<SignedInServer>(folder_.path(), std::move(serverArgs));
    if (!service_->running()) {
        GTEST_SKIP() << "kelvo-server is not available";
    }
    home_ = folder_.path() + "/home";
    Paths::ensureFolder(home_);
    config_ = folder_.path() + "/kelvo.conf";
    const std::string address = service_->server().address();
    writeFile(config_, "[endpoints]\nrest = " + address + "\nauth = " + address +
                           "\naccount_web = " + address + "\n" + moreConfig);
    writeFile(folder_.path() + "/password", "alice-pass\n");
    writeFile(folder_.path() + "/wrong", "not-alice-pass\n");
}

Outcome CliFixture::kelvo(const std::vector<std::string>& args, const std::string& input) const {
    return finish(start(args, input));
}

pid_t CliFixture::start(const std::vector<std::string>& args, const std::string& input) const {
    const std::string in = folder_.path() + "/stdin";
    const std::string out = folder_.path() + "/stdout";
    const std::string err = folder_.path() + "/stderr";
    writeFile(in, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KELVO_HOME", home_.c_str(), 1);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("KELVO_CONFIG", config_.c_str(), 1);
        // These are set after the fixed settings, so an entry of environment_ with the same name
        // overrides them.
        for (const auto& setting : environment_) {
            const std::size_t eq = setting.find('=');
            ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
        const std::pair<const std::string*, int> streams[] = {
            {&in, STDIN_FILENO}, {&out, STDOUT_FILENO}, {&err, STDERR_FILENO}};
        for (const auto& [path, fd] : streams) {
            // O_TRUNC clears what an earlier run wrote, so finish() reads only this run's output.
            int file = ::open(path->c_str(),
                              fd == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, fd);
            ::close(file);
        }
        // The drop comes after the stream files are opened, so those opens keep the child's full
        // rights. It comes before exec, so kelvo starts without those rights.
        giveUpReadOverride();
        std::vector<std::string> all = {KELVO_BINARY_DIR "/cli/kelvo"};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers come from the strings in all, which stay alive until execv replaces the
        // process. Exit code 127 marks an exec that failed.
        std::vector<char*> argv;
        for (auto& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

Outcome CliFixture::finish(pid_t pid) const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome run;
    // A child killed by a signal gets 128 plus the signal number, so SIGKILL (9) reads as 137, as
    // in shells.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(folder_.path() + "/stdout");
    run.err = readFile(folder_.path() + "/stderr");
    return run;
}

void CliFixture::logIn() {
    Outcome run =
        kelvo({"login", "alice", "--password-file", folder_.path() + "/password", "--remember"});
    ASSERT_EQ(run.code, 0) << run.err;
    // rfind at position 0 checks that the output begins with the login message.
    ASSERT_EQ(run.out.rfind("已登录: alice\n", 0), 0u) << run.out;
}

std::string CliFixture::ok(const std::vector<std::string>& args, const std::string& input) const {
    Outcome run = kelvo(args, input);
    // EXPECT rather than ASSERT: a failing command is reported, but the test goes on with its
    // output.
    EXPECT_EQ(run.code, 0) << describe(args, run);
    return run.out;
}

bool CliFixture::makeUnreadable(const std::string& path) {
    if (::chmod(path.c_str(), 0) != 0) {
        return false;
    }
    // The open is tried in a child that has given up the read override, as kelvo's runs do. The
    // answer therefore holds even when the tests run as root.
    pid_t pid = ::fork();
    if (pid == 0) {
        giveUpReadOverride();
        ::_exit(::open(path.c_str(), O_RDONLY | O_CLOEXEC) < 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit 0 from the child means its open failed. A crash or a successful open gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kelvo::test
