/*
 * Runs the server binary as a child process. It learns the port from the first line the server
 * prints and the control token from a file in its data folder, then talks to the control endpoint
 * over HTTP. The constructor reads both before returning. A port of 0 marks a server that never
 * started or has been stopped. After stop(), pid is -1, so further calls, including the
 * destructor's, return -1 without signalling.
 */
#include "support/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "app/ConfigFile.h"

namespace kelvo::test {

ServerProcess::ServerProcess(const std::string& dataFolder, std::vector<std::string> extraArgs) {
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    // Port 0 lets the system pick a free port, which is why the real port has to be read back from
    // the output.
    std::vector<std::string> args = {KELVO_BINARY_DIR "/server/kelvo-server",
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--data",
                                     dataFolder,
                                     "--config",
                                     dataFolder + ".conf",
                                     "--quiet",
                                     "--control"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // An empty configuration file: the built-in defaults.
    if (FILE* f = std::fopen((dataFolder + ".conf").c_str(), "w")) {
        std::fclose(f);
    }
    pid_ = fork();
    if (pid_ == 0) {
        // a test program that crashes takes its server with it, so no server is left holding
        // the output of whoever ran the tests
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit keeps the child from running the test program's
        // exit handlers and stream flushes.
        _exit(127);
    }
    close(out[1]);
    // The first line names the address: "kelvo-server listening on http://127.0.0.1:PORT/".
    std::string line;
    char c = 0;
    // Bytes are read one at a time so nothing past the first newline is consumed. If the server
    // dies first, read returns 0, the marker is never found and port_ stays 0.
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    // Later output goes nowhere; a thread drains it so the server never blocks on the pipe.
    std::thread([fd = out[0]] {
        char buffer[4096];
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
    }).detach();
    const std::string marker = "http://127.0.0.1:";
    const std::size_t at = line.find(marker);
    if (at != std::string::npos) {
        port_ = std::atoi(line.c_str() + at + marker.size());
    }
    if (FILE* f = std::fopen((dataFolder + "/control-token").c_str(), "r")) {
        char token[128] = {};
        if (std::fgets(token, sizeof token, f)) {
            // fgets keeps the newline; it is stripped so the token can go straight into a header.
            controlToken_ = token;
            while (!controlToken_.empty() && controlToken_.back() == '\n') {
                controlToken_.pop_back();
            }
        }
        std::fclose(f);
    }
}

ServerProcess::~ServerProcess() {
    stop();
}

int ServerProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    port_ = 0;
    return status;
}

std::string ServerProcess::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void ServerProcess::configureClient() const {
    ConfigFile config;
    config.set("endpoints", "rest", address());
    config.set("endpoints", "auth", address());
    config.set("endpoints", "account_web", address());
    ConfigFile::install(config);
}

bool ServerProcess::setFaults(const std::string& json) const {
    httplib::Client http("127.0.0.1", port_);
    http.set_default_headers({{kControlHeader, controlToken_}});
    auto reply = http.Post("/_control/faults", json, "application/json");
    return reply && reply->status == 200;
}

bool ServerProcess::resetFaults() const {
    httplib::Client http("127.0.0.1", port_);
    http.set_default_headers({{kControlHeader, controlToken_}});
    auto reply = http.Post("/_control/faults/reset", "", "application/json");
    return reply && reply->status == 200;
}

}  // namespace kelvo::test
