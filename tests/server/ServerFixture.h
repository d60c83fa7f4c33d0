/*
 * Starts one kelvo-server per suite in a temporary folder, with the accounts alice and bob and
 * 4096-byte upload blocks, and gives each test freshly signed-in peers for both accounts. Before
 * each test it also clears injected faults through the control endpoint. The server and folder are
 * static and shared by every test of the suite; the peers belong to the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ServerPeer.h"
#include "support/TempHome.h"

namespace kelvo::server::test {

// One kelvo-server for a whole suite, with the accounts alice and bob and small upload blocks,
// and a signed-in peer for each account.
class ServerFixture : public ::testing::Test {
  protected:
    // The server keeps its data under the temporary folder, which is why the folder is made first.
    static void SetUpTestSuite() {
        folder_ = new kelvo::test::TempFolder("kelvo-server-test");
        server_ = new kelvo::test::ServerProcess(folder_->path() + "/data",
                                                 {"--add-user", "alice:alice-pass", "--add-user",
                                                  "bob:bob-pass", "--block-size", "4096"});
    }
    // The server goes before the folder that holds its data; the pointers are reset so a later
    // suite starts from null.
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
        server_ = nullptr;
        folder_ = nullptr;
    }
    // New peers give every test its own sessions; the fault reset keeps faults set by an earlier
    // test from reaching this one.
    void SetUp() override {
        ASSERT_TRUE(server_->running());
        alice_ = signedIn("alice", "alice-pass");
        bob_ = signedIn("bob", "bob-pass");
        ServerPeer control(server_->port(), server_->controlToken());
        control.post("/_control/faults/reset");
    }
    // The peer is returned whether or not sign-in succeeded; signIn sets session and secret only
    // when the reply carries a session.
    static std::unique_ptr<ServerPeer> signedIn(const std::string& user,
                                                const std::string& password) {
        auto peer = std::make_unique<ServerPeer>(server_->port());
        peer->registerClient();
        peer->signIn(user, password);
        return peer;
    }
    static int port() { return server_->port(); }
    // A peer whose requests carry the control token.
    static ServerPeer control() { return ServerPeer(server_->port(), server_->controlToken()); }

    // Shared by every test of the suite.
    static inline kelvo::test::TempFolder* folder_ = nullptr;
    static inline kelvo::test::ServerProcess* server_ = nullptr;
    // Replaced in each SetUp.
    std::unique_ptr<ServerPeer> alice_;
    std::unique_ptr<ServerPeer> bob_;
};

}  // namespace kelvo::server::test
