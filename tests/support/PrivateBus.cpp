/*
 * Starts a private dbus-daemon whose session bus listens on a unix socket in a temporary folder.
 * The constructor waits until the socket file appears, the daemon exits, or kWaitSeconds pass; in
 * the last two cases pid_ becomes -1 and no daemon remains. spawn runs a program with given
 * arguments, environment and standard input, and stop ends and reaps it.
 */
#include "support/PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Paths.h"
#include "support/Patience.h"

namespace kelvo::test {

PrivateBus::PrivateBus() {
    // The policy lets any connection own any name, send to any destination and eavesdrop, so a
    // client may watch every message on this bus.
    const std::string config = folder_.file(
        "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" +
            folder_.path() +
            "/bus</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
    pid_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"}, {}, "");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    // The socket file exists only once the daemon listens, so its presence serves as the readiness
    // sign.
    while (pid_ > 0 && !Paths::exists(folder_.path() + "/bus")) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_ ||
            std::chrono::steady_clock::now() > deadline) {
            stop(pid_);
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        stop(pid_);
    }
}

std::string PrivateBus::address() const {
    return "unix:path=" + folder_.path() + "/bus";
}

pid_t PrivateBus::spawn(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment, const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    // In the child, PR_SET_PDEATHSIG sends SIGTERM if the test process dies, so the daemon does
    // not outlive it. Stdout and stderr go to /dev/null, and exit status 127 marks a failed exec.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        for (const auto& setting : environment) {
            const auto at = setting.find('=');
            ::setenv(setting.substr(0, at).c_str(), setting.substr(at + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    // The parent writes the input, then closes its write end so the child reads end-of-file. A
    // failed fork returns -1 with both pipe ends closed.
    if (pid > 0 && !input.empty()) {
        [[maybe_unused]] const auto written = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    return pid;
}

// Sends SIGTERM, then waits without WNOHANG so the process is reaped and leaves no zombie.
void PrivateBus::stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace kelvo::test
