/*
 * Tests FileManager, one shared manager that lists, inspects, renames, deletes and creates entries
 * through the service. It delivers each result to the target that was given to manager() when the
 * request was made, under that handler name with ":" appended. Listings are cached per folder path
 * without a trailing "/". A cached folder is delivered at once and then refreshed from the service
 * without a second delivery, and a change to a folder drops its entry at once. FileManagerTest
 * runs against a signed-in local server, while FileManagerAnswers points the manager at a loopback
 * peer whose answers each test shapes.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "beans/Update.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingCacheFile.h"
#include "support/LoopbackPorts.h"
#include "support/LoopbackServer.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::RecordingTarget;
using test::SignedInServer;
using Names = std::vector<std::string>;

// The one message expected for a failed call, an answer that is not JSON and an unreachable
// service alike.
const char* const kUnreachable = "网络连接异常,请检查您的网络连接是否正常";

// The handlers a target accepts. `screen` marks a target whose listings show the busy overlay,
// which the presenter counts in screenLoadings.
std::shared_ptr<RecordingTarget> makeTarget(bool screen = false) {
    return std::make_shared<RecordingTarget>(
        std::vector<std::string>{
            "fileList:", "info:", "mkFileReturn:", "recentlyFile:", "deleted:"},
        screen);
}

// The names of a delivered list, sorted.
Names namesOf(const Json& list) {
    // Sorted so that comparisons do not depend on the order the service returns; a record without
    // a name counts as "?".
    Names names;
    for (const auto& record : list) {
        names.push_back(record.value("name", "?"));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<FileInfo> record(const std::string& parent, const std::string& name,
                                 const std::string& type) {
    // The parent is stored as given, with or without a trailing "/", as the tests of both forms
    // need.
    auto info = std::make_shared<FileInfo>();
    info->setParent(parent);
    info->setName(name);
    info->setType(type);
    return info;
}

void pointServiceAt(const std::string& address) {
    // Changes the rest endpoint of the installed config, so later requests go to `address` until
    // TearDown installs a default config.
    ConfigFile config = ConfigFile::current();
    config.set("endpoints", "rest", address);
    ConfigFile::install(config);
}

// Every test starts with an empty cache and the recording presenter, and leaves the same.
class FileManagerBase : public ::testing::Test {
  protected:
    // The manager and its cache outlive each test, so the cache is cleared on both sides; the
    // recording presenter captures messages and overlays.
    void SetUp() override {
        presenter_ = test::RecordingPresenter::install();
        FileManager::manager(nullptr)->clearChahe();
    }
    void TearDown() override {
        FileManager::manager(nullptr)->clearChahe();
        // Puts back a plain presenter and the default config so later tests see neither the
        // recorder nor a redirected endpoint.
        Presenter::install(std::make_shared<LogPresenter>());
        ConfigFile::install(ConfigFile());
    }
    static std::shared_ptr<FileManager> manager(const std::shared_ptr<Target>& target) {
        // Besides returning the one shared manager, this makes `target` the receiver of requests
        // made from here on.
        return FileManager::manager(target);
    }

    test::TempHome home_;
    std::shared_ptr<test::RecordingPresenter> presenter_;
};

// alice with /Netdisk/docs (report.doc, README, a.txt) and /Netdisk/photos.2012 (x.txt).
class FileManagerTest : public FileManagerBase {
  protected:
    void SetUp() override {
        FileManagerBase::SetUp();
        std::vector<std::string> args = {"--add-user", "alice:alice-pass"};
        for (const char* path :
             {"docs/report.doc", "docs/README", "docs/a.txt", "photos.2012/x.txt"}) {
            // Local copies are named by the current argument count (2, 4, 6, 8), so each file gets
            // its own name.
            std::string local = folder_.path() + "/" + std::to_string(args.size());
            test::writeFile(local, std::string("content of ") + path);
            args.insert(args.end(),
                        {"--import", std::string("alice:/Netdisk/") + path + "=" + local});
        }
        service_ = std::make_unique<SignedInServer>(folder_.path(), args, "alice", "alice-pass");
        // Without a running server binary the test is skipped rather than failed.
        if (!service_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(service_->signedIn());
    }

    // Lists a folder and waits for the delivery: the delivered list.
    Json list(const std::string& folder) {
        auto target = makeTarget();
        manager(target)->fileList(folder, "fileList");
        EXPECT_TRUE(target->waitForCalls(1)) << folder;
        // A timed-out wait gives a null Json instead of reading an empty list.
        return target->calls.empty() ? Json() : target->calls[0].value.json();
    }

    test::TempFolder folder_;
    std::unique_ptr<SignedInServer> service_;
};

// The first listing comes from the service and is cached. Its cache entry is then replaced by one
// "stale" record, so the second listing delivers that record at once. The service's answer only
// overwrites the cache with the three real entries, and the screen sees two deliveries and two
// overlays.
TEST_F(FileManagerTest, SecondListingDeliversTheCacheOnceAndTheFreshAnswerOnlyRefreshesIt) {
    auto screen = makeTarget(true);
    manager(screen)->fileList("/Netdisk/docs", "fileList");
    ASSERT_TRUE(screen->waitForCalls(1));
    EXPECT_EQ(namesOf(screen->calls[0].value.json()), (Names{"README", "a.txt", "report.doc"}));
    ASSERT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 1u);

    // a stale entry tells the cached delivery from the fresh one
    manager(nullptr)->chahe()["/Netdisk/docs"] = Json::array({{{"name", "stale"}}});
    manager(screen)->fileList("/Netdisk/docs", "fileList");
    EXPECT_TRUE(manager(screen)->fromChahe());
    // Waits up to 15 s for the refresh, then drains the loop so a late extra delivery would be
    // counted.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [] { return manager(nullptr)->chahe()["/Netdisk/docs"].size() == 3; }, 15));
    test::drainRunLoop(0.2);
    ASSERT_EQ(screen->calls.size(), 2u);
    EXPECT_EQ(namesOf(screen->calls[1].value.json()), Names{"stale"});
    EXPECT_EQ(presenter_->screenLoadings, 2);
    EXPECT_EQ(presenter_->loadings, (Names{"加载中...", "加载中..."}));
}

// Three requests in a row on one manager. Deliveries may come in any order, so each list is
// matched by its records' parent: "/Netdisk/" for the root, filed under "/Netdisk", and
// "/Netdisk/docs/" for docs.
TEST_F(FileManagerTest, ListingsStartedOneAfterTheOtherAreFiledEachUnderItsFolder) {
    auto target = makeTarget();
    auto same = manager(target);
    same->fileInfo("/Netdisk/docs/report.doc", "info");
    same->fileList("/Netdisk/docs", "fileList");
    same->fileList(std::nullopt, "fileList");
    ASSERT_TRUE(target->waitForCalls(3));
    const auto lists = target->valuesOf("fileList:");
    ASSERT_EQ(lists.size(), 2u);
    for (const auto& value : lists) {
        const Json& records = value.json();
        ASSERT_FALSE(records.empty());
        const std::string parent = records[0]["parent"];
        EXPECT_EQ(namesOf(records), namesOf(manager(nullptr)->chahe().at(
                                        parent == "/Netdisk/" ? "/Netdisk" : "/Netdisk/docs")));
        EXPECT_EQ(namesOf(records) == (Names{"README", "a.txt", "report.doc"}),
                  parent == "/Netdisk/docs/");
    }
    // Two entries: the attributes request adds nothing to the cache.
    EXPECT_EQ(manager(nullptr)->chahe().size(), 2u);
}

// No path means the root. Its records carry "/Netdisk/" as parent while the cache key is
// "/Netdisk", and the root holds two folders besides the imported ones.
TEST_F(FileManagerTest, ListingWithoutPathListsTheRootAndFilesItThere) {
    auto target = makeTarget();
    manager(target)->fileList(std::nullopt, "fileList");
    ASSERT_TRUE(target->waitForCalls(1));
    const Json& records = target->calls[0].value.json();
    EXPECT_EQ(namesOf(records), (Names{"docs", "photos.2012", "我收到的文件", "我的文件"}));
    for (const auto& entry : records) {
        EXPECT_EQ(entry["parent"], "/Netdisk/");
    }
    EXPECT_EQ(manager(nullptr)->chahe().at("/Netdisk"), records);
    // a target that is no screen gets no busy overlay
    EXPECT_TRUE(presenter_->loadings.empty());
}

// A missing folder still delivers, as an empty list, but is not cached.
TEST_F(FileManagerTest, MissingFolderDeliversAnEmptyListAndLeavesNoCacheEntry) {
    EXPECT_EQ(list("/Netdisk/nothing"), Json::array());
    EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/nothing"), 0u);
}

// A file keeps its old extension ("report.doc" renamed "notes" becomes "notes.doc"). A name
// without one and a folder with a dot in its name take the new name as given. The folder's cache
// entry is gone before the answer arrives, and the fresh list is delivered.
TEST_F(FileManagerTest, RenameKeepsAFilesExtensionAndDeliversTheFreshFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const char* type;
        const char* newName;
        const char* expected;
    };
    const Case cases[] = {
        {"/Netdisk/docs", "report.doc", "File", "notes", "notes.doc"},
        {"/Netdisk/docs", "README", "File", "readme-2", "readme-2"},
        {"/Netdisk", "photos.2012", "Directory", "pics", "pics"},
    };
    for (const auto& c : cases) {
        // Listing first gives the rename a cache entry to drop.
        list(c.folder);
        auto target = makeTarget();
        manager(target)->fileRename(*record(std::string(c.folder) + "/", c.name, c.type), c.newName,
                                    "fileList");
        EXPECT_EQ(manager(nullptr)->chahe().count(c.folder), 0u) << c.name;
        ASSERT_TRUE(target->waitForCalls(1)) << c.name;
        Names names = namesOf(target->calls[0].value.json());
        EXPECT_EQ(std::count(names.begin(), names.end(), c.expected), 1) << c.name;
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 0) << c.name;
    }
}

// A delete without a handler name drops the cache entry at once and delivers nothing. The next
// listing then has to ask the service and no longer shows the file.
TEST_F(FileManagerTest, DeleteDropsTheFolderFromTheCacheAndTheNextListingAsksTheService) {
    list("/Netdisk/docs");
    auto quiet = makeTarget();
    manager(quiet)->fileDelete(*record("/Netdisk/docs/", "a.txt", "File"));
    EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 0u);
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.rmfile", 1));
    test::drainRunLoop(0.2);
    EXPECT_TRUE(quiet->calls.empty());

    auto target = makeTarget();
    manager(target)->fileList("/Netdisk/docs", "fileList");
    EXPECT_FALSE(manager(target)->fromChahe());
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(namesOf(target->calls[0].value.json()), (Names{"README", "report.doc"}));

    // with a handler name the folder's fresh list comes back
    auto asking = makeTarget();
    manager(asking)->fileDelete(*record("/Netdisk/docs/", "README", "File"), "deleted");
    ASSERT_TRUE(asking->waitForCalls(1));
    EXPECT_EQ(asking->calls[0].handler, "deleted:");
    EXPECT_EQ(namesOf(asking->calls[0].value.json()), Names{"report.doc"});
}

// Records split from a full path carry their folder without the trailing "/"; delete and
// rename address the same entries as they do for listing records.
TEST_F(FileManagerTest, RecordsWhoseFolderHasNoSlashAddressTheSamePaths) {
    // Both parent forms must produce the same move request. `files` is a JSON array encoded as
    // text, and `path` is the new full path. The second rename restores the name, and clearing
    // requests keeps indexes 0 and 1 within this pass.
    for (const char* parent : {"/Netdisk/docs", "/Netdisk/docs/"}) {
        SCOPED_TRACE(parent);
        service_->clearRequests();
        auto target = makeTarget();
        manager(target)->fileRename(*record(parent, "report.doc", "File"), "notes", "fileList");
        ASSERT_TRUE(target->waitForCalls(1));
        Names names = namesOf(target->calls[0].value.json());
        EXPECT_EQ(std::count(names.begin(), names.end(), "notes.doc"), 1);
        manager(target)->fileRename(*record(parent, "notes.doc", "File"), "report", "fileList");
        ASSERT_TRUE(target->waitForCalls(2));
        const Json moves = service_->requestsOf("mox.vfs.movefile");
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0]["params"]["files"], R"(["/Netdisk/docs/report.doc"])");
        EXPECT_EQ(moves[0]["params"]["path"], "/Netdisk/docs/notes.doc");
        EXPECT_EQ(moves[1]["params"]["files"], R"(["/Netdisk/docs/notes.doc"])");
    }
    test::drainRunLoop(0.2);  // the listings the renames asked for are filed
    ASSERT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 1u);
    // A parent without a trailing "/" still drops the "/Netdisk/docs" entry and removes the same
    // full path.
    manager(nullptr)->fileDelete(*record("/Netdisk/docs", "a.txt", "File"));
    EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 0u);
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.rmfile", 1));
    EXPECT_EQ(service_->requestsOf("mox.vfs.rmfile")[0]["params"]["files"],
              R"(["/Netdisk/docs/a.txt"])");
    EXPECT_EQ(namesOf(list("/Netdisk/docs")), (Names{"README", "report.doc"}));
}

// The new folder appears as a Directory whose parent ends in "/". Creating it again still calls
// the handler, with a none value.
TEST_F(FileManagerTest, CreateFolderDeliversTheFreshFolderAndAnExistingNameCallsWithNothing) {
    list("/Netdisk/docs");
    auto target = makeTarget();
    manager(target)->createFolder("/Netdisk/docs/新建", "mkFileReturn");
    EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 0u);
    ASSERT_TRUE(target->waitForCalls(1));
    const Json& records = target->calls[0].value.json();
    auto made = std::find_if(records.begin(), records.end(),
                             [](const Json& r) { return r.value("name", "") == "新建"; });
    ASSERT_NE(made, records.end());
    EXPECT_EQ((*made)["type"], "Directory");
    EXPECT_EQ((*made)["parent"], "/Netdisk/docs/");

    manager(target)->createFolder("/Netdisk/docs/新建", "mkFileReturn");
    ASSERT_TRUE(target->waitForCalls(2));
    EXPECT_EQ(target->calls[1].handler, "mkFileReturn:");
    EXPECT_TRUE(target->calls[1].value.isNone());
}

// A ".." folder and a new name that climbs out with "../" are refused locally. One message is
// shown per refusal, nothing is delivered, and no create or move request reaches the server.
TEST_F(FileManagerTest, UnsafeNamesAreRefusedBeforeAnyRequest) {
    auto target = makeTarget();
    manager(target)->createFolder("/Netdisk/docs/..", "mkFileReturn");
    manager(target)->fileRename(*record("/Netdisk/docs/", "a.txt", "File"), "x/../../y",
                                "fileList");
    test::drainRunLoop(0.2);
    EXPECT_TRUE(target->calls.empty());
    EXPECT_EQ(presenter_->messages, (Names{"名称不合法.", "名称不合法."}));
    EXPECT_TRUE(service_->requestsOf("mox.vfs.mkfile").empty());
    EXPECT_TRUE(service_->requestsOf("mox.vfs.movefile").empty());
}

TEST_F(FileManagerTest, AttributesOfAFileAndOfAMissingPath) {
    auto target = makeTarget();
    // Attributes arrive as a FileInfo object. The size is the length of the imported content and
    // the md5 is 32 characters long, while a missing path delivers an empty array instead.
    manager(target)->fileInfo("/Netdisk/docs/report.doc", "info");
    ASSERT_TRUE(target->waitForCalls(1));
    auto info = target->calls[0].value.object<FileInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type(), "File");
    EXPECT_EQ(info->sizeValue(),
              static_cast<int64_t>(std::string("content of docs/report.doc").size()));
    EXPECT_EQ(info->parent(), "/Netdisk/docs/");
    EXPECT_EQ(info->md5().size(), 32u);

    manager(target)->fileInfo("/Netdisk/docs/none.doc", "info");
    ASSERT_TRUE(target->waitForCalls(2));
    EXPECT_EQ(target->calls[1].value.json(), Json::array());
}

// The first read delivers and keeps the root record with an empty update list. Writes go out as
// setattr on "/Netdisk". The next read delivers the kept record first and then the service's
// changed one, three calls in all. A final read with nothing changed adds only the cached
// delivery, four calls in all.
TEST_F(FileManagerTest, RecentUploadsAreWrittenAndReadBackWithTheCacheDeliveredFirst) {
    auto target = makeTarget();
    manager(target)->recentlyFile("recentlyFile");
    ASSERT_TRUE(target->waitForCalls(1));
    auto first = target->calls[0].value.object<FileInfo>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->update(), Json::array());
    EXPECT_EQ(manager(nullptr)->recentlyFileEntry(), first);

    manager(nullptr)->setRecentlyFile({});
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.setattr", 1));
    EXPECT_EQ(service_->requestsOf("mox.vfs.setattr")[0]["params"]["files"],
              R"({"/Netdisk":{"update":[]}})");

    auto entry = std::make_shared<Update>();
    entry->path = "/Netdisk/docs/a.txt";
    entry->utime = "1355196000000";
    entry->source = "iPad";
    entry->ip = "127.0.0.1";
    manager(nullptr)->setRecentlyFile({entry});
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.setattr", 2));
    const std::string files = service_->requestsOf("mox.vfs.setattr")[1]["params"]["files"];
    // The written entry must not carry an "id" member with "0" as its value.
    EXPECT_EQ(files.find(R"(,"id":"0")"), std::string::npos) << files;
    EXPECT_EQ(service_->requestsOf("mox.vfs.setattr")[1]["status"], 200);

    manager(target)->recentlyFile("recentlyFile");
    EXPECT_TRUE(manager(target)->fromChahe());
    ASSERT_TRUE(RunLoop::main().runUntil(
        [] { return manager(nullptr)->recentlyFileEntry()->update().size() == 1; }, 15));
    test::drainRunLoop(0.2);
    // the kept list first, then the service's, which has changed since
    ASSERT_EQ(target->calls.size(), 3u);
    EXPECT_EQ(target->calls[1].value.object<FileInfo>(), first);
    EXPECT_EQ(target->calls[2].value.object<FileInfo>(), manager(nullptr)->recentlyFileEntry());
    const Json& update = manager(nullptr)->recentlyFileEntry()->update();
    EXPECT_EQ(update[0]["path"], "/Netdisk/docs/a.txt");
    EXPECT_EQ(update[0]["source"], "iPad");

    // an unchanged list is shown once, from the cache
    manager(target)->recentlyFile("recentlyFile");
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.getattr", 3));
    test::drainRunLoop(0.3);
    EXPECT_EQ(target->calls.size(), 4u);
}

// A failed listing call, an answer that is not JSON and an unreachable service each show the same
// single message, deliver nothing and cache nothing. Faults are reset per case, and the
// unreachable case comes last because its endpoint change stays in place.
TEST_F(FileManagerTest, FailuresShowTheirMessageAndDeliverNothing) {
    struct Case {
        const char* faults;
        bool unreachable;
    };
    const Case cases[] = {
        {R"({"failCall":"mox.vfs.lsdir"})", false},
        {R"({"notJsonCall":"mox.vfs.lsdir"})", false},
        {"{}", true},
    };
    for (const auto& c : cases) {
        presenter_->messages.clear();
        service_->server().resetFaults();
        ASSERT_TRUE(service_->server().setFaults(c.faults));
        if (c.unreachable) {
            pointServiceAt("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/");
        }
        auto target = makeTarget();
        manager(target)->fileList("/Netdisk/docs", "fileList");
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !presenter_->messages.empty(); }, 15))
            << c.faults;
        test::drainRunLoop(0.1);
        EXPECT_EQ(presenter_->messages, Names{kUnreachable}) << c.faults;
        EXPECT_TRUE(target->calls.empty()) << c.faults;
        EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 0u) << c.faults;
    }
}

TEST_F(FileManagerTest, RefusalOtherThanAMissingPathIsDropped) {
    // An invalid session makes the server refuse the listing; the refusal must reach neither the
    // target nor the cache.
    IZENTCommon::session().set("session", "not-a-session");
    auto target = makeTarget();
    manager(target)->fileList("/Netdisk/docs", "fileList");
    ASSERT_TRUE(service_->waitForRequests("mox.vfs.lsdir", 1));
    test::drainRunLoop(0.2);
    EXPECT_TRUE(target->calls.empty());
    EXPECT_EQ(manager(nullptr)->chahe().count("/Netdisk/docs"), 0u);
}

// Both calls return the same instance, and a request made through `a` still goes to the latest
// target, `second`.
TEST_F(FileManagerTest, OneManagerWhoseLatestCallerReceives) {
    auto first = makeTarget();
    auto second = makeTarget();
    auto a = manager(first);
    auto b = manager(second);
    EXPECT_EQ(a, b);
    a->fileList("/Netdisk/docs", "fileList");
    ASSERT_TRUE(second->waitForCalls(1));
    EXPECT_TRUE(first->calls.empty());
}

TEST_F(FileManagerTest, SavedCacheLoadsBackAsItWas) {
    list("/Netdisk/docs");
    list("/Netdisk");
    // The cache is written to chahe.data in the document folder, and loading that file back must
    // give the same two entries.
    ASSERT_TRUE(manager(nullptr)->saveChahe());
    EXPECT_EQ(FileManager::chahePath(), IZENTCommon::documentFolder() + "/chahe.data");
    auto loaded = ListingCacheFile::load(FileManager::chahePath());
    EXPECT_EQ(loaded, manager(nullptr)->chahe());
    EXPECT_EQ(loaded.size(), 2u);
}

// Answers of a peer that the test shapes; the service is not needed.
class FileManagerAnswers : public FileManagerBase {
  protected:
    void SetUp() override {
        FileManagerBase::SetUp();
        // Sets session values so the manager has a session to send to the peer.
        IZENTCommon::session().set("session", "S");
        IZENTCommon::session().set("secret", "K");
        ConfigFile::install(ConfigFile());
        pointServiceAt(peer_.url("/"));
    }

    test::LoopbackServer peer_;
};

TEST_F(FileManagerAnswers, SlowAnswerIsFiledUnderItsFolderAndGoesToWhoAskedForIt) {
    // The peer holds its answer for A by 0.5 s, so B's answer arrives first. Each answer must
    // still reach the target that asked for it, be filed under its own folder, and carry that
    // folder with a trailing "/" as parent.
    peer_.route("GET", "/rest.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.get_param_value("path");
        if (path == "/Netdisk/A") {
            peer_.wait(0.5);
        }
        Json entry = {{"name", path == "/Netdisk/A" ? "a1" : "b1"}, {"type", "File"}};
        res.set_content(Json{{"childList", Json::array({entry})}}.dump(), "application/json");
    });
    auto asksA = makeTarget();
    auto asksB = makeTarget();
    manager(asksA)->fileList("/Netdisk/A", "fileList");
    manager(asksB)->fileList("/Netdisk/B", "fileList");
    ASSERT_TRUE(asksB->waitForCalls(1));
    ASSERT_TRUE(asksA->waitForCalls(1));
    test::drainRunLoop(0.1);
    ASSERT_EQ(asksA->calls.size(), 1u);
    ASSERT_EQ(asksB->calls.size(), 1u);
    const Json& a = asksA->calls[0].value.json();
    const Json& b = asksB->calls[0].value.json();
    EXPECT_EQ(a[0]["name"], "a1");
    EXPECT_EQ(a[0]["parent"], "/Netdisk/A/");
    EXPECT_EQ(b[0]["name"], "b1");
    EXPECT_EQ(b[0]["parent"], "/Netdisk/B/");
    auto& cache = manager(nullptr)->chahe();
    EXPECT_EQ(cache.at("/Netdisk/A"), a);
    EXPECT_EQ(cache.at("/Netdisk/B"), b);
}

TEST_F(FileManagerAnswers, HostileListingEntriesAreDropped) {
    // Entries that are not objects, lack a text name, or have an empty name, ".", "..", or a name
    // with a "/" are dropped from both the delivery and the cache.
    const Json entries = Json::parse(R"([
        5, "x", null, [], {"type":"File"}, {"name":7}, {"name":""}, {"name":"../x"},
        {"name":".."}, {"name":"."}, {"name":"a/b"}, {"name":"/etc"},
        {"name":"good.txt","type":"File","size":3}
    ])");
    peer_.route("GET", "/rest.php", [&](const httplib::Request& req, httplib::Response& res) {
        Json answer = req.get_param_value("path") == "/Netdisk/broken"
                          ? Json{{"childList", "not a list"}}
                          : Json{{"childList", entries}};
        res.set_content(answer.dump(), "application/json");
    });
    auto target = makeTarget();
    manager(target)->fileList("/Netdisk/hostile", "fileList");
    ASSERT_TRUE(target->waitForCalls(1));
    EXPECT_EQ(namesOf(target->calls[0].value.json()), Names{"good.txt"});
    EXPECT_EQ(namesOf(manager(nullptr)->chahe().at("/Netdisk/hostile")), Names{"good.txt"});

    // an answer that is no list at all keeps the old cache entry and delivers nothing
    const Json old = Json::array({{{"name", "old"}}});
    // Seeds the cache so the listing delivers at once. A childList that is not a list then keeps
    // this entry and adds no second delivery.
    manager(nullptr)->chahe()["/Netdisk/broken"] = old;
    auto quiet = makeTarget();
    manager(quiet)->fileList("/Netdisk/broken", "fileList");
    ASSERT_TRUE(quiet->waitForCalls(1));  // the cached delivery
    RunLoop::main().runUntil([this] { return peer_.requests().size() >= 2; }, 15);
    test::drainRunLoop(0.2);
    EXPECT_EQ(quiet->calls.size(), 1u);
    EXPECT_EQ(manager(nullptr)->chahe().at("/Netdisk/broken"), old);
}

// A request that brings its handler nothing (a refusal other than a missing path, an answer
// of none of the service's forms, a failed request) reaches a target that waits for it under
// "fileRequestFailed:" with its text; a target without that handler hears nothing, as before.
TEST_F(FileManagerAnswers, RequestsThatBringNoAnswerReachTargetsThatWait) {
    // The peer picks its answer from the `files` parameter: an error member, an answer of no known
    // form, or status 500.
    peer_.route("GET", "/rest.php", [](const httplib::Request& req, httplib::Response& res) {
        const std::string files = req.get_param_value("files");
        if (files.find("refused") != std::string::npos) {
            res.set_content(R"({"error":"permission denied"})", "application/json");
        } else if (files.find("strange") != std::string::npos) {
            res.set_content(R"({"something":"else"})", "application/json");
        } else {
            res.status = 500;
        }
    });
    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"/Netdisk/refused.txt", "permission denied"},
        {"/Netdisk/strange.txt", FileManager::kUnreadableAnswer},
        {"/Netdisk/broken.txt", kUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A target that accepts kFailedHandler gets the refusal's own text, kUnreadableAnswer, or,
        // for the 500, the unreachable message.
        auto waiting = std::make_shared<RecordingTarget>(
            std::vector<std::string>{"info:", FileManager::kFailedHandler});
        manager(waiting)->fileInfo(c.path, "info");
        ASSERT_TRUE(waiting->waitForCalls(1));
        EXPECT_EQ(waiting->calls[0].handler, FileManager::kFailedHandler);
        EXPECT_EQ(waiting->calls[0].value.text(), c.text);

        // makeTarget's handlers lack kFailedHandler. After the peer has seen the request and the
        // loop is drained, nothing must have arrived.
        auto screen = makeTarget();
        const std::size_t asked = peer_.requests().size();
        manager(screen)->fileInfo(c.path, "info");
        RunLoop::main().runUntil([&] { return peer_.requests().size() > asked; }, 15);
        test::drainRunLoop(0.2);
        EXPECT_TRUE(screen->calls.empty());
    }
}

}  // namespace
}  // namespace kelvo
