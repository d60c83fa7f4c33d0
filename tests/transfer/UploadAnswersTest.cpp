#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UploadFixture.h"
#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "support/LoopbackServer.h"
#include "support/RecordingPresenter.h"
#include "transfer/FileUpload.h"

namespace kelvo::test {
namespace {

// Answers the reference service never gives, from a peer that plays the REST endpoint and
// the upload server at once: the authorisation names the peer itself as upload server, the
// start says the content is held whole ("FIN"), and the file creation answers as each case
// needs.
class UploadAnswersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter_ = RecordingPresenter::install();
        IZENTCommon::session().set("session", "S");
        IZENTCommon::session().set("secret", "K");
        ConfigFile config;
        config.set("endpoints", "rest", peer_.url("/"));
        ConfigFile::install(config);
        const std::string host = "127.0.0.1:" + std::to_string(peer_.port());
        peer_.route("GET", "/rest.php",
                    [this, host](const httplib::Request& req, httplib::Response& res) {
                        const std::string call = req.get_param_value("mox_svc");
                        if (call == "mox.vfs.upauth") {
                            res.set_content(Json{{"mox_host", host},
                                                 {"mox_tapp", "1"},
                                                 {"mox_tstr", "t"},
                                                 {"mox_tver", "1"},
                                                 {"secret", "up-secret"}}
                                                .dump(),
                                            "application/json");
                        } else {
                            res.set_content(creation_, "application/json");
                        }
                    });
        peer_.route("GET", "/up/up_init", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"mox_fid":"f1","mox_upstat":"FIN","mox_path":"p","mox_size":"5"})",
                            "application/json");
        });
    }
    void TearDown() override {
        ConfigFile::install(ConfigFile());
        Presenter::install(std::make_shared<LogPresenter>());
    }

    // The last status of one upload of five bytes.
    std::string upload() {
        auto recorder = std::make_shared<Recorder>(std::vector<std::string>{"uploaded:"});
        FileUpload::upload(recorder)->uploadFileWithData("hello", "a.txt", "/Netdisk", "uploaded");
        RunLoop::main().runUntil(
            [&] {
                auto texts = recorder->texts("uploaded:");
                return !texts.empty() && (texts.back() == "success" ||
                                          texts.back().rfind(FileUpload::kFailed, 0) == 0);
            },
            15);
        auto texts = recorder->texts("uploaded:");
        return texts.empty() ? "" : texts.back();
    }

    TempHome home_;
    LoopbackServer peer_;
    std::shared_ptr<RecordingPresenter> presenter_;
    std::string creation_;
};

// A creation answer the client cannot read says nothing about the file: it is a failure, and
// no recent upload is recorded for it.
TEST_F(UploadAnswersTest, UnreadableCreationAnswerIsNoSuccess) {
    const std::string unreadable = std::string(FileUpload::kFailed) + "服务的回答无法识别";
    const struct {
        const char* answer;
        std::string status;
    } cases[] = {
        {R"({"failList":"x","successList":[]})", unreadable},
        {R"({"failList":{"errMsg":"no"},"successList":[]})", unreadable},
        {R"({"failList":null,"successList":[]})", unreadable},
        {R"({"failList":[],"successList":"x"})", unreadable},
        {R"({"failList":[],"successList":[{"name":"/Netdisk/a.txt"}]})", "success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        creation_ = c.answer;
        const std::size_t before = FileUpload::upload(nullptr)->recentlyFiles().size();
        EXPECT_EQ(upload(), c.status);
        const std::size_t after = FileUpload::upload(nullptr)->recentlyFiles().size();
        EXPECT_EQ(after, before + (c.status == "success" ? 1 : 0));
    }
}

}  // namespace
}  // namespace kelvo::test
