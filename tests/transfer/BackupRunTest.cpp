#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "UploadFixture.h"
#include "app/AccountSession.h"
#include "app/ConfigFile.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "transfer/BackupFolder.h"
#include "transfer/BackupRun.h"
#include "transfer/FileUpload.h"

namespace kelvo::test {
namespace {

const std::vector<std::string> kEvents = {"backupedPhoto:", "backupStatus:",   "backupFailed:",
                                          "backupStopped:", "backupFinished:", "folder:"};

class BackupRunTest : public UploadFixture {
  protected:
    void SetUp() override {
        UploadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ConfigFile config = ConfigFile::current();
        // a backup folder of its own: the server is shared by the suite's tests
        config.set("device", "model",
                   std::string("TestPad-") +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ConfigFile::install(config);
        album_ = files_.path() + "/album";
        ::mkdir(album_.c_str(), 0700);
        auto recorder = std::make_shared<Recorder>(kEvents);
        auto folder = std::make_shared<BackupFolder>(recorder, "folder");
        folder->ensure();
        ASSERT_TRUE(runUntil([&] { return recorder->count("folder:") == 1; }));
        ASSERT_EQ(recorder->texts("folder:")[0], "YES");
    }

    // Three pictures of three blocks each, with bytes of this test alone.
    void addPictures(const std::string& seed) {
        for (const std::string name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
            std::string bytes;
            for (int i = 0; bytes.size() < 3 * kBlock - 1000; ++i) {
                bytes += Md5::of(seed + name + std::to_string(i));
            }
            writeFile(album_ + "/" + name, bytes);
            md5s_.push_back(Md5::of(bytes));
        }
    }

    std::string address(const std::string& name) const {
        return PhotoLibrary::addressOf(album_ + "/" + name);
    }

    // A run with its listing of the backup folder in hand.
    std::shared_ptr<BackupRun> listedRun(std::shared_ptr<Recorder>& recorder) {
        recorder = std::make_shared<Recorder>(kEvents);
        auto run = std::make_shared<BackupRun>(recorder, PhotoLibrary(album_));
        run->myPhotoList();
        EXPECT_TRUE(runUntil([&] { return recorder->count("backupedPhoto:") == 1; }));
        return run;
    }

    static Json lastOf(const Recorder& recorder, const std::string& handler) {
        for (auto it = recorder.calls.rbegin(); it != recorder.calls.rend(); ++it) {
            if (it->first == handler) {
                return it->second.isJson() ? it->second.json() : Json(it->second.text());
            }
        }
        return Json();
    }

    static std::vector<std::string> names(const Json& records) {
        std::vector<std::string> found;
        for (const auto& record : records) {
            found.push_back(record.value("name", ""));
        }
        return found;
    }

    std::string album_;
    std::vector<std::string> md5s_;
};

TEST_F(BackupRunTest, StopDuringTheSecondThenRestartSkipsTheFirst) {
    addPictures("stop-restart");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    const auto picked = run->notBackedUp();
    ASSERT_EQ(picked,
              (std::vector<std::string>{address("p1.jpg"), address("p2.jpg"), address("p3.jpg")}));
    run->setUploadList(picked);
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] {
        const Json status = lastOf(*recorder, "backupStatus:");
        return status.is_object() && status["photo"] == address("p2.jpg") &&
               status["status"] == "33";
    }));
    run->stop();
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->uploadList(), (std::vector<std::string>{address("p2.jpg"), address("p3.jpg")}));
    ASSERT_EQ(run->myPhoto().size(), 1u);
    const std::string firstName = run->myPhoto()[0]["name"];
    EXPECT_EQ(run->backupMap().name(*BackupMap::photoKey(address("p1.jpg"))), firstName);
    // the listing kept for the backup folder has the first photo in it
    EXPECT_EQ(names(FileManager::manager(nullptr)->chahe()[BackupFolder::path()]),
              std::vector<std::string>{firstName});
    EXPECT_TRUE(Paths::exists(FileManager::chahePath()));
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder->count("backupFinished:"), 0u);
    EXPECT_EQ(recorder->count("backupStopped:"), 0u);  // a stop asked for is no failure

    // as after a restart: a new run that knows only the service and the backup map
    auto again = listedRun(recorder);
    EXPECT_TRUE(again->isBackedUp(address("p1.jpg")));
    EXPECT_FALSE(again->isBackedUp(address("p2.jpg")));
    again->setUploadList(again->notBackedUp());
    ASSERT_EQ(again->uploadList().size(), 2u);
    ASSERT_TRUE(again->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupFinished:") == 1; }));
    const Json finished = lastOf(*recorder, "backupFinished:");
    EXPECT_EQ(finished["uploaded"].size(), 2u);
    EXPECT_TRUE(finished["failed"].empty());
    EXPECT_TRUE(again->uploadList().empty());
    EXPECT_TRUE(again->notBackedUp().empty());
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = *again->backupMap().name(
            *BackupMap::photoKey(address("p" + std::to_string(i + 1) + ".jpg")));
        auto info = stat(BackupFolder::path() + "/" + name);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->md5(), md5s_[i]) << name;
    }
    // an edited photo is no longer backed up: its new bytes are not on the service
    writeFile(album_ + "/p2.jpg", "p2, edited after its backup");
    EXPECT_EQ(again->notBackedUp(), std::vector<std::string>{address("p2.jpg")});
    // every photo of the second run reported its statuses in order
    std::vector<std::string> statuses;
    for (const auto& [handler, value] : recorder->calls) {
        if (handler == "backupStatus:" && value.json()["photo"] == address("p3.jpg")) {
            statuses.push_back(value.json()["status"]);
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"-1", "0", "33", "67", "99", "101", "success"}));

    // the recent uploads on the service end with the run's photos
    auto recent = std::make_shared<Recorder>(std::vector<std::string>{"recent:"});
    auto manager = FileManager::manager(recent);
    manager->setRecentlyFileEntry(nullptr);
    manager->recentlyFile("recent");
    ASSERT_TRUE(runUntil([&] { return recent->count("recent:") == 1; }));
    auto root = recent->calls[0].second.object<FileInfo>();
    ASSERT_TRUE(root);
    std::vector<std::string> paths;
    for (const auto& entry : root->update()) {
        paths.push_back(entry.value("path", ""));
    }
    for (const auto& name : finished["uploaded"]) {
        EXPECT_NE(std::find(paths.begin(), paths.end(),
                            BackupFolder::path() + "/" + name.get<std::string>()),
                  paths.end())
            << name;
    }
}

TEST_F(BackupRunTest, AnUnreadablePhotoIsSkippedAndNamed) {
    addPictures("unreadable");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    run->setUploadList(run->notBackedUp());
    ASSERT_TRUE(run->start());
    // gone after the run walked the album: opening it fails
    ASSERT_EQ(::unlink((album_ + "/p2.jpg").c_str()), 0);
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupFinished:") == 1; }));
    ASSERT_EQ(recorder->count("backupFailed:"), 1u);
    EXPECT_EQ(lastOf(*recorder, "backupFailed:")["photo"], address("p2.jpg"));
    EXPECT_EQ(lastOf(*recorder, "backupFailed:")["path"], album_ + "/p2.jpg");
    const Json finished = lastOf(*recorder, "backupFinished:");
    EXPECT_EQ(finished["uploaded"].size(), 2u);
    EXPECT_EQ(finished["failed"], Json::array({address("p2.jpg")}));
    EXPECT_TRUE(run->isBackedUp(address("p1.jpg")));
    EXPECT_TRUE(run->isBackedUp(address("p3.jpg")));
    EXPECT_FALSE(run->backupMap().name(*BackupMap::photoKey(address("p2.jpg"))));
}

TEST_F(BackupRunTest, DuplicateNameStopsTheRunAndALaterStartUsesANewName) {
    addPictures("duplicate");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    run->setClock([] { return std::time_t{1714575845}; });
    const std::string taken =
        BackupMap::uploadName(1714575845, *BackupMap::photoKey(address("p1.jpg")));
    // a file of that name reaches the folder after the listing was taken
    auto other = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    FileUpload::upload(other)->uploadFileWithData("someone else's", taken, BackupFolder::path(),
                                                  "uploaded");
    ASSERT_TRUE(runUntil([&] {
        auto texts = other->texts("uploaded:");
        return !texts.empty() && texts.back() == "success";
    }));

    run->setUploadList({address("p1.jpg")});
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupStopped:") == 1; }));
    EXPECT_EQ(lastOf(*recorder, "backupStopped:"), BackupRun::kDuplicateMessage);
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->uploadList(), std::vector<std::string>{address("p1.jpg")});
    EXPECT_FALSE(run->isBackedUp(address("p1.jpg")));

    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupFinished:") == 1; }));
    const std::string name = *run->backupMap().name(*BackupMap::photoKey(address("p1.jpg")));
    EXPECT_NE(name, taken);
    EXPECT_TRUE(run->isBackedUp(address("p1.jpg")));
}

// A request the run waits for that fails (here the recording of an uploaded photo) ends the
// run with its text instead of leaving it waiting; the photo stays picked for the next run.
TEST_F(BackupRunTest, FailedRecordingEndsTheRunWithItsText) {
    addPictures("refused");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    // a name per upload: the first upload of p1 is on the service under its name, unrecorded
    run->setClock([t = std::time_t{1714575845}]() mutable { return t += 60; });
    run->setUploadList({address("p1.jpg"), address("p2.jpg")});
    ASSERT_TRUE(server_->setFaults(R"({"failCall":"mox.vfs.getattr"})"));
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupStopped:") == 1; }));
    EXPECT_EQ(lastOf(*recorder, "backupStopped:"), "网络连接异常,请检查您的网络连接是否正常");
    EXPECT_FALSE(run->running());
    EXPECT_EQ(run->uploadList(), (std::vector<std::string>{address("p1.jpg"), address("p2.jpg")}));
    EXPECT_EQ(recorder->count("backupFinished:"), 0u);

    server_->resetFaults();
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupFinished:") == 1; }));
    EXPECT_TRUE(run->uploadList().empty());
    EXPECT_TRUE(run->isBackedUp(address("p1.jpg")));
    EXPECT_TRUE(run->isBackedUp(address("p2.jpg")));
}

// The answer to a stopped run's last request arrives while a run started after it uploads:
// it must not end the new run's photo nor start a second upload beside it.
TEST_F(BackupRunTest, LateAnswerOfAStoppedRunLeavesTheRestartedRunAlone) {
    addPictures("late-answer");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    run->setUploadList({address("p1.jpg"), address("p2.jpg"), address("p3.jpg")});
    // every answer takes a while, so the recording of p1 is still on its way when the user
    // stops and starts again
    ASSERT_TRUE(server_->setFaults(R"({"latencyMs":200})"));
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] {
        const Json status = lastOf(*recorder, "backupStatus:");
        return status.is_object() && status["status"] == "success";
    }));
    run->stop();
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] { return recorder->count("backupFinished:") == 1; }, 60));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(recorder->count("backupFinished:"), 1u);
    EXPECT_EQ(recorder->count("backupStopped:"), 0u);
    EXPECT_TRUE(run->uploadList().empty());
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
        EXPECT_TRUE(run->isBackedUp(address(name))) << name;
    }
    // p1 was not recorded before the stop, so the second run sends it again; then each
    // photo once, one after the other
    std::vector<std::string> started;
    for (const auto& [handler, value] : recorder->calls) {
        if (handler == "backupStatus:" && value.json()["status"] == "-1") {
            started.push_back(value.json()["photo"]);
        }
    }
    EXPECT_EQ(started, (std::vector<std::string>{address("p1.jpg"), address("p1.jpg"),
                                                 address("p2.jpg"), address("p3.jpg")}));
}

// Signing out ends the account's session: its run stops where it is, uploads nothing more
// and reports nothing, as a stop asked for by the user.
TEST_F(BackupRunTest, SigningOutStopsTheRun) {
    addPictures("sign-out");
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    run->setUploadList(run->notBackedUp());
    ASSERT_TRUE(server_->setFaults(R"({"latencyMs":100})"));
    ASSERT_TRUE(run->start());
    ASSERT_TRUE(runUntil([&] {
        const Json status = lastOf(*recorder, "backupStatus:");
        return status.is_object() && status["photo"] == address("p1.jpg") &&
               status["status"] == "33";
    }));
    AccountSession::endCurrent();
    EXPECT_FALSE(run->running());
    const std::size_t events = recorder->calls.size();
    runUntil([] { return false; }, 1.0);
    EXPECT_EQ(recorder->calls.size(), events);
    EXPECT_EQ(run->uploadList().size(), 3u);
    EXPECT_FALSE(run->isBackedUp(address("p1.jpg")));
}

TEST_F(BackupRunTest, NothingPickedDoesNotStart) {
    std::shared_ptr<Recorder> recorder;
    auto run = listedRun(recorder);
    EXPECT_FALSE(run->start());
    EXPECT_FALSE(run->running());
}

TEST(BackupRunNameTest, FreshNameAddsANumberBeforeTheExtension) {
    const std::set<std::string> held = {"a.JPG", "a (2).JPG", "b"};
    auto taken = [&](const std::string& name) { return held.count(name) > 0; };
    EXPECT_EQ(BackupRun::freshName("c.JPG", taken), "c.JPG");
    EXPECT_EQ(BackupRun::freshName("a.JPG", taken), "a (3).JPG");
    EXPECT_EQ(BackupRun::freshName("b", taken), "b (2)");
}

}  // namespace
}  // namespace kelvo::test
