/*
 * Drives the account web pages of a running test server over HTTP: registration at
 * /accounts/newAccount and password recovery at /user/forgetPassword.action. The fixture's helpers
 * build browser-style form bodies, post them, and pick the title and headers out of the HTML
 * replies. Tests check status, title and page text, that typed input comes back HTML-escaped, and
 * whether an account can sign in afterwards through the fixture's signedIn. Accounts created by
 * earlier cases stay in the server, so the order of cases within a test matters; alice already
 * exists with alice-pass before any case runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ServerFixture.h"

namespace kelvo::server::test {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";
// The confirmation the recovery page shows, which must read the same whether or not the account
// exists.
constexpr const char* kRecoverySent = "如果该帐号存在，重设密码的邮件已发出。";

class AccountWebTest : public ServerFixture {
  protected:
    // Form encoding as a browser does it: every byte but letters, digits and "-_.~" escaped.
    static std::string formBody(const ServerPeer::Params& fields) {
        std::string body;
        for (const auto& [name, value] : fields) {
            body += (body.empty() ? "" : "&") + encode(name) + "=" + encode(value);
        }
        return body;
    }
    static std::string encode(const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            // Passing an unsigned char keeps isalnum defined for bytes above 0x7F; in the default
            // C locale those never count as letters, so every UTF-8 byte of a Chinese name is
            // escaped.
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                // hex holds '%', two digits and the terminator; a space (0x20) becomes %20 and the
                // byte 0xFF becomes %FF.
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    }
    // Takes the text between the first <title> and the first </title>, or an empty string when
    // either is missing or they are out of order; 7 is the length of "<title>", so
    // "<title>ab</title>" gives open 0, close 9 and substr(7, 2), which is "ab".
    static std::string titleOf(const std::string& html) {
        const std::size_t open = html.find("<title>");
        const std::size_t close = html.find("</title>");
        if (open == std::string::npos || close == std::string::npos || close < open) {
            return "";
        }
        return html.substr(open + 7, close - open - 7);
    }
    // Names are compared with ==, so the match is exact and the first one wins; an absent header
    // reads as empty and fails the equality checks.
    static std::string header(const ServerPeer::Reply& reply, const std::string& name) {
        for (const auto& [key, value] : reply.headers) {
            if (key == name) {
                return value;
            }
        }
        return "";
    }
    // Each post opens a fresh ServerPeer on the fixture's port with no extra headers.
    ServerPeer::Reply post(const std::string& path, const ServerPeer::Params& fields) {
        return ServerPeer(port()).post(path, {}, formBody(fields), kForm);
    }
    ServerPeer::Reply registerAccount(const std::string& name, const std::string& password,
                                      const std::string& confirmation) {
        // The r field mirrors the hidden field the registration page renders.
        return post("/accounts/newAccount", {{"r", ServerPeer::kMoxApp},
                                             {"name", name},
                                             {"password", password},
                                             {"confirm", confirmation}});
    }
    // Success is judged by a session exactly 32 characters long; anything else, such as the empty
    // session of a refused sign-in, counts as refused.
    static bool signsIn(const std::string& name, const std::string& password) {
        return signedIn(name, password)->session.size() == 32;
    }
};

// The page must carry the application number from r in a hidden field and must reference nothing
// outside itself: no script, src, href or @import.
TEST_F(AccountWebTest, RegistrationPageIsAFormCarryingTheApplicationNumber) {
    const auto reply = ServerPeer(port()).get("/accounts/newAccount?i=&r=1001");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(header(reply, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(titleOf(reply.body), "注册新帐号");
    for (const char* text : {"用户名", "确认密码", "type=\"password\"", ">注册</button>",
                             "<input type=\"hidden\" name=\"r\" value=\"1001\">"}) {
        EXPECT_NE(reply.body.find(text), std::string::npos) << text;
    }
    for (const char* external : {"<script", "src=", "href=", "@import"}) {
        EXPECT_EQ(reply.body.find(external), std::string::npos) << external;
    }
}

TEST_F(AccountWebTest, RegistrationChecksTheFieldsAndAnswersInChinese) {
    struct Case {
        std::string name;
        std::string password;
        std::string confirmation;
        std::string title;
        std::string text;  // expected in the page
    };
    // carol, 小明 and the <b>bold</b> name register for real; the others are refused. erin's
    // passwords show that the length rule counts characters, not bytes: "密码" is six UTF-8 bytes
    // but two characters and is refused, while "密码密码密码" is six characters and accepted. Names with
    // a colon, a quote, the byte 0xFF, no characters or 65 characters are refused, and the script
    // name is refused for its short password but echoed back escaped.
    const Case cases[] = {
        {"carol", "carol-pass", "carol-pass", "注册成功", "现在可以用它登录"},
        {"小明", "密码密码密码", "密码密码密码", "注册成功", "小明"},  // six characters
        {"alice", "another-pass", "another-pass", "注册新帐号", "用户名已存在"},
        {"dave", "dave-pass", "dave-pas", "注册新帐号", "两次输入的密码不一致"},
        {"erin", "12345", "12345", "注册新帐号", "密码至少 6 位"},
        {"erin", "", "", "注册新帐号", "密码至少 6 位"},
        {"erin", "密码", "密码", "注册新帐号", "密码至少 6 位"},  // six bytes, two characters
        {"fr:ank", "frank-pass", "frank-pass", "注册新帐号", "用户名不合法"},
        {"fr\"ank", "frank-pass", "frank-pass", "注册新帐号", "用户名不合法"},
        {"", "frank-pass", "frank-pass", "注册新帐号", "用户名不合法"},
        {std::string(65, 'f'), "frank-pass", "frank-pass", "注册新帐号", "用户名不合法"},
        {"fr\xff"
         "ank",
         "frank-pass", "frank-pass", "注册新帐号", "用户名不合法"},
        {"<script>alert(1)</script>", "short", "short", "注册新帐号",
         "value=\"&lt;script&gt;alert(1)&lt;/script&gt;\""},
        {"<b>bold</b>", "bold-pass", "bold-pass", "注册成功", "&lt;b&gt;bold&lt;/b&gt;"},
    };
    // Every reply, accepted or not, has status 200, and neither a raw <script> nor <b>bold may
    // appear, since names are echoed only HTML-escaped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = registerAccount(c.name, c.password, c.confirmation);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(titleOf(reply.body), c.title);
        EXPECT_NE(reply.body.find(c.text), std::string::npos) << reply.body;
        EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
        EXPECT_EQ(reply.body.find("<b>bold"), std::string::npos);
        // A refused form is shown again without the passwords typed into it.
        if (c.title != "注册成功" && !c.password.empty()) {
            EXPECT_EQ(reply.body.find("value=\"" + c.password), std::string::npos);
        }
    }
    // Refused registrations change nothing: alice keeps her old password, and dave and erin were
    // never created.
    EXPECT_TRUE(signsIn("alice", "alice-pass")) << "a taken name keeps its password";
    EXPECT_FALSE(signsIn("alice", "another-pass"));
    EXPECT_FALSE(signsIn("dave", "dave-pass"));
    EXPECT_FALSE(signsIn("erin", "12345"));
}

// Each new account gets a Netdisk holding exactly the two folders listed and a Syncbox that lists,
// asked for here without a leading slash; the Chinese name checks that a UTF-8 name comes back
// unchanged from getInfo.
TEST_F(AccountWebTest, RegisteredAccountSignsInAndHasItsFolders) {
    for (const auto& [name, password] :
         {std::pair<std::string, std::string>{"gina", "gina-pass"}, {"王小红", "王小红的密码"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(titleOf(registerAccount(name, password, password).body), "注册成功");
        auto peer = signedIn(name, password);
        ASSERT_EQ(peer->session.size(), 32u);
        EXPECT_EQ(peer->call("mox.user.getInfo", {{"attrs", R"(["user.username"])"}})
                      .value("user.username", ""),
                  name);
        const auto netdisk =
            peer->call("mox.vfs.lsdir", {{"fields", R"(["size"])"}, {"path", "/Netdisk"}});
        ASSERT_TRUE(netdisk.contains("childList")) << netdisk;
        std::vector<std::string> names;
        for (const auto& entry : netdisk["childList"]) {
            names.push_back(entry["name"]);
        }
        // Sorted because the test does not rely on the order of the listing.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"我收到的文件", "我的文件"}));
        const auto syncbox =
            peer->call("mox.vfs.lsdir", {{"fields", R"(["size"])"}, {"path", "Syncbox"}});
        EXPECT_TRUE(syncbox.contains("childList")) << syncbox;
        // A second registration of the same name is refused and leaves the password alone.
        EXPECT_NE(registerAccount(name, "changed-pass", "changed-pass").body.find("用户名已存在"),
                  std::string::npos);
        EXPECT_TRUE(signsIn(name, password));
    }
}

// Each unusable body gets its own status and still an HTML reply: 413 for 70 KiB of padding, over
// the 64 KiB bound; 415 for a JSON content type; 400 for a repeated name field. None of them may
// create hank.
TEST_F(AccountWebTest, UnusableSubmissionsAreRefusedWithoutCreatingAnything) {
    struct Case {
        const char* what;
        std::string body;
        std::string contentType;
        int status;
    };
    const std::string good =
        formBody({{"name", "hank"}, {"password", "hank-pass"}, {"confirm", "hank-pass"}});
    const Case cases[] = {
        {"body over 64 KiB", good + "&pad=" + std::string(70 * 1024, 'x'), kForm, 413},
        {"not a form", R"({"name":"hank"})", "application/json", 415},
        {"field given twice", good + "&name=other", kForm, 400},
    };
    for (const auto& c : cases) {
        const auto reply =
            ServerPeer(port()).post("/accounts/newAccount", {}, c.body, c.contentType);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(header(reply, "Content-Type"), "text/html; charset=utf-8") << c.what;
    }
    EXPECT_FALSE(signsIn("hank", "hank-pass"));
    // A form just under the bound is still read.
    const auto padded = ServerPeer(port()).post(
        "/accounts/newAccount", {}, good + "&pad=" + std::string(60 * 1024, 'x'), kForm);
    // 60 KiB of padding is 61440 bytes, which with the short fields stays under 65536; the unknown
    // pad field and the absent r field do not stop the registration.
    EXPECT_EQ(titleOf(padded.body), "注册成功");
    EXPECT_TRUE(signsIn("hank", "hank-pass"));
}

// The u.email query value is percent-decoded, then written HTML-escaped into the field's value
// attribute: %22%3E%3Cscript%3E decodes to "><script> and must appear as &quot;&gt;&lt;script&gt;.
TEST_F(AccountWebTest, RecoveryPagePrefillsTheAccountEscaped) {
    struct Case {
        std::string query;
        std::string value;
    };
    const Case cases[] = {{"", ""},
                          {"alice", "alice"},
                          {"%22%3E%3Cscript%3E", "&quot;&gt;&lt;script&gt;"},
                          {"ann%40example.org", "ann@example.org"}};
    for (const auto& c : cases) {
        const auto reply = ServerPeer(port()).get("/user/forgetPassword.action?u.email=" + c.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(titleOf(reply.body), "找回密码");
        EXPECT_NE(reply.body.find("name=\"u.email\" value=\"" + c.value + "\""), std::string::npos)
            << reply.body;
        EXPECT_NE(reply.body.find(">发送</button>"), std::string::npos);
        EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
    }
}

// The two replies must be byte-identical, so the page cannot tell an existing account from a
// missing one, and asking for recovery must leave alice's password working.
TEST_F(AccountWebTest, RecoveryAnswersTheSameForExistingAndMissingAccounts) {
    const auto existing = post("/user/forgetPassword.action", {{"u.email", "alice"}});
    const auto missing = post("/user/forgetPassword.action", {{"u.email", "nobody@example.org"}});
    EXPECT_EQ(existing.status, 200);
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(titleOf(existing.body), "找回密码");
    EXPECT_NE(existing.body.find(kRecoverySent), std::string::npos) << existing.body;
    EXPECT_EQ(existing.body, missing.body);
    EXPECT_TRUE(signsIn("alice", "alice-pass"));
}

}  // namespace
}  // namespace kelvo::server::test
