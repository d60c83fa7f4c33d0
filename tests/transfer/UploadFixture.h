/*
 * Shared set-up for upload tests that talk to a running kelvo-server. One server and its data
 * folder live for a whole suite, while each test gets a fresh home folder and file folder, clears
 * the server's request log and faults, and signs in as alice. Recorder collects what the client
 * delivers to its handlers, runUntil serves the main run loop until a condition holds, and
 * requests and stat read back what the server received and what the service records.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "app/Target.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "service/InitClient.h"
#include "support/ServerProcess.h"
#include "support/TempHome.h"

namespace kelvo::test {

// A target that keeps every call of the handler names it is given, in order.
class Recorder : public Target {
  public:
    // Registers one handler per name through handle; each appends the name and the delivered value
    // to calls, so calls keeps the order of delivery across all names.
    explicit Recorder(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            handle(name, [this, name](const Value& value) { calls.emplace_back(name, value); });
        }
    }
    // The texts delivered under one handler name.
    std::vector<std::string> texts(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& [handler, value] : calls) {
            if (handler == name) {
                found.push_back(value.text());
            }
        }
        return found;
    }
    // Builds the filtered list on every call, so it counts every delivery under the name so far.
    std::size_t count(const std::string& name) const { return texts(name).size(); }

    std::vector<std::pair<std::string, Value>> calls;
};

// One kelvo-server for a suite, with the account alice and 64 KiB upload blocks; every test
// signs in afresh with its own home folder.
class UploadFixture : public ::testing::Test {
  protected:
    static constexpr int kBlock = 65536;
    static constexpr double kWaitSeconds = 20;

    // Runs once before the suite's first test; the server gets the test account and the block size
    // kBlock, 65536 bytes.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("kelvo-upload-test");
        server_ = new ServerProcess(
            folder_->path() + "/data",
            {"--add-user", "alice:alice-pass", "--block-size", std::to_string(kBlock)});
    }
    // The server is deleted before the folder holding its data; the pointers are reset because
    // every suite derived from this fixture shares these statics.
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
        server_ = nullptr;
        folder_ = nullptr;
    }

    void SetUp() override {
        // A server that did not start skips the test instead of failing it.
        if (!server_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        server_->configureClient();
        server_->resetFaults();
        // Clears the log that requests reads, so each test sees only its own calls.
        control().Post("/_control/requests/clear", "", "application/json");
        signIn();
    }

    void signIn() {
        // One recorder takes both answers, so the init's arrives as call 1 and the login's as call
        // 2 under "done:", and each must be "YES".
        auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"done:"});
        auto client = InitClient::initWithTarget(recorder);
        client->initClient("done");
        ASSERT_TRUE(runUntil([&] { return recorder->count("done:") == 1; }));
        ASSERT_EQ(recorder->texts("done:")[0], "YES");
        client->login("alice", "alice-pass", "done");
        ASSERT_TRUE(runUntil([&] { return recorder->count("done:") == 2; }));
        ASSERT_EQ(recorder->texts("done:")[1], "YES");
        IZENTCommon::userPath(std::string("alice"));
    }

    static bool runUntil(const std::function<bool()>& done, double seconds = kWaitSeconds) {
        return RunLoop::main().runUntil(done, seconds);
    }

    // Every control request carries the server's control token header.
    static httplib::Client control() {
        httplib::Client http("127.0.0.1", server_->port());
        http.set_default_headers({{ServerProcess::kControlHeader, server_->controlToken()}});
        return http;
    }

    // What the server received, oldest first: {"method", "path", "call", "headers", ...}.
    static std::vector<Json> requests(const std::string& call) {
        std::vector<Json> found;
        auto reply = control().Get("/_control/requests");
        // An unreachable server gives an empty list, which reads as no calls received.
        if (!reply) {
            return found;
        }
        for (const auto& entry : Json::parse(reply->body)) {
            if (entry.value("call", "") == call) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // The service's record of a file, null when it has none.
    static std::shared_ptr<FileInfo> stat(const std::string& path) {
        auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"info:"});
        FileManager::manager(recorder)->fileInfo(path, "info");
        // The wait's outcome is ignored: on a timeout calls stays empty and the result is null.
        runUntil([&] { return recorder->count("info:") == 1; });
        return recorder->calls.empty() ? nullptr : recorder->calls[0].second.object<FileInfo>();
    }

    static inline TempFolder* folder_ = nullptr;
    static inline ServerProcess* server_ = nullptr;
    TempHome home_;
    TempFolder files_{"kelvo-upload-files"};
};

}  // namespace kelvo::test
