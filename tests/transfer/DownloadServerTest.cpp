#include <gtest/gtest.h>
#include <httplib.h>

#include "DownloadFixture.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo::test {
namespace {

class DownloadServerTest : public DownloadFixture {
  protected:
    // The headers of the last download request the server received since its record was
    // cleared. The server records a request once its answer is out, which can be after the
    // client has dealt with that answer, so the record is waited for.
    Json lastDownloadHeaders() {
        Json headers = Json::object();
        RunLoop::main().runUntil(
            [&] {
                Json requests = signedIn_->requestsOf("download");
                for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
                    if ((*it).value("method", "") == "POST") {
                        headers = (*it)["headers"];
                        return true;
                    }
                }
                return false;
            },
            kWaitSeconds);
        return headers;
    }
    void expectComplete(const Outcome& outcome, const std::string& name) {
        ASSERT_TRUE(outcome.delivered) << (outcome.stalled ? *outcome.stalled : "no answer");
        EXPECT_EQ(*outcome.delivered, completePath(name));
        EXPECT_TRUE(readFile(completePath(name)) == content(name)) << name << " differs";
        EXPECT_FALSE(Paths::exists(partialPath(name)));
        EXPECT_FALSE(Paths::exists(infoPath(name)));
    }
};

TEST_F(DownloadServerTest, FirstDownloadMakesTheCompleteFile) {
    for (const char* name :
         {"small.bin", "medium.bin", "a.download.txt", "报告.doc", "empty.bin"}) {
        SCOPED_TRACE(name);
        auto file = record(name);
        ASSERT_TRUE(file);
        signedIn_->clearRequests();
        expectComplete(download(file), name);
        Json headers = lastDownloadHeaders();
        EXPECT_FALSE(headers.contains("Range")) << headers;
        EXPECT_EQ(headers.value("DI", ""), "kelvo-tablet");
        EXPECT_EQ(headers.value("cname", ""), "kelvo-tablet");
        // the service read the session; its log keeps it masked
        EXPECT_EQ(headers.value("token", ""), "***");
    }
    EXPECT_FALSE(Paths::exists(completePath("a.download")));
}

TEST_F(DownloadServerTest, APartialFileHasItsInformationFile) {
    ASSERT_TRUE(setFaults(R"({"dropAfter":100000})"));
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    auto stalled = download(file);
    ASSERT_TRUE(stalled.stalled);
    EXPECT_EQ(Paths::fileSize(partialPath("medium.bin")), 100000);
    EXPECT_EQ(readFile(infoPath("medium.bin")),
              std::to_string(file->sizeValue()) + "#.#" + file->url() + "#.#/Netdisk/medium.bin");
}

TEST_F(DownloadServerTest, ResumeAppendsAfterPartialFile) {
    const std::string whole = content("medium.bin");
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("medium.bin"), whole.substr(0, 1048579));
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    signedIn_->clearRequests();
    expectComplete(download(file), "medium.bin");
    EXPECT_EQ(lastDownloadHeaders().value("Range", ""), "bytes=1048579-");
}

TEST_F(DownloadServerTest, RangeIgnoredByServerStartsOver) {
    const std::string whole = content("medium.bin");
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("medium.bin"), whole.substr(0, 5000));
    ASSERT_TRUE(setFaults(R"({"ignoreRange":true})"));
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    expectComplete(download(file), "medium.bin");
}

TEST_F(DownloadServerTest, PartialFileOfTheRecordsSizeCompletesOn416) {
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("small.bin"), content("small.bin"));
    auto file = record("small.bin");
    ASSERT_TRUE(file);
    expectComplete(download(file), "small.bin");
}

TEST_F(DownloadServerTest, PartialFileLongerThanTheRecordIsRefused) {
    Paths::ensureFolder(documentFolder());
    const std::string tooLong = content("small.bin") + std::string(500, 'x');
    writeFile(partialPath("small.bin"), tooLong);
    auto file = record("small.bin");
    ASSERT_TRUE(file);
    auto outcome = download(file);
    ASSERT_TRUE(outcome.delivered);
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_EQ(readFile(partialPath("small.bin")), tooLong);
    EXPECT_FALSE(Paths::exists(completePath("small.bin")));
    ASSERT_FALSE(presenter_->messages.empty());
    EXPECT_EQ(presenter_->messages.back(), "下载无法继续.请重新下载.");
}

TEST_F(DownloadServerTest, DroppedConnectionStallsThenResumes) {
    ASSERT_TRUE(setFaults(R"({"dropAfter":100000})"));
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    auto stalled = download(file);
    ASSERT_TRUE(stalled.stalled);
    EXPECT_EQ(*stalled.stalled, "网络连接异常.");
    EXPECT_EQ(presenter_->messages, std::vector<std::string>{"网络连接异常."});
    EXPECT_EQ(presenter_->alerts, std::vector<std::string>{"网络连接异常."});
    EXPECT_EQ(Paths::fileSize(partialPath("medium.bin")), 100000);
    // the stalled object stays busy with its file until it is taken out
    auto pool = FileDownloadPool::pool();
    EXPECT_TRUE(pool->containsFile("medium.bin"));
    pool->removeDownload("medium.bin");
    EXPECT_FALSE(pool->containsFile("medium.bin"));

    signedIn_->server().resetFaults();
    signedIn_->clearRequests();
    expectComplete(download(file), "medium.bin");
    EXPECT_EQ(lastDownloadHeaders().value("Range", ""), "bytes=100000-");
}

TEST_F(DownloadServerTest, SizeMismatchReportsErrorAndKeepsThePartialFile) {
    auto file = record("small.bin");
    ASSERT_TRUE(file);
    file->setSize(Json(1200));
    auto outcome = download(file);
    ASSERT_TRUE(outcome.delivered);
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_EQ(presenter_->alerts, std::vector<std::string>{"文件接收错误,请重新下载."});
    EXPECT_EQ(presenter_->messages, std::vector<std::string>{"下载无法继续.请重新下载."});
    EXPECT_EQ(readFile(partialPath("small.bin")), content("small.bin"));
    EXPECT_TRUE(Paths::exists(infoPath("small.bin")));
    EXPECT_FALSE(Paths::exists(completePath("small.bin")));

    signedIn_->clearRequests();
    download(file);
    EXPECT_EQ(lastDownloadHeaders().value("Range", ""), "bytes=1000-");
}

TEST_F(DownloadServerTest, ContentNotMatchingTheRecordsMd5IsAnError) {
    struct Case {
        const char* name;
        bool resumed;  // half of the file is there before the start
    };
    for (const Case& c : {Case{"medium.bin", false}, Case{"medium.bin", true}}) {
        SCOPED_TRACE(c.resumed ? "resumed" : "fresh");
        presenter_->alerts.clear();
        Paths::ensureFolder(documentFolder());
        if (c.resumed) {
            writeFile(partialPath(c.name), content(c.name).substr(0, 1500000));
        }
        auto file = record(c.name);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->md5().size(), 32u);
        file->setMd5("0123456789abcdef0123456789abcdef");
        auto outcome = download(file);
        ASSERT_TRUE(outcome.delivered);
        EXPECT_EQ(*outcome.delivered, "error");
        EXPECT_EQ(presenter_->alerts, std::vector<std::string>{"文件接收错误,请重新下载."});
        EXPECT_FALSE(Paths::exists(partialPath(c.name)));
        EXPECT_FALSE(Paths::exists(infoPath(c.name)));
        EXPECT_FALSE(Paths::exists(completePath(c.name)));
    }
}

TEST_F(DownloadServerTest, ResumedContentIsCheckedAgainstTheRecordsMd5) {
    // a partial file whose first bytes are wrong has the right size at the end, but not
    // the right content: the check covers what an earlier attempt left as well
    std::string wrong = content("medium.bin").substr(0, 200000);
    wrong[1234] ^= 0x5a;
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath("medium.bin"), wrong);
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    auto outcome = download(file);
    ASSERT_TRUE(outcome.delivered);
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_FALSE(Paths::exists(partialPath("medium.bin")));
    // the next start begins anew and ends right
    expectComplete(download(file), "medium.bin");
}

TEST_F(DownloadServerTest, ExpiredAddressFetchesFreshAttributesAndGoesOn) {
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    ASSERT_TRUE(setFaults(R"({"expireUrls":true})"));
    auto pool = FileDownloadPool::pool();
    auto first = pool->get();
    first->setTarget(target_);
    first->fileDownload(file, "done");
    const auto started = first->generation();
    // the fresh address is asked once the first answer said "expired"; from then on
    // addresses are valid again
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            if (first->generation() == started) {
                return false;
            }
            signedIn_->server().resetFaults();
            return true;
        },
        kWaitSeconds));
    ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
    EXPECT_EQ(target_->calls[0].value.text(), completePath("medium.bin"));
    EXPECT_EQ(readFile(completePath("medium.bin")), content("medium.bin"));
    // the first object stays busy with its file; a second one carried the download
    EXPECT_FALSE(first->downloaded());
    EXPECT_EQ(first->fileList(), file);
    EXPECT_EQ(target_->calls.size(), 1u);
}

TEST_F(DownloadServerTest, AnAddressOfASignedOutSessionIsAskedForAgain) {
    auto file = record("medium.bin");
    ASSERT_TRUE(file);
    // the session that got the address signs out; the client signs in again
    const std::string ended = IZENTCommon::session().value("session");
    httplib::Client http("127.0.0.1", signedIn_->server().port());
    ASSERT_TRUE(http.Get("/logout.php?sid=" + ended + "&ts=1&key=2"));
    ASSERT_EQ(SignedInServer::signIn("alice", "alice-pass"), "YES");
    ASSERT_NE(IZENTCommon::session().value("session"), ended);
    signedIn_->clearRequests();
    expectComplete(download(file), "medium.bin");
    // the old address was refused as expired, and the attributes gave a new one
    EXPECT_FALSE(signedIn_->requestsOf("mox.vfs.getattr").empty());
}

TEST_F(DownloadServerTest, ExpiredAddressOfAFileThatIsGoneReportsError) {
    auto file = record("gone.bin");
    ASSERT_TRUE(file);
    // the fresh attributes are asked for a path that no longer exists
    file->setParent("/Netdisk/已删除的文件夹/");
    ASSERT_TRUE(setFaults(R"({"expireUrls":true})"));
    auto outcome = download(file);
    ASSERT_TRUE(outcome.delivered);
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_FALSE(FileDownloadPool::pool()->containsFile("gone.bin"));
    EXPECT_FALSE(Paths::exists(completePath("gone.bin")));
}

TEST_F(DownloadServerTest, AddressesThatKeepExpiringEndWithError) {
    auto file = record("small.bin");
    ASSERT_TRUE(file);
    ASSERT_TRUE(setFaults(R"({"expireUrls":true})"));
    auto outcome = download(file);
    ASSERT_TRUE(outcome.delivered);
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_EQ(signedIn_->requestsOf("mox.vfs.getattr").size() >= 1, true);
}

TEST_F(DownloadServerTest, OnlyWifiNeverRefusesALoopbackTransfer) {
    Config::config()->onlyWifi = 1;
    auto file = record("small.bin");
    ASSERT_TRUE(file);
    expectComplete(download(file), "small.bin");
    EXPECT_TRUE(presenter_->messages.empty());
}

TEST_F(DownloadServerTest, CancelledObjectReusedWritesOnlyTheNewFile) {
    auto medium = record("medium.bin");
    auto small = record("small.bin");
    ASSERT_TRUE(medium && small);
    auto pool = FileDownloadPool::pool();
    auto object = pool->get();
    object->setTarget(target_);
    object->fileDownload(medium, "done");
    const auto old = object->generation();
    object->cancleDownload();
    EXPECT_TRUE(object->downloaded());
    EXPECT_EQ(pool->get(), object);
    object->fileDownload(small, "done");
    // events of the cancelled transfer that arrive late are dropped
    object->didFinishLoading(old);
    object->didFailWithError(old, HttpFailure{28, "The request timed out", ""});
    ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
    EXPECT_EQ(target_->calls[0].value.text(), completePath("small.bin"));
    EXPECT_EQ(readFile(completePath("small.bin")), content("small.bin"));
    EXPECT_FALSE(Paths::exists(partialPath("medium.bin")));
    EXPECT_FALSE(Paths::exists(completePath("medium.bin")));
}

TEST_F(DownloadServerTest, CancelledMidwayThenRestartedResumesTheSameFile) {
    ASSERT_TRUE(setFaults(R"({"latencyMs":50})"));
    auto file = record("big.bin");
    ASSERT_TRUE(file);
    auto pool = FileDownloadPool::pool();
    auto object = pool->get();
    object->setTarget(target_);
    object->fileDownload(file, "done");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return Paths::fileSize(partialPath("big.bin")) > 0; }, kWaitSeconds));
    object->cancleDownload();
    const int64_t kept = Paths::fileSize(partialPath("big.bin"));
    drainRunLoop(0.2);
    EXPECT_EQ(Paths::fileSize(partialPath("big.bin")), kept);
    EXPECT_TRUE(target_->calls.empty());
    signedIn_->server().resetFaults();
    expectComplete(download(file), "big.bin");
}

// A history entry whose information file is gone has no address (nor size): the download
// asks the service for the file's attributes first and resumes, or ends when the service
// has no such file, instead of stalling on an empty address.
TEST_F(DownloadServerTest, EntryWithoutAnAddressAsksForItFirst) {
    const std::string name = "medium.bin";
    Paths::ensureFolder(documentFolder());
    writeFile(partialPath(name), content(name).substr(0, 1000));
    signedIn_->clearRequests();
    auto entry = FileInfo::fromDictNeedRease(
        {{"name", name}, {"size", ""}, {"url", ""}, {"parent", "/Netdisk/" + name}});
    expectComplete(download(entry), name);
    EXPECT_EQ(lastDownloadHeaders().value("Range", ""), "bytes=1000-");

    // the scan of a partial file without its information file knows nothing but the name
    writeFile(partialPath("small.bin"), content("small.bin").substr(0, 10));
    auto lost = FileInfo::fromDictNeedRease(
        {{"name", "small.bin"}, {"size", ""}, {"url", ""}, {"parent", ""}});
    auto outcome = download(lost);
    ASSERT_TRUE(outcome.delivered) << (outcome.stalled ? *outcome.stalled : "no answer");
    EXPECT_EQ(*outcome.delivered, "error");
    EXPECT_EQ(readFile(partialPath("small.bin")), content("small.bin").substr(0, 10));
}

// Fresh attributes asked for by a transfer that was cancelled meanwhile, and the object
// handed out again, belong to nothing: they neither change nor restart the new download.
TEST_F(DownloadServerTest, FreshAttributesOfACancelledTransferAreDropped) {
    auto medium = record("medium.bin");
    auto small = record("small.bin");
    ASSERT_TRUE(medium && small);
    ASSERT_TRUE(setFaults(R"({"expireUrls":true,"latencyMs":300})"));
    auto object = FileDownloadPool::pool()->get();
    object->setTarget(target_);
    object->fileDownload(medium, "done");
    const auto started = object->generation();
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return object->generation() != started; }, kWaitSeconds));
    // the attributes are on their way; the object is cancelled and starts another file
    object->cancleDownload();
    signedIn_->server().resetFaults();
    object->fileDownload(small, "done");
    ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
    drainRunLoop(1.0);
    ASSERT_EQ(target_->calls.size(), 1u);
    EXPECT_EQ(target_->calls[0].value.text(), completePath("small.bin"));
    EXPECT_EQ(readFile(completePath("small.bin")), content("small.bin"));
    EXPECT_FALSE(Paths::exists(completePath("medium.bin")));
    EXPECT_FALSE(Paths::exists(partialPath("medium.bin")));
}

}  // namespace
}  // namespace kelvo::test
