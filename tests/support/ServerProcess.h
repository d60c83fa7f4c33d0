#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvo::test {

// A kelvo-server process on a free loopback port with its own data folder, stopped with
// SIGTERM when the object goes. Its control endpoint is on; a request to it carries
// kControlHeader with controlToken().
class ServerProcess {
  public:
    static constexpr const char* kControlHeader = "X-Kelvo-Control";

    ServerProcess(const std::string& dataFolder, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Sends SIGTERM and returns the exit status.
    int stop();

    // "http://127.0.0.1:<port>/"
    std::string address() const;
    // Points the client's configuration (rest, auth, account_web) at this server.
    void configureClient() const;
    // Sets fault switches through the control endpoint: POST /_control/faults with `json`.
    bool setFaults(const std::string& json) const;
    // POST /_control/faults/reset
    bool resetFaults() const;
    // The token the server wrote to DATA/control-token at start.
    const std::string& controlToken() const { return controlToken_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string controlToken_;
};

}  // namespace kelvo::test
