/*
 * Runs whole uploads against the suite's kelvo-server and checks the statuses delivered under
 * "uploaded:", the requests the server logged and the file the service then records. Each test
 * uploads bytes no other test uploads and waits for a final status: "success", the no-content
 * status, or a text that is not a number. Cases cover content the server already holds, several
 * blocks, content in memory, resuming through a content check, refused creations, a failed
 * request, unreadable paths, the list of recent uploads and a single block of over 40 MiB.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "UploadFixture.h"
#include "app/AccountSession.h"
#include "app/Md5.h"
#include "beans/Update.h"
#include "transfer/FileUpload.h"
#include "transfer/UploadErrorText.h"

namespace kelvo::test {
namespace {

using Statuses = std::vector<std::string>;

class UploadServerTest : public UploadFixture {
  protected:
    // Bytes no other test uploads: the server keeps content once per MD5 for the whole suite.
    static std::string content(std::size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        // Each seed starts its own linear congruential sequence; unsigned arithmetic wraps, and
        // each byte takes the state's bits from 16 upward.
        unsigned state = seed * 2654435761u + 1;
        for (auto& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 16);
        }
        return bytes;
    }
    std::string fileOf(const std::string& name, const std::string& bytes) {
        const std::string path = files_.path() + "/" + name;
        writeFile(path, bytes);
        return path;
    }
    // Progress statuses are made only of digits and "-", such as "-1" or "49"; any other text,
    // like a service message, ends the upload, as do "success" and the no-content status.
    static bool ended(const Recorder& recorder) {
        auto texts = recorder.texts("uploaded:");
        if (texts.empty()) {
            return false;
        }
        const std::string& last = texts.back();
        return last == "success" || last == FileUpload::kNoContent ||
               last.find_first_not_of("0123456789-") != std::string::npos;
    }
    // Uploads the file and serves the loop until a last status came.
    Statuses upload(const std::string& path, const std::string& name,
                    const std::string& folder = "/Netdisk") {
        auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
        FileUpload::upload(recorder)->uploadFileWithPath(path, name, folder, "uploaded");
        // A timeout fails the test but still returns what arrived, so later checks show how far
        // the upload got.
        EXPECT_TRUE(runUntil([&] { return ended(*recorder); }));
        return recorder->texts("uploaded:");
    }
};

TEST_F(UploadServerTest, ContentTheServerHoldsFinishesAtOnceWithoutBlocks) {
    const std::string bytes = content(150000, 1);
    const std::string path = fileOf("held.bin", bytes);
    // The first upload stores the content; the log is then cleared so the second upload's requests
    // stand alone.
    ASSERT_EQ(upload(path, "held-first.bin").back(), "success");
    control().Post("/_control/requests/clear", "", "application/json");

    // With the content already held, the second upload goes from "0" straight to "101" and sends
    // no block.
    EXPECT_EQ(upload(path, "held-second.bin"), (Statuses{"-1", "0", "101", "success"}));
    EXPECT_TRUE(requests("up_blk").empty());
    auto info = stat("/Netdisk/held-second.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->md5(), Md5::of(bytes));
    EXPECT_EQ(info->sizeValue(), 150000);
}

TEST_F(UploadServerTest, SeveralBlocksReportTheirPercentagesWithFreshBoundaries) {
    const std::string bytes = content(2 * kBlock, 2);
    // Two 64 KiB blocks: 65535 * 100 / 131072 gives "49" and 131071 * 100 / 131072 gives "99".
    EXPECT_EQ(upload(fileOf("two.bin", bytes), "two-blocks.bin"),
              (Statuses{"-1", "0", "49", "99", "101", "success"}));
    const auto blocks = requests("up_blk");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["params"]["mox_range"], "0-65535");
    EXPECT_EQ(blocks[1]["params"]["mox_range"], "65536-131071");
    // Different Content-Type headers show each block carried its own boundary.
    EXPECT_NE(blocks[0]["headers"]["Content-Type"], blocks[1]["headers"]["Content-Type"]);
    auto info = stat("/Netdisk/two-blocks.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->md5(), Md5::of(bytes));

    // The newest record is the last in recentlyFiles.
    auto last = FileUpload::upload(nullptr)->recentlyFiles().back();
    EXPECT_EQ(last->path, "/Netdisk/two-blocks.bin");
    EXPECT_EQ(last->source, "iPad");
    EXPECT_FALSE(last->utime.value_or("").empty());
}

TEST_F(UploadServerTest, ContentInMemoryUploadsIntoAFolderGivenWithoutSlash) {
    const std::string bytes = content(70000, 3);
    auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    auto uploader = FileUpload::upload(recorder);
    // The folder has no leading slash and holds non-ASCII characters; the file still lands under
    // /Netdisk/我的文件.
    uploader->uploadFileWithData(bytes, "memory.bin", "Netdisk/我的文件", "uploaded");
    ASSERT_TRUE(runUntil([&] { return ended(*recorder); }));
    // 70000 bytes in two blocks: 65535 * 100 / 70000 gives "93" and 69999 * 100 / 70000 gives
    // "99".
    EXPECT_EQ(recorder->texts("uploaded:"), (Statuses{"-1", "0", "93", "99", "101", "success"}));
    // The uploader no longer keeps the in-memory bytes once the upload ended.
    EXPECT_FALSE(uploader->holdsData());
    auto info = stat("/Netdisk/我的文件/memory.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->md5(), Md5::of(bytes));
}

TEST_F(UploadServerTest, InterruptedUploadResumesThroughAContentCheck) {
    const std::string bytes = content(5 * kBlock, 4);
    const std::string path = fileOf("five.bin", bytes);
    auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    auto uploader = FileUpload::upload(recorder);
    uploader->uploadFileWithPath(path, "resumed.bin", "/Netdisk", "uploaded");
    // the third block is on its way: the first two are stored
    ASSERT_TRUE(runUntil([&] { return recorder->count("uploaded:") == 5; }));
    uploader->cancel();
    // Serving the loop for 0.3 seconds lets any late answer arrive, so the statuses checked next
    // show nothing came after the cancel.
    runUntil([] { return false; }, 0.3);
    // Five blocks of 327680 bytes: the first three report 19, 39 and 59, and no file was created.
    EXPECT_EQ(recorder->texts("uploaded:"), (Statuses{"-1", "0", "19", "39", "59"}));
    EXPECT_FALSE(stat("/Netdisk/resumed.bin"));

    control().Post("/_control/requests/clear", "", "application/json");
    const Statuses statuses = upload(path, "resumed.bin");
    ASSERT_GE(statuses.size(), 5u);
    // The third status, "102", marks the content check; afterwards the server asks only for blocks
    // it lacks, at most three of the five.
    EXPECT_EQ(statuses[2], "102");
    EXPECT_EQ(statuses.back(), "success");
    EXPECT_EQ(requests("up_retcon").size(), 1u);
    EXPECT_LE(requests("up_blk").size(), 3u);  // only what the server did not hold
    auto info = stat("/Netdisk/resumed.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->md5(), Md5::of(bytes));
}

TEST_F(UploadServerTest, RefusedCreationsDeliverTheServiceText) {
    ASSERT_EQ(upload(fileOf("dup-a.bin", content(1000, 5)), "dup.bin").back(), "success");
    // The same name with different content: after "101" the creation is refused with the escaped
    // duplicate-name text.
    const Statuses duplicate = upload(fileOf("dup-b.bin", content(1000, 6)), "dup.bin");
    ASSERT_GE(duplicate.size(), 2u);
    EXPECT_EQ(duplicate[duplicate.size() - 2], "101");
    EXPECT_EQ(duplicate.back(), UploadErrorText::kDuplicateName);

    // a text in plain ASCII arrives as it is
    const Statuses missing =
        upload(fileOf("lost.bin", content(1000, 7)), "lost.bin", "/Netdisk/no-such-folder");
    EXPECT_NE(missing.back().find("is not exist"), std::string::npos) << missing.back();
    // No \U appears, so ASCII text is delivered unescaped.
    EXPECT_EQ(missing.back().find("\\U"), std::string::npos);
}

TEST_F(UploadServerTest, FailedRequestIsReportedAndNothingFollows) {
    // The server is told to fail mox.vfs.upauth, so only "-1" and a failure status arrive and no
    // up_init is sent.
    ASSERT_TRUE(server_->setFaults(R"({"failCall":"mox.vfs.upauth"})"));
    const Statuses statuses = upload(fileOf("fails.bin", content(1000, 8)), "fails.bin");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "-1");
    // rfind at position 0 tests that the status begins with kFailed.
    EXPECT_EQ(statuses[1].rfind(FileUpload::kFailed, 0), 0u) << statuses[1];
    EXPECT_TRUE(requests("up_init").empty());
    EXPECT_FALSE(stat("/Netdisk/fails.bin"));
}

TEST_F(UploadServerTest, UnreadableContentIsNeverUploaded) {
    ::mkdir((files_.path() + "/folder.bin").c_str(), 0700);
    for (const std::string name : {"missing.bin", "folder.bin"}) {
        SCOPED_TRACE(name);
        // The no-content status is the only one delivered, and no mox.vfs.upauth request reaches
        // the server.
        EXPECT_EQ(upload(files_.path() + "/" + name, name), (Statuses{FileUpload::kNoContent}));
    }
    EXPECT_TRUE(requests("mox.vfs.upauth").empty());
}

TEST_F(UploadServerTest, RecentUploadsKeepTwentyOneAfterTheTwentySecond) {
    const std::string path = fileOf("recent.bin", content(500, 9));
    for (int i = 1; i <= 22; ++i) {
        // The same content each time with only the name changed; after the first upload the server
        // already holds it.
        ASSERT_EQ(upload(path, "recent-" + std::to_string(i) + ".bin").back(), "success");
    }
    const auto& records = FileUpload::upload(nullptr)->recentlyFiles();
    // After 22 uploads 21 remain: the oldest, recent-1, was dropped.
    ASSERT_EQ(records.size(), 21u);
    EXPECT_EQ(records.front()->path, "/Netdisk/recent-2.bin");
    EXPECT_EQ(records.back()->path, "/Netdisk/recent-22.bin");
}

TEST_F(UploadServerTest, RecentUploadsOfAnEndedSessionNeverReachTheNextAccount) {
    const std::string path = fileOf("session.bin", content(500, 10));
    ASSERT_EQ(upload(path, "first-account.bin").back(), "success");
    ASSERT_FALSE(FileUpload::upload(nullptr)->recentlyFiles().empty());
    // sign-out (or another account signing in) ends the session
    AccountSession::endCurrent();
    // Ending the session clears the list at once.
    EXPECT_TRUE(FileUpload::upload(nullptr)->recentlyFiles().empty());
    ASSERT_EQ(upload(path, "next-account.bin").back(), "success");
    const auto& records = FileUpload::upload(nullptr)->recentlyFiles();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->path, "/Netdisk/next-account.bin");
}

// An upload server may ask for blocks of any size; each is read from the file while it is
// sent, so a block larger than any buffer the client would hold still goes out whole.
class UploadLargeBlockTest : public UploadServerTest {
  protected:
    // 48 MiB blocks, so 40 MiB and 5 bytes fit in one block.
    static constexpr long long kLargeBlock = 48ll << 20;
    // Hides the base suite's set-up, and gtest calls this one for this suite; the inherited
    // TearDownTestSuite frees this server and folder.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("kelvo-upload-large");
        server_ = new ServerProcess(
            folder_->path() + "/data",
            {"--add-user", "alice:alice-pass", "--block-size", std::to_string(kLargeBlock)});
    }
};

TEST_F(UploadLargeBlockTest, BlockLargerThanAnyBufferIsSentWhole) {
    const std::string bytes = content((40 << 20) + 5, 40);
    const Statuses statuses = upload(fileOf("large.bin", bytes), "large.bin");
    // A single block reports only "99".
    EXPECT_EQ(statuses, (Statuses{"-1", "0", "99", "101", "success"}));
    const auto blocks = requests("up_blk");
    ASSERT_EQ(blocks.size(), 1u);
    // One range covers every byte, from 0 to (40 << 20) + 4, the content's last position.
    EXPECT_EQ(blocks[0]["params"]["mox_range"], "0-" + std::to_string((40 << 20) + 4));
    auto info = stat("/Netdisk/large.bin");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->md5(), Md5::of(bytes));
}

}  // namespace
}  // namespace kelvo::test
