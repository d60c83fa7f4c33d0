/*
 * Starts a real server process over a temporary data folder and checks what it leaves on disk: the
 * permission bits of every entry in that folder, also when an earlier folder and database were
 * left readable to others, and how the reported used space follows unfinished uploads, their
 * expiry, named files and deletion. The server is driven only through a ServerPeer that registers,
 * signs in, uploads and calls; the disk checks read the data folder directly and rely on its
 * "partial" and "content" subfolders and on content files being named by the MD5 of their bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ServerPeer.h"
#include "support/ServerProcess.h"
#include "support/TempHome.h"

namespace kelvo::server::test {
namespace {

namespace fs = std::filesystem;

// Every entry of the data folder whose mode is not 0700 (folders) or 0600 (files).
std::vector<std::string> openToOthers(const std::string& folder) {
    std::vector<std::string> found;
    // lstat judges a symbolic link by its own mode, not by the mode of what it points to.
    auto check = [&](const fs::path& path) {
        struct stat info {};
        // An entry that is gone between listing and lstat is skipped, not reported.
        if (::lstat(path.c_str(), &info) != 0) {
            return;
        }
        // Keeps only the nine permission bits, so the file type and setuid, setgid and sticky bits
        // never count.
        const mode_t mode = info.st_mode & 0777;
        if (mode != (S_ISDIR(info.st_mode) ? 0700 : 0600)) {
            char text[8];
            // Octal text, so a 0644 file is reported as "name 644"; the buffer holds any value up
            // to 777.
            std::snprintf(text, sizeof text, "%o", mode);
            found.push_back(path.string() + " " + text);
        }
    };
    // The folder itself is checked too, since the recursive iterator yields only what lies inside
    // it.
    check(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        check(entry.path());
    }
    return found;
}

TEST(StoredDataTest, TheDataFolderAndEveryFileInItAreTheServersUsersAlone) {
    kelvo::test::TempFolder home("kelvo-server-modes");
    // With umask 022, entries made without explicit modes come out 0644 and 0755, so the check
    // fails unless the server sets its modes itself. The old mask is put back after both cases.
    const mode_t previous = ::umask(022);  // as a login shell leaves it
    struct Case {
        const char* name;
        bool olderData;  // a folder and database left readable by an older server
    };
    // "new" lets the server create the folder; "older" makes it beforehand with 0755 and an empty
    // 0644 database, so the server must tighten entries it finds as well as those it makes.
    for (const Case c : {Case{"new", false}, Case{"older", true}}) {
        SCOPED_TRACE(c.name);
        const std::string data = home.path() + "/" + c.name;
        if (c.olderData) {
            fs::create_directories(data);
            ::chmod(data.c_str(), 0755);
            std::ofstream(data + "/kelvo-server.db").close();
            ::chmod((data + "/kelvo-server.db").c_str(), 0644);
        }
        kelvo::test::ServerProcess server(data, {"--add-user", "mia:mia-pass"});
        ASSERT_TRUE(server.running());
        ServerPeer peer(server.port());
        peer.registerClient();
        ASSERT_TRUE(peer.signIn("mia", "mia-pass").contains("session"));
        ASSERT_TRUE(
            peer.upload("/Netdisk", "kept.bin", std::string(10000, 'k'))["failList"].empty());
        EXPECT_EQ(openToOthers(data), std::vector<std::string>{});
    }
    ::umask(previous);
}

long long usedSpace(ServerPeer& peer) {
    const auto info =
        peer.call("mox.user.getInfo", {{"attrs", R"(["profile.usedspacecapacity"])"}});
    // -1 when the answer lacks the attribute, so a failed call is never taken for zero used space.
    return info.value("profile.usedspacecapacity", -1LL);
}

// Waits up to `seconds` for `done`, looking every tenth of a second.
bool eventually(const std::function<bool()>& done, double seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done is always tried once before the deadline is looked at, so a condition already true
    // passes even with zero seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST(StoredDataTest, UnfinishedAndUnnamedUploadsCountUntilTheyExpireAndDeletingGivesSpaceBack) {
    kelvo::test::TempFolder home("kelvo-server-space");
    const std::string data = home.path() + "/data";
    kelvo::test::ServerProcess server(
        data, {"--add-user", "nina:nina-pass", "--block-size", "4096", "--upload-lifetime", "2"});
    ASSERT_TRUE(server.running());
    ServerPeer peer(server.port());
    peer.registerClient();
    ASSERT_TRUE(peer.signIn("nina", "nina-pass").contains("session"));
    ASSERT_EQ(usedSpace(peer), 0);

    // two blocks of an upload that stops there count, then expire with their partial file
    const std::string halfway(5 * 4096, 'h');
    // Stops after two of the five blocks, so 2 * 4096 = 8192 bytes count until the upload expires.
    peer.upload("/Netdisk", "halfway.bin", halfway, nullptr, 2);
    EXPECT_EQ(usedSpace(peer), 2 * 4096);
    const std::string partial = data + "/partial";
    EXPECT_TRUE(eventually([&] { return usedSpace(peer) == 0; }));
    // The expired upload's partial file is gone from the partial folder.
    EXPECT_TRUE(fs::is_empty(partial));

    // a named file counts; deleted, it gives its space back, and its content goes later
    const std::string kept(10000, 'k');
    ASSERT_TRUE(peer.upload("/Netdisk", "kept.bin", kept)["failList"].empty());
    EXPECT_EQ(usedSpace(peer), 10000);
    // Content is stored once, under the MD5 of its bytes.
    const std::string content = data + "/content/" + ServerPeer::md5(kept);
    ASSERT_TRUE(fs::exists(content));
    peer.call("mox.vfs.rmfile", {{"files", R"(["/Netdisk/kept.bin"])"}, {"reserve", "true"}});
    // Used space drops at once with the deletion, while the content file may be removed later,
    // hence the wait.
    EXPECT_EQ(usedSpace(peer), 0);
    EXPECT_TRUE(eventually([&] { return !fs::exists(content); }));
}

}  // namespace
}  // namespace kelvo::server::test
