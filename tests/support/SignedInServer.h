#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Value.h"
#include "support/ServerProcess.h"

namespace kelvo::test {

// A kelvo-server with the client signed in to it, as the sign-in flow leaves the process:
// the configuration points at the server, the session store holds "client", "secret" and
// "session", and the document folder is the account's. Also reads the server's record of
// the requests it received.
class SignedInServer {
  public:
    // Starts the server with its data under `folder`; `serverArgs` are added to its command
    // line (accounts are made with "--add-user", "NAME:PASSWORD"). Signs `user` in when a
    // user is given.
    SignedInServer(const std::string& folder, std::vector<std::string> serverArgs,
                   const std::string& user = "", const std::string& password = "");
    // Closes the client's kept-alive connections to the server before stopping it, so that
    // the server does not wait out its keep-alive time for them.
    ~SignedInServer();

    bool running() const { return server_->running(); }
    bool signedIn() const { return signedIn_; }
    ServerProcess& server() { return *server_; }

    // Forgets the client id, secret and session, registers afresh: the result reported.
    static std::string registerClient(double timeoutSeconds = 15);
    // One sign-in through InitClient: the result reported ("" when none came in time).
    static std::string signIn(const std::string& user, const std::string& password,
                              double timeoutSeconds = 15);

    // GET /_control/requests: method, path, call, headers, params and status of each request.
    Json requests() const;
    Json requestsOf(const std::string& call) const;
    void clearRequests() const;
    // Serves the run loop until the server has answered `count` requests of `call`.
    bool waitForRequests(const std::string& call, std::size_t count,
                         double timeoutSeconds = 15) const;

    // Asks with "Connection: close" until every connection the client kept is closed.
    void closeClientConnections() const;

  private:
    std::unique_ptr<ServerProcess> server_;
    bool signedIn_ = false;
};

}  // namespace kelvo::test
