/*
 * Runs FileDownload objects from the pool against a LoopbackServer whose routes each test sets,
 * and checks the request sent and the outcome. SetUp stores a session value, installs a recording
 * presenter for user messages and a recording target for reports, and makes sure the document
 * folder exists. run gets an object, points it at the target, starts it with "done" and waits for
 * one report, whose text is the complete file's path on success or "error". Partial files carry
 * the name plus .download in the document folder, and tests seed them to check resuming.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <iterator>
#include <memory>

#include "app/IZENTCommon.h"
#include "app/NetworkInterfaces.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "support/LoopbackServer.h"
#include "support/Patience.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo::test {
namespace {

// The download's side of the protocol against a loopback server that answers as each test
// needs: the request it sends and what it makes of answers the reference service never gives.
class DownloadProtocolTest : public ::testing::Test {
  protected:
    // The token header of every request must carry this value.
    void SetUp() override {
        IZENTCommon::session().set("session", "session-of-test");
        presenter_ = RecordingPresenter::install();
        // Set up with "done:", matching the "done" each download here is started with.
        target_ = std::make_shared<RecordingTarget>(std::vector<std::string>{"done:"});
        FileDownloadPool::resetForTesting();
        Paths::ensureFolder(folder());
    }
    void TearDown() override { FileDownloadPool::resetForTesting(); }

    std::string folder() const { return IZENTCommon::documentFolder(); }
    std::string partial(const std::string& name) const {
        return folder() + "/" + name + ".download";
    }

    // size is a Json, so a test can pass a number or, beyond 32 bits, a string; the parent
    // /Netdisk/ places the file on the remote disk.
    std::shared_ptr<FileInfo> file(const std::string& name, Json size, const std::string& url,
                                   const std::string& md5 = "") {
        auto info = FileInfo::fromDictNeedRease(
            {{"name", name}, {"type", "File"}, {"size", size}, {"url", url}, {"md5", md5}});
        info->setParent("/Netdisk/");
        return info;
    }
    // Starts a download object and waits for its report.
    std::optional<std::string> run(const std::shared_ptr<FileInfo>& info) {
        auto object = FileDownloadPool::pool()->get();
        object->setTarget(target_);
        object->fileDownload(info, "done");
        // nullopt means no report within kWaitSeconds; callers assert on it so a hang fails
        // instead of reading calls.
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

// 400 bytes already on disk must produce Range: bytes=400- on a POST with an empty body and the
// token, DI and cname headers, and the remaining 600 bytes complete the file.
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

// A 302 leads to /dl/final; besides the download, a GET must reach that final address with the
// token header, and drainRunLoop gives it time to arrive after the report.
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

// With 400 bytes kept, each answer starts at the wrong offset (0 or 500), lacks Content-Range, is
// an error status, or is a 416 while the file is short of its 1000 bytes; each must end in
// "error", keep those 400 bytes, make no complete file, show exactly one message and release the
// file from the pool.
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
        // Recorders are cleared and the partial file rewritten, so every case starts from the same
        // 400 bytes.
        target_->calls.clear();
        presenter_->messages.clear();
        const std::string kept = LoopbackServer::pattern(0, 400);
        writeFile(partial("r.bin"), kept);
        // The route answers any method and holds its own copy of the case.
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

// 3 << 30 is 3221225472; the server accepts only Range bytes=3221225472- and answers Content-Range
// bytes 3221225472-3221225474/3221225475, so an offset cut to 32 bits gets a 400.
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
    // The size goes in as a string of the 64-bit number.
    auto result = run(file("huge.iso", std::to_string(have + 3), server_.url("/dl/huge")));
    ASSERT_TRUE(result);
    std::string complete = folder() + "/huge.iso";
    EXPECT_EQ(*result, complete);
    EXPECT_EQ(Paths::fileSize(complete), have + 3);
    std::string end(3, '\0');
    // fseeko takes an off_t offset, which reaches past 2 GiB, and the 3 bytes read there must be
    // the tail.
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
    // A folder at the partial file's path.
    ASSERT_TRUE(Paths::ensureFolder(partial("dir.bin")));
    for (const char* name : {"ro.bin", "dir.bin"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "ro.bin" && ::geteuid() == 0) {
            continue;  // root may write any file
        }
        // Neither case may send a request or report to the target, and downloaded() stays false.
        auto object = FileDownloadPool::pool()->get();
        object->setTarget(target_);
        object->fileDownload(file(name, 1000, server_.url("/dl/ro")), "done");
        drainRunLoop(0.3);
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_TRUE(target_->calls.empty());
        EXPECT_FALSE(object->downloaded());
    }
}

// Names with a separator, a parent reference or nothing at all end in "error" with no request
// sent, and no partial file appears one folder up.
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

// A remote file may carry the name of one of the client's own files or of another file's
// traces; writing it would replace the backup map, the listing cache or a partial file.
TEST_F(DownloadProtocolTest, ReservedNamesAreRefusedBeforeAnyByte) {
    server_.stream("/dl/x", 10, false);
    // These files and folders exist under reserved names before the run; the refused names add
    // suffixes such as .download, .fileinfo and .thumbnail, a 265x200 prefix and a temporary
    // variant of chahe.data.
    const char* kept[] = {"backIphoto.data", "chahe.data",     "backFileList.data",
                          "isShow.data",     "b.txt.download", "b.txt.fileinfo",
                          "b.png.thumbnail", "265x200b.png",   "48x48b.png"};
    for (const char* name : kept) {
        writeFile(folder() + "/" + name, std::string("own ") + name);
    }
    for (const char* own : {"data", "history", "iphoto", "docs.pdf"}) {
        ASSERT_TRUE(Paths::ensureFolder(folder() + "/" + own));
    }
    std::vector<std::string> names(std::begin(kept), std::end(kept));
    for (const char* name : {"data", "history", "iphoto", "a.download", "a.fileinfo", "a.thumbnail",
                             "265x200a", "chahe.data.tmp-AbC123", "docs.pdf"}) {
        names.emplace_back(name);
    }
    // Each name ends in "error" with one message and no partial file; afterwards no request has
    // reached the server, and every kept file and the docs.pdf folder are unchanged.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        target_->calls.clear();
        presenter_->messages.clear();
        auto result = run(file(name, 10, server_.url("/dl/x")));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, "error");
        EXPECT_EQ(presenter_->messages, std::vector<std::string>{"文件名不合法."});
        EXPECT_FALSE(Paths::exists(partial(name)));
    }
    EXPECT_TRUE(server_.requests().empty());
    for (const char* name : kept) {
        EXPECT_EQ(readFile(folder() + "/" + name), std::string("own ") + name);
    }
    EXPECT_TRUE(Paths::isFolder(folder() + "/docs.pdf"));
}

// A folder that appears in the complete file's place while the bytes arrive is not the
// downloaded file.
TEST_F(DownloadProtocolTest, FolderInTheCompleteFilesPlaceIsNoSuccess) {
    // The handler puts a folder at the complete file's path before sending the 1 MiB body, so when
    // the bytes end that place is taken; the result must be "error" and the folder must stay.
    const std::size_t size = 1 << 20;
    server_.route("*", "/dl/late", [&](const httplib::Request&, httplib::Response& res) {
        Paths::ensureFolder(folder() + "/late.bin");
        res.set_content(LoopbackServer::pattern(0, size), "application/octet-stream");
    });
    auto result = run(file("late.bin", static_cast<int64_t>(size), server_.url("/dl/late")));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "error");
    EXPECT_TRUE(Paths::isFolder(folder() + "/late.bin"));
}

// Only a digest can be checked: a record whose "md5" is something else downloads as if it
// had none, and is neither deleted nor reported "error".
TEST_F(DownloadProtocolTest, Md5ThatIsNoDigestIsNotChecked) {
    server_.stream("/dl/m", 1000, false);
    const std::string content = LoopbackServer::pattern(0, 1000);
    const std::string digest = IZENTCommon::dataMD5(content);
    // Short, non-hex or 33-character values, and the right digest in either letter case, all
    // deliver the file; only a well-formed 32-digit hex value that differs from the content's
    // digest is refused.
    const struct {
        std::string md5;
        bool delivered;
    } cases[] = {
        {"-", true},
        {" ", true},
        {"0123abcd", true},
        {std::string(32, 'z'), true},
        {digest + "0", true},
        {digest, true},
        {[&] {
             std::string upper = digest;
             for (char& c : upper) {
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
             return upper;
         }(),
         true},
        {std::string(32, '0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.md5);
        target_->calls.clear();
        ::unlink((folder() + "/m.bin").c_str());
        auto result = run(file("m.bin", 1000, server_.url("/dl/m"), c.md5));
        ASSERT_TRUE(result);
        if (c.delivered) {
            EXPECT_EQ(*result, folder() + "/m.bin");
            EXPECT_EQ(readFile(folder() + "/m.bin"), content);
        } else {
            EXPECT_EQ(*result, "error");
            EXPECT_FALSE(Paths::exists(folder() + "/m.bin"));
        }
    }
}

// The Wi-Fi-only setting inside the download itself, against a server on an address of this
// machine that is not loopback (loopback transfers are never refused), with the device's
// interfaces as a machine on a mobile connection with containers running would show them.
TEST_F(DownloadProtocolTest, OffWifiTheDownloadIsRefusedBeforeAnyByte) {
    // A non-loopback address of this machine, so the Wi-Fi check applies; without one the test is
    // skipped.
    std::string address;
    for (const std::string& candidate : NetworkInterfaces::upIPv4Addresses()) {
        if (candidate.rfind("127.", 0) != 0) {
            address = candidate;
            break;
        }
    }
    if (address.empty()) {
        GTEST_SKIP() << "this machine has no address but loopback";
    }
    LoopbackServer local(address);
    local.stream("/dl/w", 1000, false);
    // Each entry is up, has IPv4 and a carrier; mobile lists loopback, two virtual interfaces and
    // one physical non-wireless interface, while wifi adds a physical wireless one.
    auto device = [](const char* name, bool physical, bool wireless, int arp) {
        NetworkInterfaces::Interface i;
        i.name = name;
        i.up = i.hasIPv4 = i.carrier = true;
        i.physical = physical;
        i.wireless = wireless;
        i.arpType = arp;
        return i;
    };
    auto lo = device("lo", false, false, 772);
    lo.loopback = true;
    const std::vector<NetworkInterfaces::Interface> mobile = {
        lo, device("docker0", false, false, 1), device("veth9f", false, false, 1),
        device("wwan0", true, false, 519)};
    const std::vector<NetworkInterfaces::Interface> wifi = {lo, device("wlan0", true, true, 1)};
    // Restore puts the interface list and onlyWifi back at scope exit, even after a failed ASSERT;
    // onlyWifi is read when Restore is built, before it is set to 1.
    struct Restore {
        ~Restore() {
            NetworkInterfaces::setListForTesting({});
            Config::config()->onlyWifi = onlyWifi;
        }
        int onlyWifi = Config::config()->onlyWifi;
    } restore;
    Config::config()->onlyWifi = 1;

    NetworkInterfaces::setListForTesting([&] { return mobile; });
    auto object = FileDownloadPool::pool()->get();
    object->setTarget(target_);
    object->fileDownload(file("w.bin", 1000, local.url("/dl/w")), "done");
    // On the mobile list the object finishes without a report: one message, no call to the target,
    // and neither a partial nor a complete file.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return object->downloaded(); }, kWaitSeconds));
    drainRunLoop(0.3);
    EXPECT_EQ(presenter_->messages, std::vector<std::string>{"仅在wifi环境下下载."});
    EXPECT_TRUE(target_->calls.empty());
    EXPECT_FALSE(Paths::exists(partial("w.bin")));
    EXPECT_FALSE(Paths::exists(folder() + "/w.bin"));

    // With a wireless interface the same download goes through.
    NetworkInterfaces::setListForTesting([&] { return wifi; });
    auto result = run(file("w.bin", 1000, local.url("/dl/w")));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, folder() + "/w.bin");
}

TEST_F(DownloadProtocolTest, PartialFileRemovedDuringTheTransferIsNotRecreatedFromTheMiddle) {
    // The handler sends 64 KiB pieces of a 4 MiB body with 0.01 s pauses, so the transfer is still
    // running when the partial file is first seen non-empty and removed; the download must then
    // end in "error" without writing a new partial file.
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
