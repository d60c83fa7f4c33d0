#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "DownloadFixture.h"
#include "WorkerGate.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "transfer/HashWorker.h"

namespace kelvo::test {
namespace {

// What an earlier attempt left is hashed by the worker before the request goes out: the run
// loop goes on meanwhile, and a download stopped meanwhile never starts its transfer.
class DownloadHashTest : public DownloadFixture {
  protected:
    // The download requests (not the side requests) the server received. It records a
    // request once its answer is out, so a test that expects some waits for them first.
    bool waitForPosts(std::size_t count) {
        return RunLoop::main().runUntil([&] { return downloadPosts().size() >= count; },
                                        kWaitSeconds);
    }
    Json downloadPosts() {
        Json posts = Json::array();
        for (const auto& request : signedIn_->requestsOf("download")) {
            if (request.value("method", "") == "POST") {
                posts.push_back(request);
            }
        }
        return posts;
    }
    // Waits for the worker to finish without serving the run loop, so that the results it
    // posted are still queued there.
    static bool workerDoneLoopNotServed() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (HashWorker::shared().jobs() != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(DownloadHashTest, RunLoopServesOtherTasksWhileThePartialFileIsHashed) {
    auto file = record("big.bin");
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->md5().empty());  // the record's MD5 has the download hash its bytes
    const std::size_t kept = 40u << 20;
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("big.bin"), content("big.bin").substr(0, kept));
    signedIn_->clearRequests();
    ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));  // nothing of an earlier test is pending
    auto object = FileDownloadPool::pool()->get();
    object->setTarget(target_);
    std::optional<std::size_t> postsMeanwhile;
    {
        WorkerGate gate;
        object->fileDownload(file, "done");
        EXPECT_EQ(HashWorker::shared().jobs(), 2u);  // the gate, and the partial file's hash
        // the hash cannot end before this task opened the gate
        RunLoop::main().post([&] {
            postsMeanwhile = downloadPosts().size();
            gate.open();
        });
        ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
    }
    ASSERT_TRUE(postsMeanwhile);
    EXPECT_EQ(*postsMeanwhile, 0u);
    // the check of the kept part was seen moving: the page's stall watch counts it as life
    EXPECT_GE(object->hashSteps(), 2u);
    // the digest made on the worker covers the kept part: the record's MD5 matched
    EXPECT_EQ(target_->calls[0].value.text(), completePath("big.bin"));
    EXPECT_TRUE(readFile(completePath("big.bin")) == content("big.bin"));
    ASSERT_TRUE(waitForPosts(1));
    const Json posts = downloadPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["headers"].value("Range", ""), "bytes=" + std::to_string(kept) + "-");
    EXPECT_TRUE(presenter_->messages.empty());
}

TEST_F(DownloadHashTest, DownloadStoppedWhileHashingStartsNoTransfer) {
    auto big = record("big.bin");
    auto small = record("small.bin");
    ASSERT_TRUE(big && small);
    // 96 MiB that were never received: a sparse file, quick to make, read in full by the hash
    const int64_t kept = 96 << 20;
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("big.bin"), "");
    ASSERT_EQ(::truncate(partialPath("big.bin").c_str(), static_cast<off_t>(kept)), 0);
    auto pool = FileDownloadPool::pool();

    using Stop = std::function<void(std::shared_ptr<FileDownload> & object)>;
    const Stop cancel = [](auto& object) { object->cancleDownload(); };
    const Stop handOutAgain = [&](auto& object) {
        object->cancleDownload();
        ASSERT_EQ(pool->get(), object);
        object->fileDownload(small, "done");
    };
    const Stop drop = [&](auto& object) {
        pool->removeDownload("big.bin");
        object.reset();
    };
    struct Case {
        const char* what;
        bool resultPosted;  // stopped after the hash ended and before its result ran
        Stop stop;
        bool smallFollows;
    };
    const Case cases[] = {
        {"cancelled while hashing", false, cancel, false},
        {"cancelled with the result on its way", true, cancel, false},
        {"handed out again while hashing", false, handOutAgain, true},
        {"handed out again with the result on its way", true, handOutAgain, true},
        {"dropped from the pool while hashing", false, drop, false},
        {"dropped with the result on its way", true, drop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_->calls.clear();
        ::unlink(completePath("small.bin").c_str());
        // the new file has a partial file of its own, hashed after the old one
        writeFile(partialPath("small.bin"), content("small.bin").substr(0, 300));
        signedIn_->clearRequests();
        ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
        {
            WorkerGate gate;
            auto object = pool->get();
            object->setTarget(target_);
            object->fileDownload(big, "done");
            ASSERT_EQ(HashWorker::shared().jobs(), 2u);
            if (c.resultPosted) {
                gate.open();
                ASSERT_TRUE(workerDoneLoopNotServed());
            }
            c.stop(object);
        }
        ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
        if (c.smallFollows) {
            ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
            ASSERT_TRUE(waitForPosts(1));
        }
        drainRunLoop(0.2);
        const Json posts = downloadPosts();
        if (c.smallFollows) {
            ASSERT_EQ(target_->calls.size(), 1u);
            EXPECT_EQ(target_->calls[0].value.text(), completePath("small.bin"));
            EXPECT_EQ(readFile(completePath("small.bin")), content("small.bin"));
            ASSERT_EQ(posts.size(), 1u);
            EXPECT_EQ(posts[0]["headers"].value("Range", ""), "bytes=300-");
        } else {
            EXPECT_TRUE(target_->calls.empty());
            EXPECT_TRUE(posts.empty()) << posts.dump();
        }
        EXPECT_EQ(Paths::fileSize(partialPath("big.bin")), kept);
        EXPECT_FALSE(Paths::exists(completePath("big.bin")));
        EXPECT_TRUE(presenter_->messages.empty());
    }
}

}  // namespace
}  // namespace kelvo::test
