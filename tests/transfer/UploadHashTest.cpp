#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "UploadFixture.h"
#include "WorkerGate.h"
#include "app/Md5.h"
#include "transfer/FileUpload.h"
#include "transfer/HashWorker.h"
#include "transfer/UploadRange.h"

namespace kelvo::test {
namespace {

using Statuses = std::vector<std::string>;

// The content's MD5 and that of a checked range are made by the hash worker: the run loop
// goes on meanwhile, and an upload stopped meanwhile goes no further.
class UploadHashTest : public UploadFixture {
  protected:
    static constexpr int64_t kLarge = 128ll << 20;

    void SetUp() override {
        UploadFixture::SetUp();
        ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));  // nothing of an earlier test is pending
    }
    // A sparse file of `size` bytes with `mark` at its start, middle and end: quick to make,
    // read in full by the hash, and unlike any other test's content.
    std::string sparseFile(const std::string& name, int64_t size, const std::string& mark) {
        const std::string path = files_.path() + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        const auto length = static_cast<int64_t>(mark.size());
        for (int64_t at : {int64_t{0}, size / 2, size - length}) {
            EXPECT_EQ(::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(at)),
                      static_cast<ssize_t>(mark.size()));
        }
        ::close(fd);
        return path;
    }
    // The handler names of the calls, in the order they came.
    static Statuses names(const Recorder& recorder) {
        Statuses found;
        for (const auto& [name, value] : recorder.calls) {
            found.push_back(name == "uploaded:" ? value.text() : name);
        }
        return found;
    }
    static bool ended(const Recorder& recorder) {
        auto texts = recorder.texts("uploaded:");
        return !texts.empty() &&
               (texts.back() == "success" ||
                texts.back().find_first_not_of("0123456789-") != std::string::npos);
    }
    static bool workerHas(std::size_t jobs) {
        return runUntil([jobs] { return HashWorker::shared().jobs() == jobs; });
    }
};

TEST_F(UploadHashTest, RunLoopServesOtherTasksWhileTheContentIsHashed) {
    const std::string path = sparseFile("large.bin", kLarge, "hashed on the worker");
    auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    auto uploader = FileUpload::upload(recorder);
    std::optional<std::size_t> initsMeanwhile;
    {
        WorkerGate gate;
        uploader->uploadFileWithPath(path, "large.bin", "/Netdisk", "uploaded");
        // the authorisation's answer hands the content to the worker, behind the gate
        ASSERT_TRUE(workerHas(2));
        // the hash cannot end before this task opened the gate
        RunLoop::main().post([&] {
            recorder->calls.emplace_back("other task", Value());
            initsMeanwhile = requests("up_init").size();
            gate.open();
        });
        ASSERT_TRUE(runUntil([&] { return recorder->count("uploaded:") == 2; }));
    }
    EXPECT_EQ(names(*recorder), (Statuses{"-1", "other task", "0"}));
    EXPECT_EQ(initsMeanwhile, std::optional<std::size_t>(0));
    // "up_init" carries the digest the worker made; the blocks are not what this is about
    ASSERT_TRUE(runUntil([] { return requests("up_init").size() == 1; }));
    uploader->cancel();
    const Json init = requests("up_init")[0]["params"];
    EXPECT_EQ(init.value("mox_fid", ""), Md5::ofFile(path).value_or("unreadable"));
    EXPECT_EQ(init.value("mox_fsize", ""), std::to_string(kLarge));
}

TEST_F(UploadHashTest, ContentCheckIsHashedOffTheLoop) {
    std::string bytes(5 * kBlock, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 977) % 253);
    }
    const std::string path = files_.path() + "/checked.bin";
    writeFile(path, bytes);
    auto first = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    auto uploader = FileUpload::upload(first);
    uploader->uploadFileWithPath(path, "checked.bin", "/Netdisk", "uploaded");
    // the third block is on its way: the first two are stored
    ASSERT_TRUE(runUntil([&] { return first->count("uploaded:") == 5; }));
    uploader->cancel();
    runUntil([] { return false; }, 0.3);
    control().Post("/_control/requests/clear", "", "application/json");

    auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    std::optional<std::size_t> checksMeanwhile;
    {
        WorkerGate whole;
        FileUpload::upload(recorder)->uploadFileWithPath(path, "checked.bin", "/Netdisk",
                                                         "uploaded");
        ASSERT_TRUE(workerHas(2));
        WorkerGate range;  // behind the whole content's hash
        whole.open();
        // "up_init" went out; the server asks for a content check, whose hash waits
        ASSERT_TRUE(runUntil(
            [&] { return recorder->count("uploaded:") == 2 && HashWorker::shared().jobs() == 2; }));
        RunLoop::main().post([&] {
            recorder->calls.emplace_back("other task", Value());
            checksMeanwhile = requests("up_retcon").size();
            range.open();
        });
        ASSERT_TRUE(runUntil([&] { return ended(*recorder); }));
    }
    const Statuses order = names(*recorder);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(Statuses(order.begin(), order.begin() + 4),
              (Statuses{"-1", "0", "other task", "102"}));
    EXPECT_EQ(order.back(), "success");
    EXPECT_EQ(checksMeanwhile, std::optional<std::size_t>(0));
    // the server records a request once its answer is out
    ASSERT_TRUE(runUntil([] { return requests("up_retcon").size() == 1; }));
    const auto checks = requests("up_retcon");
    ASSERT_EQ(checks.size(), 1u);
    auto checked = UploadRange::parse(checks[0]["params"].value("mox_range", ""),
                                      static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(checked);
    EXPECT_EQ(checks[0]["params"].value("mox_fcon", ""),
              Md5::of(bytes.substr(static_cast<std::size_t>(checked->first),
                                   static_cast<std::size_t>(checked->length()))));
}

TEST_F(UploadHashTest, UploadStoppedWhileHashingGoesNoFurther) {
    const std::string small = files_.path() + "/small.bin";
    std::string smallBytes(1000, '\0');
    for (std::size_t i = 0; i < smallBytes.size(); ++i) {
        smallBytes[i] = static_cast<char>(i * 7 + 3);
    }
    writeFile(small, smallBytes);
    auto next = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
    struct Case {
        const char* what;
        std::function<void()> stop;
        bool nextFollows;
    };
    const Case cases[] = {
        {"cancelled", [] { FileUpload::upload(nullptr)->cancel(); }, false},
        {"replaced by another upload",
         [&] {
             FileUpload::upload(next)->uploadFileWithPath(small, "next.bin", "/Netdisk",
                                                          "uploaded");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control().Post("/_control/requests/clear", "", "application/json");
        const std::string path = sparseFile("stopped.bin", kLarge, c.what);
        auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
        {
            WorkerGate gate;
            FileUpload::upload(recorder)->uploadFileWithPath(path, "stopped.bin", "/Netdisk",
                                                             "uploaded");
            ASSERT_TRUE(workerHas(2));
            c.stop();
        }
        ASSERT_TRUE(WorkerGate::settle(kWaitSeconds));
        if (c.nextFollows) {
            ASSERT_TRUE(runUntil([&] { return ended(*next); }));
            EXPECT_EQ(next->texts("uploaded:"), (Statuses{"-1", "0", "99", "101", "success"}));
            ASSERT_TRUE(runUntil([] { return requests("up_init").size() == 1; }));
        }
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder->texts("uploaded:"), Statuses{"-1"});
        const auto inits = requests("up_init");
        if (c.nextFollows) {
            ASSERT_EQ(inits.size(), 1u);
            EXPECT_EQ(inits[0]["params"].value("mox_fid", ""), Md5::of(smallBytes));
        } else {
            EXPECT_TRUE(inits.empty());
        }
        EXPECT_FALSE(stat("/Netdisk/stopped.bin"));
    }
}

}  // namespace
}  // namespace kelvo::test
