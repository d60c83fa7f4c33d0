/*
 * Captures every log line written while a real server signs a user in and changes the password,
 * then checks that none of them contains a password, the session, its secret or a Digest response
 * value. The sink is swapped in before the server starts and restored only after the server's
 * scope ends, so lines logged during startup, sign-in, the change and teardown are all checked.
 */
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/RunLoop.h"
#include "service/UserInfo.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

// Every log line of a sign-in and a password change against the real service, read for what
// must never be in one: the passwords, the session and its secret, the Digest answer.
TEST(SecretsInTheLogTest, SigningInAndChangingThePasswordLogNoSecret) {
    test::TempHome home;
    test::TempFolder folder;
    auto lines = std::make_shared<std::vector<std::string>>();
    // The previous sink is kept and restored so other tests log as before.
    Log::Sink previous = Log::setSink([lines](const std::string& line) { lines->push_back(line); });
    {
        test::SignedInServer service(folder.path(), {"--add-user", "lena:first-password-1"}, "lena",
                                     "first-password-1");
        ASSERT_TRUE(service.signedIn());
        auto target = std::make_shared<test::RecordingTarget>(std::vector<std::string>{"changed:"});
        UserInfo::userInfo(target)->changePassword("lena", "first-password-1", "second-password-2",
                                                   "changed");
        // The password change is given a longer wait than the default.
        ASSERT_TRUE(target->waitForCalls(1, 15));
        UserInfo::userInfo(nullptr);
    }
    Log::setSink(previous);

    // The session and secret are read after sign-in, when the session store holds the live values.
    const std::string secrets[] = {"first-password-1", "second-password-2",
                                   IZENTCommon::session().value("session"),
                                   IZENTCommon::session().value("secret")};
    // A Digest response is a 32-digit lowercase hex MD5 value, so any such response field in a
    // line counts as a leak.
    const std::regex digestAnswer(R"(response="[0-9a-f]{32}")");
    ASSERT_FALSE(lines->empty());
    for (const std::string& line : *lines) {
        for (const std::string& secret : secrets) {
            // An empty secret would match at position 0 of every line, so it is rejected before
            // the search.
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        EXPECT_FALSE(std::regex_search(line, digestAnswer)) << line;
    }
}

}  // namespace
}  // namespace kelvo
