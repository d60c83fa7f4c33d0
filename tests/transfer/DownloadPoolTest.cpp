/*
 * Tests FileDownloadPool, the shared set of FileDownload objects reached through
 * FileDownloadPool::pool(). Each test starts from resetForTesting and captures log lines through a
 * replaced Log sink. Objects are made busy with files on a /slow/ route of a loopback server,
 * whose answer waits in the run loop, which these tests never serve. The cases cover the five idle
 * objects at the start, get returning an idle object or growing the pool, removeDownload and the
 * refill after it, and containsFile counting only busy objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Log.h"
#include "files/FileInfo.h"
#include "support/LoopbackServer.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo::test {
namespace {

class DownloadPoolTest : public ::testing::Test {
  protected:
    // Each test gets a fresh pool; the sink is swapped so the pool's log line can be checked, and
    // the old sink is kept for TearDown.
    void SetUp() override {
        FileDownloadPool::resetForTesting();
        previous_ = Log::setSink([this](const std::string& line) { log_.push_back(line); });
    }
    // Every pooled object is cancelled before the pool is reset, and the previous sink is
    // restored.
    void TearDown() override {
        Log::setSink(previous_);
        for (const auto& download : pool().pools()) {
            download->cancleDownload();
        }
        FileDownloadPool::resetForTesting();
    }
    FileDownloadPool& pool() { return *FileDownloadPool::pool(); }
    std::shared_ptr<FileInfo> file(const std::string& name) {
        // its answer waits in the run loop, which these tests never serve: the object stays busy
        return FileInfo::fromDictNeedRease(
            {{"name", name}, {"size", 10}, {"url", server_.url("/slow/" + name)}});
    }
    // Starts `object` on a file whose answer does not come while the test looks.
    void startBusy(const std::shared_ptr<FileDownload>& object, const std::string& name) {
        // From this call the object counts as busy: downloaded() is false and fileList() is set,
        // which is what containsFile looks at.
        object->fileDownload(file(name), "done");
    }

    TempHome home_;
    LoopbackServer server_;
    // The sink active before SetUp; log_ collects each line logged until TearDown.
    Log::Sink previous_;
    std::vector<std::string> log_;
};

// An idle object has downloaded() true and no fileList; the first log line reports the count of 5,
// get hands out the first idle object, and pool() returns the same instance every time.
TEST_F(DownloadPoolTest, FirstPoolHoldsFiveIdleObjects) {
    auto& first = pool();
    ASSERT_EQ(first.pools().size(), 5u);
    for (const auto& download : first.pools()) {
        EXPECT_TRUE(download->downloaded());
        EXPECT_FALSE(download->fileList());
    }
    EXPECT_EQ(log_.front(), "测试,下载池数量:5");
    EXPECT_EQ(first.get(), first.pools().front());
    EXPECT_EQ(&pool(), &first);
}

// Once all five are busy, the sixth get appends a new object at the back, and no get returns an
// object already started.
TEST_F(DownloadPoolTest, GetCreatesAnObjectWhenAllAreBusy) {
    std::vector<std::shared_ptr<FileDownload>> started;
    for (int i = 0; i < 6; ++i) {
        auto object = pool().get();
        for (const auto& earlier : started) {
            EXPECT_NE(object, earlier);
        }
        startBusy(object, "f" + std::to_string(i));
        started.push_back(object);
    }
    EXPECT_EQ(pool().pools().size(), 6u);
    EXPECT_EQ(pool().pools().back(), started.back());
}

// Removing four of five busy objects leaves one of them, and the pool ends with two objects rather
// than one.
TEST_F(DownloadPoolTest, RemovingAllButOneRefillsToTwo) {
    for (int i = 0; i < 5; ++i) {
        startBusy(pool().pools()[static_cast<std::size_t>(i)], "f" + std::to_string(i));
    }
    for (int i = 0; i < 4; ++i) {
        pool().removeDownload("f" + std::to_string(i));
    }
    EXPECT_EQ(FileDownloadPool::pool()->pools().size(), 2u);
}

// Clearing fileList and setting downloaded, as a finished download does, makes the object idle
// again, and containsFile no longer sees its name.
TEST_F(DownloadPoolTest, ContainsFileSeesBusyObjectsOnly) {
    auto busy = pool().get();
    startBusy(busy, "busy.bin");
    EXPECT_TRUE(pool().containsFile("busy.bin"));
    EXPECT_FALSE(pool().containsFile("other.bin"));
    busy->setFileList(nullptr);  // as a finished download leaves it
    busy->setDownloaded(true);
    EXPECT_FALSE(pool().containsFile("busy.bin"));
}

// A page whose download was cancelled is closed; opening the file again must start a new
// download, not find the cancelled one still holding the file.
TEST_F(DownloadPoolTest, ACancelledDownloadHoldsItsFileNoLonger) {
    // cancleDownload returns the object to idle at once, so get hands out that same object again.
    auto busy = pool().get();
    startBusy(busy, "cancelled.bin");
    busy->cancleDownload();
    EXPECT_TRUE(busy->downloaded());
    EXPECT_FALSE(busy->fileList());
    EXPECT_FALSE(pool().containsFile("cancelled.bin"));
    EXPECT_EQ(pool().get(), busy);
}

// With two busy objects of one name, removeDownload takes out only the first it finds and marks it
// downloaded; the second stays busy and listed, and a name that matches nothing leaves the size
// unchanged.
TEST_F(DownloadPoolTest, RemoveDownloadTakesOutOnlyTheFirstOfAName) {
    auto first = pool().get();
    startBusy(first, "same.bin");
    auto second = pool().get();
    startBusy(second, "same.bin");
    ASSERT_NE(first, second);
    pool().removeDownload("same.bin");
    EXPECT_TRUE(first->downloaded());
    EXPECT_FALSE(second->downloaded());
    auto& list = pool().pools();
    EXPECT_EQ(std::find(list.begin(), list.end(), first), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), second), list.end());
    EXPECT_TRUE(pool().containsFile("same.bin"));
    const std::size_t size = list.size();
    pool().removeDownload("nothing.bin");
    EXPECT_EQ(pool().pools().size(), size);
}

}  // namespace
}  // namespace kelvo::test
