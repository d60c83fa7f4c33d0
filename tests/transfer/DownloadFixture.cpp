/*
 * Implements the download fixture. The suite setup writes pseudo-random source files, imports each
 * under alice's /Netdisk on one shared server and signs in. Each test then gets its own home, a
 * reset config and download pool, and a recording presenter and target. record asks FileManager
 * for a file's info and fills in its name and parent. download hands the record to a pooled object
 * and serves the run loop until the target hears back or the object reports a failure. TearDown
 * cancels every pooled download before the home goes.
 */
#include "DownloadFixture.h"

#include <random>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo::test {

// These pointers are shared by the whole suite and are null outside SetUpTestSuite to
// TearDownTestSuite.
TempFolder* DownloadFixture::folder_ = nullptr;
SignedInServer* DownloadFixture::signedIn_ = nullptr;

const std::vector<DownloadFixture::TestFile>& DownloadFixture::testFiles() {
    // The sizes cover zero (empty.bin), just over 3 MiB, and 48 MiB (big.bin). The list is built
    // once, on first call.
    static const std::vector<TestFile> files = {
        {"small.bin", 1000},
        {"medium.bin", 3 * 1024 * 1024 + 17},
        {"a.download.txt", 4321},
        {"empty.bin", 0},
        {"gone.bin", 2048},
        {"报告.doc", 70000},
        {"big.bin", 48 * 1024 * 1024},
    };
    return files;
}

std::string DownloadFixture::localPath(const std::string& name) {
    // The server side's copy lives in the suite's temp folder under a source- prefix.
    return folder_->path() + "/source-" + name;
}

std::string DownloadFixture::content(const std::string& name) {
    return readFile(localPath(name));
}

void DownloadFixture::SetUpTestSuite() {
    folder_ = new TempFolder("kelvo-download-test");
    std::vector<std::string> args = {"--add-user", "alice:alice-pass"};
    // Seeds count up from 1, so each file is written with a different seed.
    unsigned seed = 1;
    for (const auto& file : testFiles()) {
        writeFile(localPath(file.name), noise(file.size, seed++));
        args.push_back("--import");
        // Each import argument has the form alice:/Netdisk/<name>=<local path>.
        args.push_back(std::string("alice:/Netdisk/") + file.name + "=" + localPath(file.name));
    }
    signedIn_ = new SignedInServer(folder_->path(), args, "alice", "alice-pass");
}

void DownloadFixture::TearDownTestSuite() {
    delete signedIn_;
    delete folder_;
    signedIn_ = nullptr;
    folder_ = nullptr;
}

void DownloadFixture::SetUp() {
    // If the server never started, every test of the suite is skipped rather than failed.
    if (!signedIn_->running()) {
        GTEST_SKIP() << "kelvo-server is not available";
    }
    ASSERT_TRUE(signedIn_->signedIn());
    signedIn_->server().configureClient();
    // Faults set by an earlier test are cleared before this test's state is reset.
    signedIn_->server().resetFaults();
    home_ = std::make_unique<TempHome>();
    IZENTCommon::userPath(std::string("alice"));
    Config::resetForTesting();
    FileDownloadPool::resetForTesting();
    presenter_ = RecordingPresenter::install();
    target_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"done:"});
}

void DownloadFixture::TearDown() {
    if (signedIn_ && signedIn_->running()) {
        signedIn_->server().resetFaults();
    }
    // transfers still running end here, before the folder they write into goes
    if (auto pool = FileDownloadPool::pool()) {
        for (const auto& download : pool->pools()) {
            download->cancleDownload();
        }
    }
    FileDownloadPool::resetForTesting();
    // The run loop is drained briefly so that callbacks posted by the cancelled downloads run
    // before Config is reset and the home is removed.
    drainRunLoop(0.05);
    Config::resetForTesting();
    home_.reset();
}

std::string DownloadFixture::documentFolder() const {
    return IZENTCommon::documentFolder();
}

std::string DownloadFixture::partialPath(const std::string& name) const {
    return documentFolder() + "/" + name + ".download";
}

std::string DownloadFixture::infoPath(const std::string& name) const {
    return documentFolder() + "/" + name + ".fileinfo";
}

std::string DownloadFixture::completePath(const std::string& name) const {
    return documentFolder() + "/" + name;
}

std::shared_ptr<FileInfo> DownloadFixture::record(const std::string& name) {
    auto waiter = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
    std::string path = "/Netdisk/" + name;
    FileManager::manager(waiter)->fileInfo(path, "info");
    // On time-out the result is nullptr, so callers must check it.
    if (!waiter->waitForCalls(1, kWaitSeconds)) {
        return nullptr;
    }
    auto info = waiter->calls.front().value.object<FileInfo>();
    if (info) {
        // Name and parent are set on the returned record, the parent being /Netdisk's.
        info->setName(name);
        info->setParent(ListingParser::parentOf("/Netdisk"));
    }
    return info;
}

DownloadFixture::Outcome DownloadFixture::download(const std::shared_ptr<FileInfo>& file) {
    auto pool = FileDownloadPool::pool();
    auto object = pool->get();
    object->setTarget(target_);
    // Only target calls made after this count is taken belong to this download.
    std::size_t before = target_->calls.size();
    object->fileDownload(file, "done");
    Outcome outcome;
    RunLoop::main().runUntil(
        [&] {
            if (target_->calls.size() > before) {
                return true;
            }
            for (const auto& download : pool->pools()) {
                // A failure on the object still holding this file ends the wait as stalled, since
                // such an object may never report to the target.
                if (download->fileList() == file && download->lastFailure()) {
                    outcome.stalled = download->lastFailure();
                    return true;
                }
            }
            return false;
        },
        kWaitSeconds);
    // delivered is set only if the target was called. After a time-out with no failure, both
    // fields stay empty.
    if (target_->calls.size() > before) {
        outcome.delivered = target_->calls.back().value.text();
    }
    return outcome;
}

}  // namespace kelvo::test
