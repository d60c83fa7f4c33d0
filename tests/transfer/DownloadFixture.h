#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/FileInfo.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo::test {

// One kelvo-server for a suite, holding alice's test files under /Netdisk, with the client
// signed in as alice; every test has its own home folder (so its own document folder), a
// fresh download pool and a recording presenter.
class DownloadFixture : public ::testing::Test {
  protected:
    static constexpr double kWaitSeconds = 20;
    struct TestFile {
        const char* name;
        std::size_t size;
    };
    // The files every suite imports: /Netdisk/<name>, pseudo-random bytes.
    static const std::vector<TestFile>& testFiles();

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The content imported as /Netdisk/<name>.
    static std::string content(const std::string& name);
    static std::string localPath(const std::string& name);  // the server side's copy
    // The record of /Netdisk/<name> from the service, as the CLI forms it.
    std::shared_ptr<FileInfo> record(const std::string& name);

    struct Outcome {
        std::optional<std::string> delivered;  // the path or "error"
        std::optional<std::string> stalled;    // a failure that left the object busy
    };
    // Starts a download object of the pool on `file` and serves the run loop until it
    // reports, stalls or the time-out passes.
    Outcome download(const std::shared_ptr<FileInfo>& file);

    std::string documentFolder() const;
    std::string partialPath(const std::string& name) const;
    std::string infoPath(const std::string& name) const;
    std::string completePath(const std::string& name) const;
    bool setFaults(const std::string& json) { return signedIn_->server().setFaults(json); }

    static TempFolder* folder_;
    static SignedInServer* signedIn_;
    std::unique_ptr<TempHome> home_;
    std::shared_ptr<RecordingPresenter> presenter_;
    std::shared_ptr<RecordingTarget> target_;
};

}  // namespace kelvo::test
