#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Value.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

class QWidget;

namespace kelvo::test {

// One kelvo-server for a suite, holding alice's files under /Netdisk, with the client
// signed in as alice; every test has its own home (so its own document folder), a fresh
// download pool and a recording viewer that answers what a download page sends it.
class ViewerDownloadFixture : public ::testing::Test {
  protected:
    static constexpr double kWaitSeconds = 20;
    // /Netdisk/<name> holds this many pseudo-random bytes.
    static constexpr const char* kFile = "medium.bin";
    static constexpr std::size_t kFileSize = 3 * 1024 * 1024 + 17;
    static constexpr const char* kOtherFile = "第二个文件.bin";
    static constexpr std::size_t kOtherFileSize = 200000;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string content(const std::string& name);
    // The record of /Netdisk/<name> as a listing gives it.
    Json record(const std::string& name);

    std::string documentFolder() const;
    std::string completePath(const std::string& name) const;
    std::string partialPath(const std::string& name) const;
    std::string infoPath(const std::string& name) const;
    bool setFaults(const std::string& json) { return signedIn_->server().setFaults(json); }
    bool resetFaults() { return signedIn_->server().resetFaults(); }
    static bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds);
    // Saves a picture of the widget to <build>/screens/<name>.png.
    static void screenshot(QWidget* widget, const std::string& name);

    static TempFolder* folder_;
    static SignedInServer* signedIn_;
    std::unique_ptr<TempHome> home_;
    std::shared_ptr<RecordingTarget> viewer_;
};

}  // namespace kelvo::test
