#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/FileInfo.h"
#include "support/LoopbackServer.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo::test {
namespace {

constexpr double kWaitSeconds = 15;

// The download's side of the protocol against a loopback server that answers as each test
// needs: the request it sends and what it makes of answers the reference service never gives.
class DownloadProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        IZENTCommon::session().set("session", "session-of-test");
        presenter_ = RecordingPresenter::install();
        target_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"done:"});
        FileDownloadPool::resetForTesting();
        Paths::ensureFolder(folder());
    }
    void TearDown() override { FileDownloadPool::resetForTesting(); }

    std::string folder() const { return IZENTCommon::documentFolder(); }
    std::string partial(const std::string& name) const {
        return folder() + "/" + name + ".download";
    }

    std::shared_ptr<FileInfo> file(const std::string& name, Json size, const std::string& url) {
        auto info = FileInfo::fromDictNeedRease(
            {{"name", name}, {"type", "File"}, {"size", size}, {"url", url}, {"md5", ""}});
        info->setParent("/Netdisk/");
        return info;
    }
    // Starts a download object and waits for its report.
    std::optional<std::string> run(const std::shared_ptr<FileInfo>& info) {
        auto object = FileDownloadPool::pool()->get();
        object->setTarget(target_);
        object->fileDownload(info, "done");
        if (!target_->waitForCalls(1, kWaitSeconds)) {
            return std::nullopt;
        }
        return target_->calls.back().value.text();
    }

    TempHome home_;
    LoopbackServer server_;
    std::shared_ptr<RecordingPresenter> presenter_;
    std::shared_ptr<RecordingTarget> target_;
};

TEST_F(DownloadProtocolTest, RequestIsAnEmptyPostWithTheSessionHeadersAndRange) {
    server_.stream("/dl/a", 1000, false);
    writeFile(partial("a.txt"), LoopbackServer::pattern(0, 400));
    auto result = run(file("a.txt", 1000, server_.url("/dl/a")));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, folder() + "/a.txt");
    EXPECT_EQ(readFile(folder() + "/a.txt"), LoopbackServer::pattern(0, 1000));
    auto requests = server_.requests();
    ASSERT_FALSE(requests.empty());
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.header("Range").value_or(""), "bytes=400-");
    EXPECT_EQ(request.header("token").value_or(""), "session-of-test");
    EXPECT_EQ(request.header("DI").value_or(""), "kelvo-tablet");
    EXPECT_EQ(request.header("cname").value_or(""), "kelvo-tablet");
}

TEST_F(DownloadProtocolTest, SideRequestGoesToTheFinalAddressWithoutTakingItsBody) {
    server_.redirect("/dl/moved", 302, "/dl/final");
    server_.stream("/dl/final", 300000, false);
    auto result = run(file("moved.bin", 300000, server_.url("/dl/moved")));
    ASSERT_TRUE(result);
    EXPECT_EQ(readFile(folder() + "/moved.bin"), LoopbackServer::pattern(0, 300000));
    drainRunLoop(0.2);
    bool sideRequest = false;
    for (const auto& request : server_.requests()) {
        if (request.method == "GET" && request.path == "/dl/final") {
            sideRequest = true;
            EXPECT_EQ(request.header("token").value_or(""), "session-of-test");
        }
    }
    EXPECT_TRUE(sideRequest);
}

TEST_F(DownloadProtocolTest, AnswersThatDoNotContinueThePartialFileAreRefused) {
    struct Case {
        const char* what;
        int status;
        const char* contentRange;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"206 from the start", 206, "bytes 0-999/1000", LoopbackServer::pattern(0, 1000)},
        {"206 past the end of the partial file", 206, "bytes 500-999/1000",
         LoopbackServer::pattern(500, 500)},
        {"206 without Content-Range", 206, "", LoopbackServer::pattern(400, 600)},
        {"an error page", 500, "", "<html>server error</html>"},
        {"a refusal", 403, "", "{\"error\":\"access denied\"}"},
        {"416 for a partial file short of the size", 416, "bytes */1000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target_->calls.clear();
        presenter_->messages.clear();
        const std::string kept = LoopbackServer::pattern(0, 400);
        writeFile(partial("r.bin"), kept);
        server_.route("*", "/dl/r", [c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (*c.contentRange) {
                res.set_header("Content-Range", c.contentRange);
            }
            res.set_content(c.body, "application/octet-stream");
        });
        auto result = run(file("r.bin", 1000, server_.url("/dl/r")));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, "error");
        EXPECT_EQ(readFile(partial("r.bin")), kept);
        EXPECT_FALSE(Paths::exists(folder() + "/r.bin"));
        EXPECT_EQ(presenter_->messages, std::vector<std::string>{"下载无法继续.请重新下载."});
        EXPECT_FALSE(FileDownloadPool::pool()->containsFile("r.bin"));
    }
}

TEST_F(DownloadProtocolTest, OffsetsBeyondTwoGibibytesResume) {
    // a sparse partial file stands for 3 GiB already received
    const int64_t have = 3LL << 30;
    const std::string tail = "xyz";
    {
        std::string path = partial("huge.iso");
        writeFile(path, "");
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(have)), 0);
    }
    server_.route("*", "/dl/huge", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Range") != "bytes=" + std::to_string(have) + "-") {
            res.status = 400;
            return;
        }
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(have) + "-" +
                                            std::to_string(have + 2) + "/" +
                                            std::to_string(have + 3));
        res.set_content(tail, "application/octet-stream");
    });
    auto result = run(file("huge.iso", std::to_string(have + 3), server_.url("/dl/huge")));
    ASSERT_TRUE(result);
    std::string complete = folder() + "/huge.iso";
    EXPECT_EQ(*result, complete);
    EXPECT_EQ(Paths::fileSize(complete), have + 3);
    std::string end(3, '\0');
    FILE* in = std::fopen(complete.c_str(), "rb");
    ASSERT_TRUE(in);
    ASSERT_EQ(::fseeko(in, static_cast<off_t>(have), SEEK_SET), 0);
    ASSERT_EQ(std::fread(end.data(), 1, 3, in), 3u);
    std::fclose(in);
    EXPECT_EQ(end, tail);
}

TEST_F(DownloadProtocolTest, UnwritablePartialFileDoesNotStart) {
    server_.stream("/dl/ro", 1000, false);
    // a read-only file stops every user but root; a folder in its place stops root too
    writeFile(partial("ro.bin"), "abc");
    ::chmod(partial("ro.bin").c_str(), 0444);
    ASSERT_TRUE(Paths::ensureFolder(partial("dir.bin")));
    for (const char* name : {"ro.bin", "dir.bin"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "ro.bin" && ::geteuid() == 0) {
            continue;  // root may write any file
        }
        auto object = FileDownloadPool::pool()->get();
        object->setTarget(target_);
        object->fileDownload(file(name, 1000, server_.url("/dl/ro")), "done");
        drainRunLoop(0.3);
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_TRUE(target_->calls.empty());
        EXPECT_FALSE(object->downloaded());
    }
}

TEST_F(DownloadProtocolTest, UnsafeNamesNeverBecomePaths) {
    server_.stream("/dl/x", 10, false);
    for (const char* name : {"../escape.bin", "a/b.bin", "..", ""}) {
        SCOPED_TRACE(name);
        target_->calls.clear();
        auto result = run(file(name, 10, server_.url("/dl/x")));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, "error");
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(Paths::exists(Paths::deletingLastComponent(folder()) + "/escape.bin.download"));
}

TEST_F(DownloadProtocolTest, PartialFileRemovedDuringTheTransferIsNotRecreatedFromTheMiddle) {
    const std::size_t size = 4 << 20;
    server_.route("*", "/dl/slow", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream",
            [&, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                if (sent >= size) {
                    sink.done();
                    return true;
                }
                server_.wait(0.01);
                std::string piece = LoopbackServer::pattern(sent, 65536);
                sent += piece.size();
                return sink.write(piece.data(), piece.size());
            });
    });
    auto object = FileDownloadPool::pool()->get();
    object->setTarget(target_);
    object->fileDownload(file("gone.bin", static_cast<int64_t>(size), server_.url("/dl/slow")),
                         "done");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return Paths::fileSize(partial("gone.bin")) > 0; },
                                         kWaitSeconds));
    ::unlink(partial("gone.bin").c_str());
    ASSERT_TRUE(target_->waitForCalls(1, kWaitSeconds));
    EXPECT_EQ(target_->calls[0].value.text(), "error");
    EXPECT_FALSE(Paths::exists(partial("gone.bin")));
}

}  // namespace
}  // namespace kelvo::test
