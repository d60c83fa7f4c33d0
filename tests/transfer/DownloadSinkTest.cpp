#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Md5.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "support/Patience.h"
#include "support/TempHome.h"
#include "transfer/DownloadSink.h"
#include "transfer/DownloadWriter.h"

namespace kelvo::test {
namespace {

std::string readFile(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, got);
        }
        std::fclose(file);
    }
    return bytes;
}

// One sink over a partial file in a temporary folder, with what it reports kept: the bytes
// it gave back, its failure, and the file handed back by a drain.
class DownloadSinkTest : public ::testing::Test {
  protected:
    DownloadSinkTest()
        : path_(folder_.path() + "/file.bin.download"),
          sink_(std::make_shared<DownloadSink>(
              [this](const std::string& error) { failure_ = error; })) {}

    void take(const std::string& chunk) {
        sink_->take(chunk, [this](std::size_t bytes) { released_ += bytes; });
    }
    void open(int64_t limit = 1 << 30) {
        sink_->open(std::make_unique<DownloadPartialFile>(path_, true), limit);
    }
    // Drains the sink and waits for the file to come back.
    std::unique_ptr<DownloadPartialFile> drain() {
        std::unique_ptr<DownloadPartialFile> back;
        bool done = false;
        sink_->drain([&](std::unique_ptr<DownloadPartialFile> file) {
            back = std::move(file);
            done = true;
        });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, kWaitSeconds));
        return back;
    }

    TempFolder folder_;
    std::string path_;
    std::atomic<std::size_t> released_{0};
    std::optional<std::string> failure_;
    std::shared_ptr<DownloadSink> sink_;
};

TEST_F(DownloadSinkTest, ChunksWaitForTheHeadThenReachTheFileInOrderWithTheirDigest) {
    // the network thread hands chunks over before the loop has accepted the head
    std::string whole;
    std::thread network([&] {
        for (int i = 0; i < 200; ++i) {
            std::string chunk(1000 + i * 37, static_cast<char>('a' + i % 26));
            take(chunk);
        }
    });
    for (int i = 0; i < 200; ++i) {
        whole += std::string(1000 + i * 37, static_cast<char>('a' + i % 26));
    }
    EXPECT_FALSE(Paths::exists(path_));
    open();
    network.join();
    auto file = drain();
    ASSERT_TRUE(file);
    EXPECT_EQ(readFile(path_), whole);
    EXPECT_EQ(file->size(), static_cast<int64_t>(whole.size()));
    EXPECT_EQ(file->digest(), Md5::of(whole));
    EXPECT_EQ(released_, whole.size());
    EXPECT_FALSE(failure_);
}

TEST_F(DownloadSinkTest, AClosedSinkWritesNothingAndGivesEveryByteBack) {
    take("waiting before the head");
    open();
    sink_->close();
    take("after the close");
    const std::size_t expected = std::string("waiting before the head").size() + 15;
    // what was written before the close stays; nothing comes after it
    int64_t kept = Paths::fileSize(path_);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return released_ == expected; }, kWaitSeconds));
    EXPECT_EQ(Paths::fileSize(path_), kept);
    bool drained = false;
    sink_->drain([&](std::unique_ptr<DownloadPartialFile>) { drained = true; });
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(drained);
}

TEST_F(DownloadSinkTest, AFileThatHasTheRecordsSizeTakesNoMore) {
    open(10);
    take("0123456");
    take("789ab");  // starts below the size: written whole, the end check finds the excess
    take("cdef");
    auto file = drain();
    EXPECT_EQ(readFile(path_), "0123456789ab");
    EXPECT_EQ(file->digest(), Md5::of("0123456789ab"));
    EXPECT_EQ(released_, 16u);
}

TEST_F(DownloadSinkTest, TheWriterGoesOnWhileTheHasherIsBusyAndBytesWaitForTheirHash) {
    // the hasher is held by a job of its own
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> entered{false};
    DownloadWriter::hasher()->schedule([&] {
        entered = true;
        std::lock_guard wait(gate);
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return entered.load(); }, kWaitSeconds));
    open();
    const std::string chunk(300000, 'h');
    for (int i = 0; i < 8; ++i) {
        take(chunk);
    }
    // everything reaches the file; none of it is given back before it was hashed
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return Paths::fileSize(path_) == static_cast<int64_t>(8 * chunk.size()); },
        kWaitSeconds));
    EXPECT_EQ(released_, 0u);
    bool drained = false;
    std::unique_ptr<DownloadPartialFile> file;
    sink_->drain([&](std::unique_ptr<DownloadPartialFile> back) {
        file = std::move(back);
        drained = true;
    });
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(drained);  // the digest is not whole yet

    held.unlock();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return drained; }, kWaitSeconds));
    std::string whole;
    for (int i = 0; i < 8; ++i) {
        whole += chunk;
    }
    EXPECT_EQ(file->digest(), Md5::of(whole));
    EXPECT_EQ(released_, whole.size());
}

TEST_F(DownloadSinkTest, AFailedWriteIsReportedOnceAndStopsTheWriting) {
    open();
    take("first");
    auto file = drain();  // the sink closes with the drain: a second sink goes on
    ASSERT_TRUE(file);
    ::unlink(path_.c_str());  // the partial file is removed under the transfer
    sink_ = std::make_shared<DownloadSink>([this](const std::string& error) { failure_ = error; });
    sink_->open(std::move(file), 1 << 30);
    take("second");
    take("third");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return failure_.has_value(); }, kWaitSeconds));
    EXPECT_NE(failure_->find("部分文件已被删除"), std::string::npos);
    drain();
    EXPECT_FALSE(Paths::exists(path_));
    EXPECT_EQ(released_, 16u);
}

}  // namespace
}  // namespace kelvo::test
