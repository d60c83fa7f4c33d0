/*
 * Drives the command-line program end to end against a test service through CliFixture. Each test
 * runs commands with kelvo() or ok(), then checks the exit code, standard output and error text,
 * the requests the service logged, and files on disk. TransferCommandsTest starts the service with
 * a configured device model, keeps a local folder for files to upload and signs in.
 * BackupCommandTest builds on it with an album of three pictures plus two files the backup must
 * pass over. Tests clear the request log just before the run whose requests they count, and reset
 * injected faults before any run that must succeed.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "CliFixture.h"
#include "app/IZENTCommon.h"
#include "app/Md5.h"
#include "app/Paths.h"
#include "app/Value.h"
#include "beans/Config.h"
#include "cli/CliSession.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "service/CallIndex.h"
#include "service/Signer.h"
#include "support/Patience.h"

namespace kelvo::test {
namespace {

// Where backup is expected to put pictures: a folder under /Netdisk named after the device model
// that SetUp writes into the configuration.
constexpr const char* kBackupFolder = "/Netdisk/照片/TestPad";

// What `kelvo transfers` shows for `have` of `total` bytes.
std::string percentText(int64_t have, int64_t total) {
    // Formats the share with one decimal and a percent sign, e.g. have 1048576 of total 4194304
    // gives "25.0%". Sixteen bytes hold any share from 0 to 100 with room to spare.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  static_cast<double>(have) * 100.0 / static_cast<double>(total));
    return text;
}

// kelvo signed in as alice, on a device whose model the configuration names "TestPad".
class TransferCommandsTest : public CliFixture {
  protected:
    void SetUp() override {
        // The second argument is configuration text naming the device model, which kBackupFolder
        // depends on; when the service cannot start, the fixture marks the test skipped and
        // nothing else may run.
        startService({}, "[device]\nmodel = TestPad\n");
        if (IsSkipped()) {
            return;
        }
        // local_ must exist before localFile writes into it, so it is made here rather than by
        // each test.
        local_ = folder_.path() + "/local";
        Paths::ensureFolder(local_);
        // Signing in last means every test starts with a session and can run commands at once.
        logIn();
    }

    // Writes a local file of `bytes` and returns its path.
    std::string localFile(const std::string& name, const std::string& bytes) const {
        const std::string path = local_ + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    // The records of a remote folder, as `kelvo ls --json` gives them.
    Json listing(const std::string& folder) const {
        // Parsing without exceptions turns unparsable output into a discarded value, which is not
        // an array, so a failed listing reads as an empty one and recordOf then finds nothing.
        Json records = Json::parse(ok({"ls", folder, "--json"}), nullptr, false);
        return records.is_array() ? records : Json::array();
    }
    Json recordOf(const std::string& folder, const std::string& name) const {
        // Returns the first record whose name matches exactly, or a null Json when none does,
        // which callers detect with is_object().
        for (const auto& record : listing(folder)) {
            if (record.value("name", "") == name) {
                return record;
            }
        }
        return Json();
    }

    // Puts `bytes` as NAME into /Netdisk through kelvo.
    void putRemote(const std::string& name, const std::string& bytes) {
        // With no folder argument, put sends the file to /Netdisk. The ASSERT here ends only this
        // helper, so callers that need the file there carry on unless they check HasFatalFailure.
        Outcome run = kelvo({"put", localFile(name, bytes)});
        ASSERT_EQ(run.code, 0) << describe({"put", name}, run);
    }

    std::string local_;
};

TEST_F(TransferCommandsTest, PutUploadsAFileAndKnowsContentTheServiceHolds) {
    // not a whole number of upload blocks
    const std::string bytes = noise(5 * kMiB + 12345, 1);
    const std::string original = localFile("big.bin", bytes);
    // copy.bin holds the same bytes as big.bin. Once the first case has uploaded them, the service
    // already has the content, and the second put must finish without sending any block.
    const std::string copy = localFile("copy.bin", bytes);
    ok({"mkdir", "up"});
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        std::string name;
        bool atOnce;  // the service has the content already: no block is sent
    };
    const Case cases[] = {
        {{"put", original, "up"}, "/Netdisk/up", "big.bin", false},
        {{"put", copy}, "/Netdisk", "copy.bin", true},
    };
    for (const auto& c : cases) {
        // Clearing before each run makes the up_blk check below see only this put's requests.
        service_->clearRequests();
        Outcome run = kelvo(c.args);
        ASSERT_EQ(run.code, 0) << describe(c.args, run);
        EXPECT_NE(run.out.find("已上传 " + c.folder + "/" + c.name + "\n"), std::string::npos)
            << describe(c.args, run);
        EXPECT_EQ(run.out.find("服务上已有此内容, 已秒传\n") != std::string::npos, c.atOnce)
            << describe(c.args, run);
        // With atOnce the log must hold no up_blk request at all; without it, at least one.
        EXPECT_EQ(service_->requestsOf("up_blk").empty(), c.atOnce) << describe(c.args, run);

        const Json record = recordOf(c.folder, c.name);
        ASSERT_TRUE(record.is_object()) << c.folder << "/" << c.name;
        // The size in the listing record is read through FileInfo::sizeValue and compared with the
        // local byte count.
        EXPECT_EQ(FileInfo::sizeValue(record["size"]), static_cast<int64_t>(bytes.size()));
        // The MD5 is compared only when the listing record carries one.
        if (record.contains("md5")) {
            EXPECT_EQ(record.value("md5", ""), Md5::of(bytes));
        }
    }
}

TEST_F(TransferCommandsTest, PutRefusesAFileItCannotReadAndSendsNothing) {
    const std::string unreadable = localFile("secret.bin", noise(1000, 2));
    // makeUnreadable can fail to take read access away here. The permission case is then dropped,
    // and the test ends skipped only after the other refusals have been checked.
    const bool canHide = makeUnreadable(unreadable);
    // a pipe would never end a read; a folder is no refusal, it goes up whole
    const std::string pipe = local_ + "/pipe";
    // A named pipe that exists on disk, so the refusal must come from its type and not from a
    // missing path.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string reason;
    };
    std::vector<Case> cases = {
        {local_ + "/nothing.bin", "No such file or directory"},
        {pipe, "not a regular file"},
    };
    if (canHide) {
        cases.push_back({unreadable, "Permission denied"});
    }
    // The root listing must be the same before and after, so no refused put leaves a file behind.
    const Names before = namesOf(ok({"ls", "--json"}));
    for (const auto& c : cases) {
        service_->clearRequests();
        const std::vector<std::string> args = {"put", c.file};
        Outcome run = kelvo(args);
        // Each refusal must give a non-zero exit, the reason in the error text and nothing on
        // standard output.
        EXPECT_NE(run.code, 0) << describe(args, run);
        EXPECT_NE(run.err.find("无法读取文件 " + c.file + ": " + c.reason), std::string::npos)
            << describe(args, run);
        EXPECT_TRUE(run.out.empty()) << describe(args, run);
        // nothing reached the service, not even the asking for an upload
        EXPECT_EQ(service_->requests(), Json::array()) << describe(args, run);
    }
    EXPECT_EQ(namesOf(ok({"ls", "--json"})), before);
    // Skipping at the end rather than the start lets the missing-file and pipe cases still count.
    if (!canHide) {
        GTEST_SKIP() << "a file without read permission is readable here";
    }
}

TEST_F(TransferCommandsTest, PutIntoAFolderThatIsNotThereSendsNoBlock) {
    const std::string file = localFile("lost.bin", noise(64 * 1024, 5));
    // plain.bin is a remote file, so naming it as the target folder must fail with the
    // not-a-folder message.
    putRemote("plain.bin", "not a folder");
    const struct {
        const char* folder;
        const char* error;
    } cases[] = {
        {"nosuch", "文件不存在: /Netdisk/nosuch"},
        {"plain.bin", "不是文件夹: /Netdisk/plain.bin"},
    };
    for (const auto& c : cases) {
        service_->clearRequests();
        const std::vector<std::string> args = {"put", file, c.folder};
        Outcome run = kelvo(args);
        EXPECT_NE(run.code, 0) << describe(args, run);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << describe(args, run);
        // Neither the upload authorization call nor any block may go out: the target folder is
        // checked before anything else.
        EXPECT_EQ(service_->requestsOf("mox.vfs.upauth"), Json::array()) << describe(args, run);
        EXPECT_EQ(service_->requestsOf("up_blk"), Json::array()) << describe(args, run);
    }
}

TEST_F(TransferCommandsTest, NamesWithTerminalControlsAreShownEscapedAndJsonStaysExact) {
    // U+009B opens a control sequence on a terminal as ESC [ does
    const std::string name =
        "c1\xc2\x9b"
        "2J.txt";
    // The raw name goes to the service. The JSON record must keep it byte for byte, while ls -l
    // must show it escaped as TerminalText does.
    putRemote(name, "x");
    Outcome listed = kelvo({"ls", "-l"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    // The raw two bytes of the control must not reach the terminal output at all.
    EXPECT_EQ(listed.out.find("\xc2\x9b"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("c1\\u009b2J.txt"), std::string::npos) << listed.out;
    EXPECT_EQ(recordOf("/Netdisk", name).value("name", ""), name);
}

TEST_F(TransferCommandsTest, GetNeverWritesThroughALinkPlantedBesideItsCopy) {
    putRemote("planted.bin", noise(5000, 8));
    const std::string out = folder_.path() + "/shared";
    Paths::ensureFolder(out);
    const std::string victim = folder_.path() + "/victim.txt";
    writeFile(victim, "not to be overwritten");
    // On the first pass a link sits at the name with .kelvo-copy appended, on the second at the
    // final name. Each pass must leave victim unchanged and end with a regular file holding the
    // uploaded bytes.
    for (const char* name : {"/planted.bin.kelvo-copy", "/planted.bin"}) {
        ASSERT_EQ(::symlink(victim.c_str(), (out + name).c_str()), 0) << name;
        Outcome run = kelvo({"get", "planted.bin", "--to", out});
        ASSERT_EQ(run.code, 0) << describe({"get", "planted.bin", "--to", out}, run);
        EXPECT_EQ(readFile(victim), "not to be overwritten") << name;
        struct stat copy {};
        // lstat rather than stat, so a link left at the final name is seen as a link instead of
        // being followed to victim.
        ASSERT_EQ(::lstat((out + "/planted.bin").c_str(), &copy), 0);
        EXPECT_TRUE(S_ISREG(copy.st_mode)) << name;
        EXPECT_EQ(readFile(out + "/planted.bin"), noise(5000, 8)) << name;
        ::unlink((out + "/planted.bin").c_str());
    }
}

TEST_F(TransferCommandsTest, GetDownloadsIntoTheDocumentFolderAndCopiesOut) {
    const std::string bytes = noise(3 * kMiB + 7, 3);
    putRemote("get.bin", bytes);
    const std::string out = folder_.path() + "/out";
    Paths::ensureFolder(out);

    // get lands the file in documents() and also copies it to the --to folder. Both places must
    // hold the bytes, and no .download file may stay behind.
    Outcome run = kelvo({"get", "get.bin", "--to", out});
    ASSERT_EQ(run.code, 0) << describe({"get", "get.bin", "--to", out}, run);
    EXPECT_EQ(run.out, out + "/get.bin\n");
    EXPECT_TRUE(readFile(documents() + "/get.bin") == bytes);
    EXPECT_TRUE(readFile(out + "/get.bin") == bytes);
    EXPECT_FALSE(Paths::exists(documents() + "/get.bin.download"));

    // With nothing unfinished, transfers writes nothing to standard output and says so on standard
    // error.
    Outcome listed = kelvo({"transfers"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err.find("没有未完成的下载"), std::string::npos) << listed.err;

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    // Refused in turn: a remote file that is not there, a --to folder that is not there, and a
    // remote folder asked for without -r.
    const Refusal refusals[] = {
        {{"get", "nothing.bin"}, "文件不存在: /Netdisk/nothing.bin"},
        {{"get", "get.bin", "--to", folder_.path() + "/absent"},
         "文件夹不存在: " + folder_.path() + "/absent"},
        {{"get", "/Netdisk/我的文件"}, "不能下载文件夹: /Netdisk/我的文件"},
    };
    for (const auto& c : refusals) {
        Outcome refused = kelvo(c.args);
        EXPECT_NE(refused.code, 0) << describe(c.args, refused);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << describe(c.args, refused);
        EXPECT_TRUE(refused.out.empty()) << describe(c.args, refused);
    }
    // The missing --to folder is refused, not created.
    EXPECT_FALSE(Paths::exists(folder_.path() + "/absent"));
}

TEST_F(TransferCommandsTest, ACutDownloadIsListedAndTheNextGetResumesIt) {
    const std::string bytes = noise(4 * kMiB + 321, 4);
    const auto total = static_cast<int64_t>(bytes.size());
    putRemote("cut.bin", bytes);
    const std::string partial = documents() + "/cut.bin.download";
    const std::string complete = documents() + "/cut.bin";

    // The fault set here cuts the download partway, so the first get fails with only part of the
    // file in the .download file.
    ASSERT_TRUE(service_->server().setFaults(R"({"dropAfter":1500000})"));
    Outcome cut = kelvo({"get", "cut.bin"});
    EXPECT_NE(cut.code, 0) << describe({"get", "cut.bin"}, cut);
    // said once, though the download both shows the message and raises the alert
    const std::size_t said = cut.err.find("网络连接异常.");
    EXPECT_NE(said, std::string::npos) << cut.err;
    // A second search starting just past the first hit must find nothing, so the message appears
    // exactly once.
    EXPECT_EQ(cut.err.find("网络连接异常.", said + 1), std::string::npos) << cut.err;
    EXPECT_TRUE(cut.out.empty()) << cut.out;
    EXPECT_FALSE(Paths::exists(complete));
    ASSERT_TRUE(Paths::exists(partial));
    const std::string have = readFile(partial);
    const auto haveSize = static_cast<int64_t>(have.size());
    ASSERT_GT(haveSize, 0);
    ASSERT_LT(haveSize, total);
    // The partial file is a prefix of the real bytes, which is what lets the next get append from
    // its length.
    EXPECT_TRUE(have == bytes.substr(0, have.size()));

    Outcome listed = kelvo({"transfers"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    // The listing shows progress as percentText computes it from the partial file's size, next to
    // the remote path.
    EXPECT_NE(listed.out.find(percentText(haveSize, total)), std::string::npos)
        << listed.out << "\nhave " << haveSize << " of " << total;
    EXPECT_NE(listed.out.find("/Netdisk/cut.bin"), std::string::npos) << listed.out;

    // Faults go off before the resume, or it would be cut again.
    ASSERT_TRUE(service_->server().resetFaults());
    service_->clearRequests();
    Outcome resumed = kelvo({"get", "cut.bin"});
    ASSERT_EQ(resumed.code, 0) << describe({"get", "cut.bin"}, resumed);
    EXPECT_EQ(resumed.out, complete + "\n");
    EXPECT_TRUE(readFile(complete) == bytes);
    EXPECT_FALSE(Paths::exists(partial));
    // the transfer (a POST; the GET beside it only reads the head) asked for the rest alone
    Json transfers = Json::array();
    for (const auto& request : service_->requestsOf("download")) {
        if (request.value("method", "") == "POST") {
            transfers.push_back(request);
        }
    }
    // Exactly one POST shows the resume did not start the transfer again. Its Range asks from the
    // partial length to the end, and status 206 shows the server answered with only that part.
    ASSERT_EQ(transfers.size(), 1u) << service_->requestsOf("download").dump();
    EXPECT_EQ(transfers[0]["headers"].value("Range", ""), "bytes=" + std::to_string(haveSize) + "-")
        << transfers[0].dump();
    EXPECT_EQ(transfers[0].value("status", 0), 206);

    // Once finished, the download no longer appears among the unfinished ones.
    Outcome after = kelvo({"transfers"});
    EXPECT_EQ(after.out, "");
    EXPECT_NE(after.err.find("没有未完成的下载"), std::string::npos) << after.err;
}

// Three pictures (and what is no picture) in a folder of the test.
class BackupCommandTest : public TransferCommandsTest {
  protected:
    void SetUp() override {
        TransferCommandsTest::SetUp();
        // If the base SetUp skipped or failed an assertion, the album is not built.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        album_ = folder_.path() + "/album";
        Paths::ensureFolder(album_);
        // md5s_ keeps the MD5s in this order, so indexes 0, 1 and 2 in expected() stand for a.jpg,
        // b.png and c.JPEG.
        const std::pair<const char*, std::string> pictures[] = {
            {"a.jpg", "\xFF\xD8\xFF\xE0" + noise(2000, 10) + "\xFF\xD9"},
            {"b.png", "\x89PNG\r\n\x1A\n" + noise(3000, 11)},
            {"c.JPEG", "\xFF\xD8\xFF\xE1" + noise(4000, 12) + "\xFF\xD9"},
        };
        for (const auto& [name, bytes] : pictures) {
            writeFile(album_ + "/" + name, bytes);
            md5s_.push_back(Md5::of(bytes));
        }
        // notes.txt and the dot-named .hidden.jpg are here so that the count of 3 pictures shows
        // both are passed over.
        writeFile(album_ + "/notes.txt", "not a picture");
        writeFile(album_ + "/.hidden.jpg", "\xFF\xD8\xFF\xE0 hidden");
    }

    // The MD5s of what the backup folder holds, sorted.
    Names backedUp() const {
        Names found;
        for (const auto& record : listing(kBackupFolder)) {
            // A record without md5 shows as "?", which never equals an expected hash.
            found.push_back(record.value("md5", "?"));
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Turns picture indexes into their sorted MD5s, ready to compare with backedUp().
    Names expected(std::vector<std::size_t> indexes) const {
        Names found;
        for (std::size_t i : indexes) {
            found.push_back(md5s_[i]);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string album_;
    std::vector<std::string> md5s_;
};

TEST_F(BackupCommandTest, BacksUpEachPictureOnce) {
    Outcome first = kelvo({"backup", album_});
    ASSERT_EQ(first.code, 0) << describe({"backup", album_}, first);
    EXPECT_NE(first.out.find("共 3 张图片, 已备份 0 张, 待备份 3 张\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("备份完成: 上传 3 张\n"), std::string::npos) << first.out;
    EXPECT_EQ(backedUp(), expected({0, 1, 2}));

    service_->clearRequests();
    // The second run must count all three as already backed up, print no completion line and send
    // none of the upload calls.
    Outcome second = kelvo({"backup", album_});
    ASSERT_EQ(second.code, 0) << describe({"backup", album_}, second);
    EXPECT_NE(second.out.find("共 3 张图片, 已备份 3 张, 待备份 0 张\n"), std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("备份完成"), std::string::npos) << second.out;
    for (const char* call : {"mox.vfs.upauth", "up_init", "up_blk", "mox.vfs.mkfile"}) {
        EXPECT_TRUE(service_->requestsOf(call).empty()) << call;
    }
    EXPECT_EQ(backedUp(), expected({0, 1, 2}));
}

TEST_F(BackupCommandTest, AnUnreadablePictureIsSkippedAndNamedWhileTheOthersGoUp) {
    const std::string hidden = album_ + "/b.png";
    if (!makeUnreadable(hidden)) {
        GTEST_SKIP() << "a file without read permission is readable here";
    }
    Outcome run = kelvo({"backup", album_});
    // One unreadable picture makes the exit code non-zero, while the other two still go up and the
    // summary names the one left out.
    EXPECT_NE(run.code, 0) << describe({"backup", album_}, run);
    EXPECT_NE(run.err.find("无法读取, 已跳过: " + hidden + " (Permission denied)"),
              std::string::npos)
        << describe({"backup", album_}, run);
    EXPECT_NE(run.out.find("备份完成: 上传 2 张, 1 张无法读取\n"), std::string::npos) << run.out;
    EXPECT_EQ(backedUp(), expected({0, 2}));

    // readable again, it is the one picture the next run takes
    ASSERT_EQ(::chmod(hidden.c_str(), 0644), 0);
    // With read access back, the count line shows two already backed up and one to go.
    Outcome again = kelvo({"backup", album_});
    ASSERT_EQ(again.code, 0) << describe({"backup", album_}, again);
    EXPECT_NE(again.out.find("共 3 张图片, 已备份 2 张, 待备份 1 张\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(backedUp(), expected({0, 1, 2}));
}

TEST_F(BackupCommandTest, ARefusedListingOfTheBackupFolderEndsAtOnceAndSendsNothingMore) {
    // the backup folder exists after a first run
    Outcome first = kelvo({"backup", album_});
    ASSERT_EQ(first.code, 0) << describe({"backup", album_}, first);
    service_->clearRequests();
    // The fault makes the service refuse the listing call used on the backup folder.
    ASSERT_TRUE(service_->server().setFaults(R"({"failCall":"mox.vfs.lsdir"})"));
    Outcome run = kelvo({"backup", album_});
    // Reset right after the run so that later calls through the fixture are not refused.
    service_->server().resetFaults();
    EXPECT_NE(run.code, 0) << describe({"backup", album_}, run);
    // the failed listing's text, at once rather than after the wait's limit
    EXPECT_NE(run.err.find("网络连接异常"), std::string::npos) << describe({"backup", album_}, run);
    // Nothing is uploaded once the listing of the backup folder has failed.
    EXPECT_TRUE(service_->requestsOf("up_blk").empty());
}

TEST_F(TransferCommandsTest, SignOutSendsTheNoticeAndTheSessionIsRefusedAfterwards) {
    putRemote("kept.bin", noise(5000, 5));
    ok({"get", "kept.bin"});
    ASSERT_TRUE(Paths::exists(documents() + "/kept.bin"));

    // a listing call signed with the session the program keeps (the server's log masks it)
    const std::string testHome = std::getenv("KELVO_HOME") ? std::getenv("KELVO_HOME") : "";
    ::setenv("KELVO_HOME", home_.c_str(), 1);
    // CliSession reads its saved session from the home named by KELVO_HOME. Pointing that at home_
    // and resetting Config restores the same session the command runs use, and afterwards the
    // variable and Config go back to the test's values.
    Config::resetForTesting();
    CliSession kept;
    const bool restored = kept.restore();
    ::setenv("KELVO_HOME", testHome.c_str(), 1);
    Config::resetForTesting();
    // Asserting only after the environment and Config are put back keeps a failure from leaving
    // them pointed at home_.
    ASSERT_TRUE(restored);
    // restore() leaves the session and secret in IZENTCommon::session(), and they sign a listing
    // query for /Netdisk by hand.
    const std::string session = IZENTCommon::session().value("session");
    ASSERT_FALSE(session.empty());
    const std::string query =
        CallIndex::lsdir(IZENTCommon::session().value("secret"), session, Signer::timestamp(),
                         FileManager::kFields, "/Netdisk")
            .query();
    // The replay sends that signed query straight to the server, outside the program.
    httplib::Client http("127.0.0.1", service_->server().port());
    auto replay = [&] {
        auto reply = http.Get("/rest.php?" + query);
        return reply ? reply->body : std::string("<no answer>");
    };
    // Before sign-out, the replay must return a child list.
    ASSERT_NE(replay().find("childList"), std::string::npos) << replay();

    service_->clearRequests();
    EXPECT_EQ(ok({"logout"}), "已退出\n");
    const Json notices = service_->requestsOf("logout.php");
    ASSERT_EQ(notices.size(), 1u) << service_->requests().dump();
    // The log masks the sid parameter as ***, so only the single notice and the mask can be
    // checked.
    EXPECT_EQ(notices[0]["params"].value("sid", ""), "***") << "the log keeps no session";

    // The same signed query is refused afterwards, so the session was ended on the service and not
    // only forgotten locally.
    const std::string refused = replay();
    EXPECT_EQ(refused.find("childList"), std::string::npos) << refused;
    EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
    // Signing out also removes the downloaded file from the documents folder.
    EXPECT_FALSE(Paths::exists(documents() + "/kept.bin"));
    // Later commands fail with the not-signed-in message.
    Outcome after = kelvo({"ls"});
    EXPECT_NE(after.code, 0);
    EXPECT_NE(after.err.find("未登录"), std::string::npos) << after.err;
}

}  // namespace
}  // namespace kelvo::test
