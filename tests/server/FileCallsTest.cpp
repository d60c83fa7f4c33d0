/*
 * Tests of the mox.vfs calls made through the signed-in peers of ServerFixture: listing,
 * attributes, folder creation, move and delete, the root's update attribute, refusal of bad paths
 * and bad signatures, and separation of accounts. The helpers wrap ServerPeer::call and read entry
 * names out of a reply's childList. The server and its data last for the whole suite while alice_
 * and bob_ are signed in afresh for each test, so folders made by one test are still there in the
 * next; each test works under folder names of its own.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ServerFixture.h"

namespace kelvo::server::test {
namespace {

// The list of attribute names to return, sent as one JSON array written as text, not as a nested
// parameter.
constexpr const char* kFields =
    R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5"])";

class FileCallsTest : public ServerFixture {
  protected:
    // A missing folder comes back as a reply with an "error" text instead of a childList, as
    // MissingPathsAreNotExist checks.
    nlohmann::json list(ServerPeer& peer, const std::string& path) {
        return peer.call("mox.vfs.lsdir", {{"fields", kFields}, {"path", path}});
    }
    // The path is spliced into the JSON text as it is, so JSON escapes inside it, such as those in
    // HostileNamesAreRefused, reach the server decoded.
    nlohmann::json mkdir(ServerPeer& peer, const std::string& path) {
        return peer.call("mox.vfs.mkfile",
                         {{"files", "[{\"type\":\"Directory\",\"name\":\"" + path + "\"}]"}});
    }
    // A reply without a childList, such as an error, yields an empty list, so "has" on it is
    // false.
    static std::vector<std::string> names(const nlohmann::json& listing) {
        std::vector<std::string> out;
        for (const auto& e : listing.value("childList", nlohmann::json::array())) {
            out.push_back(e["name"]);
        }
        return out;
    }
    static bool has(const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    }
};

// The service folders must appear at the root, and every entry must carry each requested field
// plus name and type.
TEST_F(FileCallsTest, RootListsTheServiceFoldersWithEveryField) {
    const auto listing = list(*alice_, "/Netdisk");
    ASSERT_TRUE(listing.contains("childList")) << listing;
    EXPECT_TRUE(has(names(listing), "我的文件"));
    EXPECT_TRUE(has(names(listing), "我收到的文件"));
    // Times are local-style "YYYY-MM-DD hh:mm:ss" text, not numbers.
    const std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    for (const auto& e : listing["childList"]) {
        for (const char* key : {"name", "type", "size", "createTime", "modifyTime", "url", "md5",
                                "fileCount", "dirCount"}) {
            EXPECT_TRUE(e.contains(key)) << key;
        }
        EXPECT_TRUE(std::regex_match(e["createTime"].get<std::string>(), time));
        EXPECT_TRUE(std::regex_match(e["modifyTime"].get<std::string>(), time));
    }
    // A root asked for without its leading slash is still listed.
    EXPECT_TRUE(list(*alice_, "Syncbox").contains("childList"));
}

// Both listing and getattr report an unknown path through the same "is not exist" wording.
TEST_F(FileCallsTest, MissingPathsAreNotExist) {
    const auto listing = list(*alice_, "/Netdisk/no-such-folder");
    EXPECT_NE(listing.value("error", "").find("is not exist"), std::string::npos) << listing;
    const auto attrs = alice_->call("mox.vfs.getattr",
                                    {{"fields", kFields}, {"files", R"(["/Netdisk/nothing"])"}});
    EXPECT_NE(attrs.value("error", "").find("is not exist"), std::string::npos) << attrs;
}

// Folder creation makes missing parents: "一月" is made while "2013" does not exist yet, so making
// "2013" afterwards fails with the same-name message. A success entry for a new folder has no
// createTime.
TEST_F(FileCallsTest, FolderCreationRenameAndDelete) {
    auto made = mkdir(*alice_, "/Netdisk/工作/2013/一月");
    ASSERT_EQ(made["successList"][0]["name"], "/Netdisk/工作/2013/一月") << made;
    made = mkdir(*alice_, "/Netdisk/工作/2013");
    ASSERT_EQ(made["failList"][0]["errMsg"], "目标文件夹下面包含同名文件") << made;
    made = mkdir(*alice_, "/Netdisk/工作/2013/二月");
    ASSERT_EQ(made["successList"][0]["name"], "/Netdisk/工作/2013/二月") << made;
    EXPECT_FALSE(made["successList"][0].contains("createTime"));
    EXPECT_TRUE(made["failList"].empty());

    const auto again = mkdir(*alice_, "/Netdisk/工作/2013/二月");
    ASSERT_EQ(again["failList"].size(), 1u);
    EXPECT_EQ(again["failList"][0]["errMsg"], "目标文件夹下面包含同名文件");

    // movefile with a new path renames the folder and carries its children along.
    const auto moved = alice_->call(
        "mox.vfs.movefile", {{"files", R"(["/Netdisk/工作/2013"])"}, {"path", "/Netdisk/工作/旧"}});
    EXPECT_EQ(moved["successList"][0]["name"], "/Netdisk/工作/旧") << moved;
    EXPECT_TRUE(has(names(list(*alice_, "/Netdisk/工作")), "旧"));
    EXPECT_FALSE(has(names(list(*alice_, "/Netdisk/工作")), "2013"));
    EXPECT_TRUE(has(names(list(*alice_, "/Netdisk/工作/旧")), "一月"));
    EXPECT_TRUE(list(*alice_, "/Netdisk/工作/旧/二月").contains("childList"));

    // Moving a folder into its own descendant must fail.
    const auto into = alice_->call(
        "mox.vfs.movefile", {{"files", R"(["/Netdisk/工作"])"}, {"path", "/Netdisk/工作/旧/x"}});
    EXPECT_FALSE(into["failList"].empty()) << into;

    // rmfile removes the whole subtree, so a grandchild no longer lists; the root itself cannot be
    // removed.
    const auto removed =
        alice_->call("mox.vfs.rmfile", {{"files", R"(["/Netdisk/工作"])"}, {"reserve", "true"}});
    EXPECT_EQ(removed["successList"].size(), 1u) << removed;
    EXPECT_FALSE(has(names(list(*alice_, "/Netdisk")), "工作"));
    EXPECT_NE(list(*alice_, "/Netdisk/工作/旧").value("error", "").find("is not exist"),
              std::string::npos);
    const auto root =
        alice_->call("mox.vfs.rmfile", {{"files", R"(["/Netdisk"])"}, {"reserve", "true"}});
    EXPECT_EQ(root["failList"].size(), 1u);
}

// A file is uploaded next to a folder so that getattr is checked for both entry types.
TEST_F(FileCallsTest, AttributesNameEachEntryByItsFullPath) {
    mkdir(*alice_, "/Netdisk/属性/2013");
    ASSERT_EQ(alice_->upload("/Netdisk/属性", "report.doc", "quarterly figures")["failList"],
              nlohmann::json::array());
    struct Case {
        std::string asked;
        std::string name;
        std::string type;
    };
    // the path as sent need not be canonical; the answer names the canonical one
    const Case cases[] = {
        {"/Netdisk/属性/report.doc", "/Netdisk/属性/report.doc", "File"},
        {"/Netdisk/属性/2013", "/Netdisk/属性/2013", "Directory"},
        {"/Netdisk//属性/2013/", "/Netdisk/属性/2013", "Directory"},
        {"/Netdisk/我的文件", "/Netdisk/我的文件", "Directory"},
        {"/Netdisk", "/Netdisk", "Directory"},
        {"Netdisk", "/Netdisk", "Directory"},
        {"Syncbox", "/Syncbox", "Directory"},
    };
    // Each path is asked for alone, so successList must hold exactly one entry.
    for (const auto& c : cases) {
        const auto attrs =
            alice_->call("mox.vfs.getattr",
                         {{"fields", kFields}, {"files", nlohmann::json::array({c.asked}).dump()}});
        ASSERT_EQ(attrs.value("successList", nlohmann::json::array()).size(), 1u)
            << c.asked << " " << attrs;
        EXPECT_EQ(attrs["successList"][0]["name"], c.name) << c.asked;
        EXPECT_EQ(attrs["successList"][0]["type"], c.type) << c.asked;
    }
    // several paths in one call keep their order; the listing of the same folder stays bare
    const auto both = alice_->call(
        "mox.vfs.getattr",
        {{"fields", kFields}, {"files", R"(["/Netdisk/属性/2013","/Netdisk/属性/report.doc"])"}});
    ASSERT_EQ(both.value("successList", nlohmann::json::array()).size(), 2u) << both;
    EXPECT_EQ(both["successList"][0]["name"], std::string("/Netdisk/属性/2013"));
    EXPECT_EQ(both["successList"][1]["name"], std::string("/Netdisk/属性/report.doc"));
    const auto folder = names(list(*alice_, "/Netdisk/属性"));
    EXPECT_TRUE(has(folder, "2013"));
    EXPECT_TRUE(has(folder, "report.doc"));
}

// setattr on the root stores the given update list, and getattr returns it as the same JSON value,
// not as text.
TEST_F(FileCallsTest, RecentUploadsLiveInTheRootAttributeUpdate) {
    const char* fieldsWithUpdate =
        R"(["size", "createTime", "modifyTime", "url","fileCount", "dirCount", "md5","update"])";
    auto read = [&] {
        return alice_->call("mox.vfs.getattr",
                            {{"fields", fieldsWithUpdate}, {"files", R"(["Netdisk"])"}});
    };
    const auto before = read();
    ASSERT_TRUE(before["successList"][0].contains("update")) << before;
    // the client asks for "Netdisk"; the service names the root by its full path
    EXPECT_EQ(before["successList"][0]["name"], std::string("/Netdisk"));
    EXPECT_TRUE(before["successList"][0].contains("createTime"));
    const std::string list =
        R"([{"path":"/Netdisk/照片/a.jpg","utime":"1700000000000","source":"iPad","ip":"1.2.3.4"}])";
    const auto written =
        alice_->call("mox.vfs.setattr", {{"files", "{\"/Netdisk\":{\"update\":" + list + "}}"}});
    EXPECT_EQ(written["successList"].size(), 1u) << written;
    EXPECT_EQ(read()["successList"][0]["update"], nlohmann::json::parse(list));
    // size is an attribute setattr may not write; the call reports it in failList.
    const auto reserved =
        alice_->call("mox.vfs.setattr", {{"files", R"({"/Netdisk":{"size":5}})"}});
    EXPECT_EQ(reserved["failList"].size(), 1u);
}

TEST_F(FileCallsTest, HostileNamesAreRefused) {
    const std::string hostile[] = {"/Netdisk/a/../../etc", "/Netdisk/..",        "/Netdisk/./x",
                                   "/Netdisk/a\\u0001b",   "/Netdisk/a\\u0000b", "/etc/passwd",
                                   "/Netdisk/a\\\\b",      "../Netdisk/x",       "/Other/x"};
    for (const auto& path : hostile) {
        const auto answer = alice_->call(
            "mox.vfs.mkfile", {{"files", "[{\"type\":\"Directory\",\"name\":\"" + path + "\"}]"}});
        // A refusal is either a top-level error or a non-empty failList; in neither case may
        // successList hold anything.
        const bool refused = answer.contains("error") ||
                             (answer.contains("failList") && !answer["failList"].empty());
        EXPECT_TRUE(refused) << path << " " << answer;
        EXPECT_TRUE(!answer.contains("successList") || answer["successList"].empty()) << path;
    }
}

TEST_F(FileCallsTest, ValuesWithAmpersandEqualsAndPlusKeepTheirSignature) {
    // ServerPeer::query leaves &, = and + unescaped, so in the request these signs look like
    // separators inside the value; the call succeeds only if the server still reads them as one
    // value whose signature matches.
    const auto made = mkdir(*alice_, "/Netdisk/a&b=c+d");
    EXPECT_EQ(made["successList"][0]["name"], "/Netdisk/a&b=c+d") << made;
    EXPECT_TRUE(has(names(list(*alice_, "/Netdisk")), "a&b=c+d"));
}

// Every case is one fault in an otherwise valid signed request; the reference request good is
// checked first to prove the base case works.
TEST_F(FileCallsTest, SignedCallsAreRefusedWhenAnythingIsWrong) {
    const std::string good =
        alice_->callTarget("mox.vfs.lsdir", {{"fields", kFields}, {"path", "/Netdisk"}});
    ASSERT_TRUE(alice_->get(good).json().contains("childList"));
    struct Case {
        const char* what;
        std::string target;
    };
    // mox_key is the last parameter callTarget appends, so lowering everything after "mox_key="
    // alters only the signature, which sign writes in upper case.
    std::string lowerKey = good;
    const std::size_t key = lowerKey.find("mox_key=") + 8;
    for (std::size_t i = key; i < lowerKey.size(); ++i) {
        lowerKey[i] = static_cast<char>(std::tolower(lowerKey[i]));
    }
    std::string otherPath = good;
    // "path=/Netdisk" is 13 characters; the value changes while the old signature is kept.
    otherPath.replace(otherPath.find("path=/Netdisk"), 13, "path=/Syncbox");
    ServerPeer stranger(port());
    // A session the server never issued, paired with alice's real secret.
    stranger.session = "00000000000000000000000000000000";
    stranger.secret = alice_->secret;
    ServerPeer wrongSecret(port());
    // alice's session signed with bob's secret.
    wrongSecret.session = alice_->session;
    wrongSecret.secret = bob_->secret;
    const Case cases[] = {
        {"lower-case signature", lowerKey},
        {"changed value", otherPath},
        {"missing parameter", alice_->callTarget("mox.vfs.lsdir", {{"fields", kFields}})},
        {"unknown session",
         stranger.callTarget("mox.vfs.lsdir", {{"fields", kFields}, {"path", "/Netdisk"}})},
        {"other secret",
         wrongSecret.callTarget("mox.vfs.lsdir", {{"fields", kFields}, {"path", "/Netdisk"}})},
        {"no signature", good.substr(0, good.find("&mox_key="))},
        {"unknown call", alice_->callTarget("mox.vfs.nothing", {})},
    };
    // Refusals come back as HTTP 200 with an error in the JSON body, never with the listing.
    for (const auto& c : cases) {
        const auto reply = alice_->get(c.target);
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_TRUE(reply.json().contains("error")) << c.what << " " << reply.body;
        EXPECT_FALSE(reply.json().contains("childList")) << c.what;
    }
}

// bob can neither see, list, remove nor move alice's folder, and it survives his attempts.
TEST_F(FileCallsTest, AccountsNeverSeeEachOthersEntries) {
    mkdir(*alice_, "/Netdisk/alice-only");
    EXPECT_FALSE(has(names(list(*bob_, "/Netdisk")), "alice-only"));
    EXPECT_NE(list(*bob_, "/Netdisk/alice-only").value("error", "").find("is not exist"),
              std::string::npos);
    const auto rm = bob_->call("mox.vfs.rmfile",
                               {{"files", R"(["/Netdisk/alice-only"])"}, {"reserve", "true"}});
    EXPECT_EQ(rm["failList"].size(), 1u);
    const auto mv = bob_->call(
        "mox.vfs.movefile", {{"files", R"(["/Netdisk/alice-only"])"}, {"path", "/Netdisk/mine"}});
    EXPECT_EQ(mv["failList"].size(), 1u);
    EXPECT_TRUE(has(names(list(*alice_, "/Netdisk")), "alice-only"));
}

}  // namespace
}  // namespace kelvo::server::test
