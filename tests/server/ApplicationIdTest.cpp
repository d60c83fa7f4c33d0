#include "ServerFixture.h"

namespace kelvo::server::test {
namespace {

class ApplicationIdTest : public ServerFixture {};

// The configured "DI" is the only application the service accepts; a request without one
// (a person with curl) is served as before.
TEST_F(ApplicationIdTest, OnlyTheConfiguredApplicationIsServed) {
    const std::string target =
        alice_->callTarget("mox.vfs.lsdir", {{"fields", R"(["name"])"}, {"path", "/Netdisk"}});
    const struct {
        const char* di;
        int status;
    } cases[] = {
        {nullptr, 200},
        {ServerPeer::kDi, 200},
        {"another-app", 403},
        {"KELVO-TABLET", 403},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (c.di) {
            headers.emplace("DI", c.di);
        }
        ServerPeer::Reply reply = alice_->get(target, headers);
        EXPECT_EQ(reply.status, c.status) << (c.di ? c.di : "(none)");
        if (c.status == 200) {
            EXPECT_TRUE(reply.json().contains("childList")) << reply.body;
        } else {
            EXPECT_TRUE(reply.json().contains("error")) << reply.body;
        }
    }
}

}  // namespace
}  // namespace kelvo::server::test
