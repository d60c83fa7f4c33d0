/*
 * Tests how IStyle::getResize and ThumbnailFetch fetch, keep and hand over file thumbnails. Kept
 * pictures lie in the document folder as "<name>.thumbnail" and serve later calls. The tests also
 * cover which names and answers give no picture. ThumbnailTest signs in to a demo kelvo-server and
 * skips when none runs. ThumbnailPool points the "rest" endpoint at a loopback peer whose
 * thumbnail call answers with a /pic/ address for the asked name. Both fixtures install a default
 * ConfigFile in TearDown, so no test sees another's endpoints.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "files/IStyle.h"
#include "files/ThumbnailFetch.h"
#include "support/LoopbackServer.h"
#include "support/RecordingTarget.h"
#include "support/ServiceCalls.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::kResize;

using test::SignedInServer;

// A minimal file record: a name, the folder it lies in and the type File.
Json picture(const std::string& parent, const std::string& name) {
    return {{"name", name}, {"parent", parent}, {"type", "File"}};
}

// The kept path depends on the name alone, not on the parent. That is why two files of one name in
// different folders share one thumbnail.
std::string keptFile(const std::string& name) {
    return IZENTCommon::documentFolder() + "/" + name + ".thumbnail";
}

TEST(ThumbnailAddress, IsFromTheFirstHttpToTheEndLessTwoCharacters) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"url":"http://h/t/1.png"})", "http://h/t/1.png"},
        {"x http:ab", "http:"},
        {"http:", "htt"},
        {"no address", std::nullopt},
        {"", std::nullopt},
        {"https://h/x", std::nullopt},
    };
    for (const auto& [answer, address] : cases) {
        EXPECT_EQ(IStyle::thumbnailAddress(answer), address) << answer;
    }
}

// The demo account, whose /Netdisk/图片 holds 风景.png and beach.jpg.
class ThumbnailTest : public ::testing::Test {
  protected:
    // GTEST_SKIP inside SetUp skips the test body, so the sign-in assertion only runs against a
    // server that started.
    void SetUp() override {
        service_ = std::make_unique<SignedInServer>(
            folder_.path(), std::vector<std::string>{"--demo"}, "demo", "demo123");
        if (!service_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(service_->signedIn());
    }
    void TearDown() override { ConfigFile::install(ConfigFile()); }

    // Counts the requests the server recorded under kResize; the tests use it to tell a fetch from
    // a use of the kept file.
    std::size_t resizeCalls() const { return service_->requestsOf(kResize).size(); }

    // Members are built in this order and destroyed in reverse, so the server goes before its
    // folder and the temporary home.
    test::TempHome home_;
    test::TempFolder folder_;
    std::unique_ptr<SignedInServer> service_;
};

TEST_F(ThumbnailTest, FetchedPictureIsKeptAndTheKeptOneServesTheNextCall) {
    auto bytes = IStyle::getResize(picture("/Netdisk/图片/", "风景.png"));
    ASSERT_TRUE(bytes);
    // The returned bytes start with the PNG header, and the same bytes are written to the kept
    // file.
    EXPECT_EQ(bytes->substr(0, 4), "\x89PNG");
    EXPECT_EQ(test::readFile(keptFile("风景.png")), *bytes);
    EXPECT_EQ(resizeCalls(), 1u);
    auto params = service_->requestsOf(kResize)[0]["params"];
    EXPECT_EQ(params["width"], "48");
    EXPECT_EQ(params["height"], "48");

    // Same bytes while the resize count stays at 1, so this call was served from the kept file.
    EXPECT_EQ(IStyle::getResize(picture("/Netdisk/图片/", "风景.png")), bytes);
    EXPECT_EQ(resizeCalls(), 1u);
}

// An empty kept file must not be served as a picture: it is replaced by a fetched one larger than
// kMinPictureBytes, with one resize call.
TEST_F(ThumbnailTest, EmptyKeptFileIsDeletedAndFetchedAgain) {
    Paths::ensureFolder(IZENTCommon::documentFolder());
    test::writeFile(keptFile("beach.jpg"), "");
    auto bytes = IStyle::getResize(picture("/Netdisk/图片/", "beach.jpg"));
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), ThumbnailFetch::kMinPictureBytes);
    EXPECT_EQ(resizeCalls(), 1u);
    EXPECT_EQ(test::readFile(keptFile("beach.jpg")), *bytes);
}

TEST_F(ThumbnailTest, TwoFilesOfOneNameShareTheirThumbnail) {
    auto first = IStyle::getResize(picture("/Netdisk/图片/", "风景.png"));
    ASSERT_TRUE(first);
    auto second = IStyle::getResize(picture("/Netdisk/别处/", "风景.png"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(resizeCalls(), 1u);
}

TEST_F(ThumbnailTest, NoPictureForAMissingFileOrAnUnsafeName) {
    // The server is asked once for the missing file, which is why the count is 1, yet nothing is
    // kept.
    EXPECT_FALSE(IStyle::getResize(picture("/Netdisk/图片/", "none.png")));
    EXPECT_FALSE(Paths::exists(keptFile("none.png")));
    EXPECT_EQ(resizeCalls(), 1u);

    // Path separators, an empty name, "..", a missing or non-text name and a non-object record all
    // give nothing. The resize count stays at 1, so none of them reaches the server.
    const Json unsafe[] = {picture("/Netdisk/", "../x.png"),
                           picture("/Netdisk/", "a/b.png"),
                           picture("/Netdisk/", ""),
                           picture("/Netdisk/", ".."),
                           Json{{"parent", "/Netdisk/"}},
                           Json{{"name", 5}},
                           Json::array()};
    for (const auto& record : unsafe) {
        EXPECT_FALSE(IStyle::getResize(record)) << record.dump();
    }
    EXPECT_EQ(resizeCalls(), 1u);
}

// A peer whose thumbnail call names a picture address of its own; "tiny" pictures have
// 10 bytes. It notes how many thumbnail calls it held at once.
class ThumbnailPool : public ::testing::Test {
  protected:
    // userPath is set before documentFolder is asked, so the folder created and used is this
    // fixture's user folder.
    void SetUp() override {
        IZENTCommon::userPath("pool");
        Paths::ensureFolder(IZENTCommon::documentFolder());
        ConfigFile config;
        config.set("endpoints", "rest", peer_.url("/"));
        ConfigFile::install(config);
        // The peer's thumbnail call counts how many calls it holds at once and waits 0.1 so that
        // concurrent calls overlap. It then answers with a /pic/ address for the last component of
        // the first "files" entry.
        peer_.route(
            "GET", "/rest.php", [this](const httplib::Request& req, httplib::Response& res) {
                const int now = ++active_;
                int seen = most_.load();
                // On failure compare_exchange_weak reloads seen, so the loop ends once most_ is at
                // least now; most_ only ever rises.
                while (now > seen && !most_.compare_exchange_weak(seen, now)) {
                }
                peer_.wait(0.1);
                --active_;
                // Parsing without exceptions gives a discarded value for bad text, which fails the
                // array check and leaves the name empty.
                Json files = Json::parse(req.get_param_value("files"), nullptr, false);
                std::string name;
                if (files.is_array() && !files.empty() && files[0].is_string()) {
                    name = Paths::lastComponent(files[0].get<std::string>());
                }
                res.set_content(R"({"url":")" + peer_.url("/pic/" + name) + R"("})", "text/plain");
            });
    }
    void TearDown() override { ConfigFile::install(ConfigFile()); }

    void servePicture(const std::string& name, std::size_t bytes) {
        peer_.route("GET", "/pic/" + name,
                    [bytes](const httplib::Request&, httplib::Response& res) {
                        res.set_content(std::string(bytes, 'p'), "image/png");
                    });
    }

    test::TempHome home_;
    test::LoopbackServer peer_;
    // Atomic because the handler runs on the loopback server's threads while the test reads the
    // values.
    std::atomic<int> active_{0};
    std::atomic<int> most_{0};
};

// An expired picture address leads to the service's page "redirect.html", which comes with
// status 200 as a picture does; neither it nor an answer that says it is no picture becomes
// the thumbnail.
TEST_F(ThumbnailPool, AnswersThatAreNoPictureAreNeitherKeptNorShown) {
    const std::string bytes(64, 'p');
    auto serve = [&](const std::string& path, const char* type) {
        peer_.route("GET", path, [bytes, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(bytes, type);
        });
    };
    // Four cases serve the same 64 bytes, and the redirect target does too. The status is 200 each
    // time, so only the content type, or the redirect, tells a picture apart.
    serve("/pic/page.png", "text/html; charset=utf-8");
    serve("/pic/answer.png", "application/json");
    peer_.redirect("/pic/expired.png", 302, "/redirect.html");
    serve("/redirect.html", "image/png");
    // Accepted like octet-stream, so the type check ignores case.
    serve("/pic/upper.png", "IMAGE/PNG");
    serve("/pic/octets.png", "application/octet-stream");
    const struct {
        const char* name;
        bool picture;
    } cases[] = {
        {"page.png", false}, {"answer.png", false}, {"expired.png", false},
        {"upper.png", true}, {"octets.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = IStyle::getResize(picture("/Netdisk/pics/", c.name));
        EXPECT_EQ(got.has_value(), c.picture);
        // A picture is kept exactly when it is returned; a refused answer leaves no kept file.
        EXPECT_EQ(Paths::exists(keptFile(c.name)), c.picture);
    }
}

TEST_F(ThumbnailPool, FetchesRunOnTheWorkersAndPicturesReachTheRunLoop) {
    struct Delivery {
        std::string name;
        std::size_t size;
        bool onLoop;
    };
    std::vector<Delivery> deliveries;
    // Two workers for seven fetches, so most of the fetches queue.
    ThumbnailFetch pool(2);
    const std::vector<std::string> names = {"t1.png", "t2.png", "tiny.png", "t3.png",
                                            "t4.png", "t5.png", "t6.png"};
    for (const auto& name : names) {
        // The tiny picture is exactly kMinPictureBytes long.
        servePicture(name, name == "tiny.png" ? ThumbnailFetch::kMinPictureBytes : 200);
        pool.fetch(picture("/Netdisk/pics/", name), [&deliveries, name](const std::string& bytes) {
            deliveries.push_back({name, bytes.size(), RunLoop::main().isLoopThread()});
        });
    }
    EXPECT_TRUE(deliveries.empty());  // nothing is handed over before the loop runs
    // Seven names less the tiny one: 6 deliveries.
    const std::size_t expected = names.size() - 1;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return deliveries.size() == expected; }, 30));
    // Runs the loop a little longer so a late or duplicate delivery would be counted.
    test::drainRunLoop(0.2);
    ASSERT_EQ(deliveries.size(), expected);
    for (const auto& delivery : deliveries) {
        EXPECT_NE(delivery.name, "tiny.png");
        EXPECT_EQ(delivery.size, 200u);
        EXPECT_TRUE(delivery.onLoop);
    }
    // the tiny picture was fetched (and kept) but not handed on
    EXPECT_TRUE(RunLoop::main().runUntil(
        [] {
            // The tiny picture is kept at its full size even though it is never delivered.
            return Paths::fileSize(keptFile("tiny.png")) ==
                   static_cast<long long>(ThumbnailFetch::kMinPictureBytes);
        },
        15));
    test::drainRunLoop(0.1);
    EXPECT_EQ(deliveries.size(), expected);
    // never more fetches at once than the pool has workers
    EXPECT_LE(most_.load(), 2);
    EXPECT_GE(most_.load(), 1);
}

TEST_F(ThumbnailPool, FetchByPathUsesTheLastComponentUnderItsFolder) {
    // Splits at the last "/": name "a.jpg", and the parent without a trailing slash.
    EXPECT_EQ(ThumbnailFetch::recordOfPath("/Netdisk/照片/pad/a.jpg"),
              (Json{{"name", "a.jpg"}, {"parent", "/Netdisk/照片/pad"}}));
    servePicture("a.jpg", 64);
    ThumbnailFetch pool(1);
    std::optional<std::size_t> size;
    pool.fetchPath("/Netdisk/照片/pad/a.jpg",
                   [&size](const std::string& bytes) { size = bytes.size(); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return size.has_value(); }, 15));
    EXPECT_EQ(*size, 64u);
    auto requests = peer_.requests();
    ASSERT_FALSE(requests.empty());
    // The peer's first request is the thumbnail call, and it names the resize service.
    EXPECT_NE(requests[0].target.find("mox_svc=mox.vfs.fpe.image.resize"), std::string::npos);
}

// What a completion callback holds (a screen's tile, say) dies on the loop's thread, also
// when no picture came.
TEST_F(ThumbnailPool, CallbacksAreReleasedOnTheLoopWhetherAPictureCameOrNot) {
    struct Holder {
        explicit Holder(std::vector<bool>& ends) : ends_(ends) {}
        // Records whether the last owner let go on the loop's thread.
        ~Holder() { ends_.push_back(RunLoop::main().isLoopThread()); }
        std::vector<bool>& ends_;
    };
    std::vector<bool> ends;  // only ever touched by a destructor on the loop, or checked there
    servePicture("here.png", 64);
    {
        ThumbnailFetch pool(2);
        for (const char* name : {"missing.png", "here.png", "also-missing.png"}) {
            // The local pointer dies at the end of each round, so the callback's copy is the
            // holder's last owner.
            auto holder = std::make_shared<Holder>(ends);
            pool.fetch(picture("/Netdisk/pics/", name), [holder](const std::string&) {});
        }
        // Two of the three names have no picture route on the peer, so two fetches end without a
        // picture.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends.size() == 3; }, 30));
    }
    // Checked after the pool is destroyed, so the pool's end releases no callback off the loop.
    EXPECT_EQ(ends, (std::vector<bool>{true, true, true}));
}

// A fetch asked for before sign-out delivers nothing and never writes into the user's folder
// once it has been cleared, however late its picture comes.
TEST_F(ThumbnailPool, FetchBeforeSignOutNeverWritesAfterIt) {
    std::atomic<bool> asked{false};
    // Answers 0.5 after the call arrives, so the picture comes after sign-out and the folder's
    // removal.
    peer_.route("GET", "/pic/late.png", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        peer_.wait(0.5);
        res.set_content(std::string(64, 'p'), "image/png");
    });
    // The path is taken before endSession and is the one checked after it.
    const std::string folder = IZENTCommon::documentFolder();
    ThumbnailFetch pool(1);
    bool delivered = false;
    pool.fetch(picture("/Netdisk/pics/", "late.png"),
               [&delivered](const std::string&) { delivered = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return asked.load(); }, 15));
    pool.endSession();
    std::filesystem::remove_all(folder);
    // the answer comes, the worker finishes, the loop runs its posts
    EXPECT_FALSE(RunLoop::main().runUntil([&] { return Paths::exists(folder); }, 1.5));
    test::drainRunLoop(0.2);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(Paths::exists(folder + "/late.png.thumbnail"));
}

}  // namespace
}  // namespace kelvo
