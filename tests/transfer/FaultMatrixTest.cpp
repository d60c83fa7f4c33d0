#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/IZENTCommon.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "service/InitClient.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "transfer/FileUpload.h"

namespace kelvo::test {
namespace {

// The calls of the client, each driven through its real core object.
enum Call { Registration, SignIn, Listing, Attributes, Download, Upload, Thumbnail, kCalls };

const char* const kCallNames[kCalls] = {"registration", "sign-in", "listing",  "attributes",
                                        "download",     "upload",  "thumbnail"};

// The step of each call that a switch aimed at one call hits, and how many body bytes pass
// before a dropped connection: the download's content is cut in its middle, answers that are
// JSON or a picture within their first bytes.
struct Step {
    const char* failing;  // HTTP 500 and the dropped connection
    const char* notJson;  // the answer that is JSON
    long long dropAfter;
};
const Step kSteps[kCalls] = {
    {"mox.auth.createClient", "mox.auth.createClient", 8},
    {"auth", "auth", 8},
    {"mox.vfs.lsdir", "mox.vfs.lsdir", 8},
    {"mox.vfs.getattr", "mox.vfs.getattr", 8},
    {"download", "download", 100000},
    {"up_blk", "up_blk", 8},
    {"thumbnail", "mox.vfs.fpe.image.resize", 8},
};

// What the user is left with, in the words each call uses for it.
constexpr const char* kYes = "YES";
constexpr const char* kNo = "NO";
constexpr const char* kDelivered = "delivered";  // the list or the record reached the caller
constexpr const char* kUnreachable = "网络连接异常,请检查您的网络连接是否正常";
constexpr const char* kComplete = "complete";  // the download delivered the complete file
constexpr const char* kCannotGoOn = "下载无法继续.请重新下载.";
constexpr const char* kConnectionLost = "网络连接异常.";
constexpr const char* kSuccess = "success";
constexpr const char* kUploadFailed = "上传失败: ";  // followed by what failed
constexpr const char* kPicture = "picture";
constexpr const char* kNoPicture = "no picture";
constexpr const char* kHang = "nothing before the deadline";

constexpr std::size_t kFileSize = 300 * 1024;
// Well past any one cell: the slowest is an upload's four requests at 2 s each.
constexpr double kDeadlineSeconds = 25;

std::string faultJson(const char* key, const std::string& value) {
    return std::string("{\"") + key + "\":" + value + "}";
}
std::string quoted(const char* text) {
    return std::string("\"") + text + "\"";
}

struct Row {
    const char* fault;
    std::function<std::string(const Step&)> switches;
    // bytes of the downloaded file already in its partial file before the start; -1: none
    long long partial;
    std::array<const char*, kCalls> seen;
};

// Every fault switch against every call. A switch that a call never meets (the range
// switches and expiring addresses outside downloads and thumbnails, an answer that is not
// JSON for the download's content) leaves that call's plain success. The range rows start
// the download from a partial file, so that a range is asked. Two seconds of latency stay
// under every time-out (3 s for the sign-in's challenge, 10 s for a thumbnail, 300 s for
// the rest), so every call still succeeds, only later.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"HTTP 500",
         [](const Step& s) { return faultJson("failCall", quoted(s.failing)); },
         -1,
         {kNo, kNo, kUnreachable, kUnreachable, kCannotGoOn, kUploadFailed, kNoPicture}},
        {"connection dropped",
         [](const Step& s) {
             return "{\"dropAfter\":" + std::to_string(s.dropAfter) + ",\"dropCall\":\"" +
                    s.failing + "\"}";
         },
         -1,
         {kNo, kNo, kUnreachable, kUnreachable, kConnectionLost, kUploadFailed, kNoPicture}},
        {"answer not JSON",
         [](const Step& s) { return faultJson("notJsonCall", quoted(s.notJson)); },
         -1,
         {kNo, kNo, kUnreachable, kUnreachable, kComplete, kUploadFailed, kNoPicture}},
        {"Range ignored",
         [](const Step&) { return faultJson("ignoreRange", "true"); },
         5000,
         {kYes, kYes, kDelivered, kDelivered, kComplete, kSuccess, kPicture}},
        {"wrong Content-Range",
         [](const Step&) { return faultJson("wrongContentRange", "true"); },
         5000,
         {kYes, kYes, kDelivered, kDelivered, kCannotGoOn, kSuccess, kPicture}},
        {"416, partial file short of the size",
         [](const Step&) { return faultJson("rangeNotSatisfiable", "true"); },
         5000,
         {kYes, kYes, kDelivered, kDelivered, kCannotGoOn, kSuccess, kPicture}},
        {"416, partial file of the record's size",
         [](const Step&) { return faultJson("rangeNotSatisfiable", "true"); },
         static_cast<long long>(kFileSize),
         {kYes, kYes, kDelivered, kDelivered, kComplete, kSuccess, kPicture}},
        {"expired addresses",
         [](const Step&) { return faultJson("expireUrls", "true"); },
         -1,
         {kYes, kYes, kDelivered, kDelivered, kCannotGoOn, kSuccess, kNoPicture}},
        {"2 s latency",
         [](const Step&) { return faultJson("latencyMs", "2000"); },
         -1,
         {kYes, kYes, kDelivered, kDelivered, kComplete, kSuccess, kPicture}},
    };
    return table;
}

// One kelvo-server for the whole matrix, holding alice's file and picture; each cell has its
// own home folder (so its own document folder), a fresh download pool and presenter, and the
// switches of its row aimed at its call, switched off again when the cell ends.
class FaultMatrix : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder("kelvo-fault-matrix");
        writeFile(folder_->path() + "/file.bin", noise(kFileSize, 1313));
        signedIn_ = new SignedInServer(
            folder_->path(),
            {"--add-user", "alice:alice-pass", "--import",
             "alice:/Netdisk/file.bin=" + folder_->path() + "/file.bin", "--import",
             "alice:/Netdisk/pic.png=" KELVO_SOURCE_DIR "/resources/images/Blankmark.png"},
            "alice", "alice-pass");
    }
    static void TearDownTestSuite() {
        delete signedIn_;
        delete folder_;
        signedIn_ = nullptr;
        folder_ = nullptr;
    }

    void SetUp() override {
        if (!signedIn_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(signedIn_->signedIn());
        content_ = readFile(folder_->path() + "/file.bin");
    }

    // Runs one cell and answers what the user was left with; the cell's own checks of the
    // bytes kept are made on the way.
    std::string runCell(std::size_t row, Call call) {
        const Row& r = rows()[row];
        signedIn_->server().configureClient();
        signedIn_->server().resetFaults();
        home_ = std::make_unique<TempHome>();
        IZENTCommon::userPath(std::string("alice"));
        Config::resetForTesting();
        FileDownloadPool::resetForTesting();
        FileManager::manager(nullptr)->clearChahe();
        presenter_ = RecordingPresenter::install();

        // what the download and the thumbnail start from is read before the fault is on
        std::shared_ptr<FileInfo> record;
        if (call == Download) {
            record = fileRecord("file.bin");
            if (!record) {
                ADD_FAILURE() << "no record of file.bin";
                return "";
            }
            if (r.partial >= 0) {
                Paths::ensureFolder(IZENTCommon::documentFolder());
                writeFile(partialPath(), content_.substr(0, static_cast<std::size_t>(r.partial)));
            }
        }
        const SessionStore& session = IZENTCommon::session();
        const std::string client = session.value("client");
        const std::string secret = session.value("secret");
        const std::string sid = session.value("session");

        EXPECT_TRUE(signedIn_->server().setFaults(r.switches(kSteps[call])));
        std::string seen;
        switch (call) {
            case Registration:
                seen = orHang(SignedInServer::registerClient(kDeadlineSeconds));
                break;
            case SignIn:
                seen = orHang(SignedInServer::signIn("alice", "alice-pass", kDeadlineSeconds));
                break;
            case Listing:
                seen = listing();
                break;
            case Attributes:
                seen = attributes();
                break;
            case Download:
                seen = download(record, r.partial);
                break;
            case Upload:
                seen = upload(row);
                break;
            case Thumbnail:
                seen = thumbnail();
                break;
            case kCalls:
                break;
        }

        signedIn_->server().resetFaults();
        endTransfers();
        if (call == Upload) {
            checkUploadedEntry(row);
        }
        // a cell that registers or signs in leaves the process as the suite's sign-in did
        IZENTCommon::session().set("client", client);
        IZENTCommon::session().set("secret", secret);
        IZENTCommon::session().set("session", sid);
        home_.reset();
        return seen;
    }

    static std::string orHang(const std::string& result) { return result.empty() ? kHang : result; }

    // The list of /Netdisk, or the message shown instead; a failure fills no cache entry.
    std::string listing() {
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"fileList:"});
        FileManager::manager(target)->fileList("/Netdisk", "fileList");
        if (!settle([&] { return !target->calls.empty() || !presenter_->messages.empty(); })) {
            return kHang;
        }
        if (target->calls.empty()) {
            EXPECT_EQ(FileManager::manager(nullptr)->chahe().count("/Netdisk"), 0u);
            return presenter_->messages.back();
        }
        bool found = false;
        for (const auto& entry : target->calls[0].value.json()) {
            found = found || (entry.is_object() && entry.value("name", "") == "file.bin");
        }
        EXPECT_TRUE(found) << "file.bin is not in the list";
        return kDelivered;
    }

    // The record of /Netdisk/file.bin, or the message shown instead.
    std::string attributes() {
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
        FileManager::manager(target)->fileInfo("/Netdisk/file.bin", "info");
        if (!settle([&] { return !target->calls.empty() || !presenter_->messages.empty(); })) {
            return kHang;
        }
        if (target->calls.empty()) {
            return presenter_->messages.back();
        }
        auto info = target->calls[0].value.object<FileInfo>();
        EXPECT_TRUE(info && info->sizeValue() == static_cast<int64_t>(kFileSize));
        return kDelivered;
    }

    // Downloads file.bin through the pool: the complete file, or the message of the failure
    // that ended or stalled it. Whatever is left on the device is the file's bytes or a
    // prefix of them, and a partial file that was there is never shortened.
    std::string download(const std::shared_ptr<FileInfo>& record, long long partialBefore) {
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"done:"});
        auto pool = FileDownloadPool::pool();
        auto object = pool->get();
        object->setTarget(target);
        object->fileDownload(record, "done");
        std::optional<std::string> stalled;
        const bool settled = settle([&] {
            if (!target->calls.empty()) {
                return true;
            }
            for (const auto& busy : pool->pools()) {
                if (busy->fileList() == record && busy->lastFailure()) {
                    stalled = busy->lastFailure();
                    return true;
                }
            }
            return false;
        });
        drainRunLoop(0.1);  // a message that follows the report is shown too

        const std::string complete = IZENTCommon::documentFolder() + "/file.bin";
        if (Paths::exists(complete)) {
            EXPECT_TRUE(readFile(complete) == content_) << "the complete file has wrong bytes";
        }
        if (Paths::exists(partialPath())) {
            const std::string kept = readFile(partialPath());
            EXPECT_TRUE(kept.size() <= content_.size() &&
                        content_.compare(0, kept.size(), kept) == 0)
                << "the partial file of " << kept.size() << " bytes is no prefix of the file";
            EXPECT_GE(static_cast<long long>(kept.size()), partialBefore)
                << "the partial file was shortened";
        } else if (partialBefore > 0) {
            EXPECT_TRUE(Paths::exists(complete)) << "the partial file is lost";
        }
        if (!settled) {
            return kHang;
        }
        if (stalled) {
            EXPECT_EQ(presenter_->alerts, std::vector<std::string>{*stalled});
            return *stalled;
        }
        EXPECT_EQ(target->calls.size(), 1u);
        const std::string delivered = target->calls.back().value.text();
        if (delivered == complete) {
            EXPECT_TRUE(Paths::exists(complete));
            EXPECT_FALSE(Paths::exists(partialPath()));
            return kComplete;
        }
        EXPECT_EQ(delivered, "error");
        EXPECT_FALSE(Paths::exists(complete));
        return presenter_->messages.empty() ? "error without a message"
                                            : presenter_->messages.back();
    }

    // Uploads content of its own (the service keeps content once per MD5, so every cell
    // sends new bytes) as /Netdisk/up-ROW.bin: "success" or the failure's text, cut after
    // its first words.
    std::string upload(std::size_t row) {
        const std::string path = home_->path() + "/up.bin";
        writeFile(path, uploadContent(row));
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"up:"});
        auto uploader = FileUpload::upload(target);
        uploader->uploadFileWithPath(path, uploadName(row), "/Netdisk", "up");
        auto ended = [&] {
            if (target->calls.empty()) {
                return false;
            }
            const std::string last = target->calls.back().value.text();
            return last.find_first_not_of("0123456789-") != std::string::npos;
        };
        if (!settle(ended)) {
            return kHang;
        }
        drainRunLoop(0.1);
        const std::string last = target->calls.back().value.text();
        if (last.rfind(kUploadFailed, 0) == 0) {
            return kUploadFailed;
        }
        return last;
    }
    static std::string uploadName(std::size_t row) { return "up-" + std::to_string(row) + ".bin"; }
    static std::string uploadContent(std::size_t row) {
        return noise(kFileSize, 7000 + static_cast<unsigned>(row));
    }
    // After the cell: an entry the upload made holds the bytes sent.
    void checkUploadedEntry(std::size_t row) {
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
        FileManager::manager(target)->fileInfo("/Netdisk/" + uploadName(row), "info");
        ASSERT_TRUE(target->waitForCalls(1, kDeadlineSeconds));
        auto info = target->calls[0].value.object<FileInfo>();
        if (info) {
            EXPECT_EQ(info->md5(), Md5::of(uploadContent(row)));
            EXPECT_EQ(info->sizeValue(), static_cast<int64_t>(kFileSize));
        }
    }

    // The thumbnail of /Netdisk/pic.png through the thumbnail workers: a picture that is
    // the service's PNG and is kept, or none and nothing kept.
    std::string thumbnail() {
        const Json record = {{"name", "pic.png"}, {"parent", "/Netdisk/"}, {"type", "File"}};
        auto picture = std::make_shared<std::optional<std::string>>();
        auto pending = std::make_shared<int>(0);
        std::weak_ptr<int> running = pending;
        ThumbnailFetch::shared().fetch(
            record, [picture, pending](const std::string& bytes) { *picture = bytes; });
        pending.reset();
        // the callback is released on the loop whether a picture came or not
        if (!settle([&] { return running.expired(); })) {
            return kHang;
        }
        const std::string kept = *LocalStore::current().thumbnailFile("pic.png");
        if (!*picture) {
            EXPECT_FALSE(Paths::exists(kept) && Paths::fileSize(kept) > 0)
                << "a thumbnail was kept that was never shown: " << readFile(kept).substr(0, 40);
            return kNoPicture;
        }
        EXPECT_EQ((*picture)->rfind("\x89PNG\r\n\x1a\n", 0), 0u) << "not a PNG";
        EXPECT_TRUE(readFile(kept) == **picture);
        return kPicture;
    }

    std::string partialPath() const { return IZENTCommon::documentFolder() + "/file.bin.download"; }

    static bool settle(const std::function<bool()>& done) {
        return RunLoop::main().runUntil(done, kDeadlineSeconds);
    }

    // The record of /Netdisk/<name> as a listing row carries it.
    std::shared_ptr<FileInfo> fileRecord(const std::string& name) {
        auto target = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
        FileManager::manager(target)->fileInfo("/Netdisk/" + name, "info");
        if (!target->waitForCalls(1, kDeadlineSeconds)) {
            return nullptr;
        }
        auto info = target->calls.front().value.object<FileInfo>();
        if (info) {
            info->setName(name);
            info->setParent(ListingParser::parentOf("/Netdisk"));
        }
        return info;
    }

    // Transfers still running end before their home folder goes.
    void endTransfers() {
        if (auto pool = FileDownloadPool::pool()) {
            for (const auto& download : pool->pools()) {
                download->cancleDownload();
            }
        }
        FileUpload::upload(nullptr)->cancel();
        FileDownloadPool::resetForTesting();
        drainRunLoop(0.05);
        Config::resetForTesting();
    }

    void runColumn(Call call) {
        for (std::size_t row = 0; row < rows().size(); ++row) {
            SCOPED_TRACE(std::string(kCallNames[call]) + " under " + rows()[row].fault);
            EXPECT_EQ(runCell(row, call), rows()[row].seen[call]);
        }
    }

    static inline TempFolder* folder_ = nullptr;
    static inline SignedInServer* signedIn_ = nullptr;
    std::string content_;
    std::unique_ptr<TempHome> home_;
    std::shared_ptr<RecordingPresenter> presenter_;
};

TEST_F(FaultMatrix, Registration) {
    runColumn(Registration);
}
TEST_F(FaultMatrix, SignIn) {
    runColumn(SignIn);
}
TEST_F(FaultMatrix, Listing) {
    runColumn(Listing);
}
TEST_F(FaultMatrix, Attributes) {
    runColumn(Attributes);
}
TEST_F(FaultMatrix, Download) {
    runColumn(Download);
}
TEST_F(FaultMatrix, Upload) {
    runColumn(Upload);
}
TEST_F(FaultMatrix, Thumbnail) {
    runColumn(Thumbnail);
}

}  // namespace
}  // namespace kelvo::test
