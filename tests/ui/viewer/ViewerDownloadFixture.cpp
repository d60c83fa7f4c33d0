/*
 * Sets up one kelvo-server per suite and gives each test a clean client to run downloads against.
 * SetUpTestSuite writes a noise file for kFile and for kOtherFile into a temporary folder and
 * imports each into alice's /Netdisk. The server then starts with alice signed in. SetUp gives
 * each test its own home, document folder, Config, download pool and recording viewer. TearDown
 * cancels the pool's transfers before that home is dropped. The path helpers name the three files
 * a download leaves in the document folder: the finished file, its ".download" partial and its
 * ".fileinfo" record.
 */
#include "ui/viewer/ViewerDownloadFixture.h"

#include <filesystem>
#include <random>

#include <QWidget>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/kit/views/AlertView.h"

namespace kelvo::test {

// Shared by every test of the suite; created in SetUpTestSuite and deleted and nulled in
// TearDownTestSuite.
TempFolder* ViewerDownloadFixture::folder_ = nullptr;
SignedInServer* ViewerDownloadFixture::signedIn_ = nullptr;

// The imported bytes are read back from the source copy kept in the temporary folder, so a test
// can compare a downloaded file against them.
std::string ViewerDownloadFixture::content(const std::string& name) {
    return readFile(folder_->path() + "/source-" + name);
}

void ViewerDownloadFixture::SetUpTestSuite() {
    folder_ = new TempFolder("kelvo-viewer-test");
    std::vector<std::string> args = {"--add-user", "alice:alice-pass"};
    // Each file gets its own seed, 7 for kFile and 8 for kOtherFile, so the two files never share
    // content.
    unsigned seed = 7;
    for (auto [name, size] : {std::pair<const char*, std::size_t>{kFile, kFileSize},
                              std::pair<const char*, std::size_t>{kOtherFile, kOtherFileSize}}) {
        std::string source = folder_->path() + "/source-" + name;
        writeFile(source, noise(size, seed++));
        args.push_back("--import");
        // For example "alice:/Netdisk/medium.bin=<temp>/source-medium.bin".
        args.push_back(std::string("alice:/Netdisk/") + name + "=" + source);
    }
    signedIn_ = new SignedInServer(folder_->path(), args, "alice", "alice-pass");
}

void ViewerDownloadFixture::TearDownTestSuite() {
    delete signedIn_;
    delete folder_;
    signedIn_ = nullptr;
    folder_ = nullptr;
}

void ViewerDownloadFixture::SetUp() {
    // A missing server skips the test rather than failing it.
    if (!signedIn_->running()) {
        GTEST_SKIP() << "kelvo-server is not available";
    }
    ASSERT_TRUE(signedIn_->signedIn());
    signedIn_->server().configureClient();
    // Clears any faults an earlier test set through setFaults.
    signedIn_->server().resetFaults();
    home_ = std::make_unique<TempHome>();
    // The user path is set before the document folder is created below.
    IZENTCommon::userPath(std::string("alice"));
    std::filesystem::create_directories(documentFolder());
    Config::resetForTesting();
    FileDownloadPool::resetForTesting();
    // The viewer records only these three handler names, the ones a download page sends.
    viewer_ = std::make_shared<RecordingTarget>(std::vector<std::string>{
        "openWithIndex:name:", "showViewAtIndex:isShow:", "reloadFromIndex:"});
}

void ViewerDownloadFixture::TearDown() {
    // TearDown also runs after a skipped SetUp, so faults are only reset on a server that is
    // running.
    if (signedIn_ && signedIn_->running()) {
        signedIn_->server().resetFaults();
    }
    // transfers still running end here, before the folder they write into goes
    for (const auto& download : FileDownloadPool::pool()->pools()) {
        download->cancleDownload();
    }
    FileDownloadPool::resetForTesting();
    for (AlertView* alert : AlertView::visibleAlerts()) {
        delete alert;
    }
    // Lets work posted by the cancelled downloads and deleted alerts run before Config is reset
    // and the home is removed.
    drainRunLoop(0.05);
    Config::resetForTesting();
    home_.reset();
}

// Asks for the file's info and waits up to kWaitSeconds for the single "info:" answer. It returns
// an empty Json on a timeout or when no FileInfo comes back. The name and parent are set so the
// record looks like one from a listing of /Netdisk.
Json ViewerDownloadFixture::record(const std::string& name) {
    auto waiter = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
    FileManager::manager(waiter)->fileInfo("/Netdisk/" + name, "info");
    if (!waiter->waitForCalls(1, kWaitSeconds)) {
        return Json();
    }
    auto info = waiter->calls.front().value.object<FileInfo>();
    if (!info) {
        return Json();
    }
    info->setName(name);
    info->setParent(ListingParser::parentOf("/Netdisk"));
    return info->toDictNeedRease();
}

std::string ViewerDownloadFixture::documentFolder() const {
    return IZENTCommon::documentFolder();
}

std::string ViewerDownloadFixture::completePath(const std::string& name) const {
    return documentFolder() + "/" + name;
}

std::string ViewerDownloadFixture::partialPath(const std::string& name) const {
    return documentFolder() + "/" + name + ".download";
}

std::string ViewerDownloadFixture::infoPath(const std::string& name) const {
    return documentFolder() + "/" + name + ".fileinfo";
}

// Runs the main run loop until done returns true or the seconds run out. The result is false on a
// timeout.
bool ViewerDownloadFixture::waitFor(const std::function<bool()>& done, double seconds) {
    return RunLoop::main().runUntil(done, seconds);
}

void ViewerDownloadFixture::screenshot(QWidget* widget, const std::string& name) {
    std::string folder = std::string(KELVO_BINARY_DIR) + "/screens";
    std::filesystem::create_directories(folder);
    widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"), "PNG");
}

}  // namespace kelvo::test
