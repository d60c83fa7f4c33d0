/*
 * Tests LocalStore's three clearing operations against a real user folder: sign-out clearing,
 * removing one history entry, and clearing the whole history. The fixture fills the signed-in
 * account's document folder with data files, a partial download, a nested data folder and symbolic
 * links into a separate outside folder. Each test can then check what is left inside and that
 * nothing reached through a link was deleted. Tests switch accounts with IZENTCommon::userPath,
 * which changes what documentFolder and LocalStore::current give, so userPath must be set before
 * either is read.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/LocalStore.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::TempFolder;
using test::TempHome;
using test::writeFile;

// Lists only the names directly inside the folder, without recursing, and sorts them so
// comparisons do not depend on directory order. A symbolic link is listed under its own name, and
// a folder that cannot be opened makes directory_iterator throw.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A signed-in user's document folder with one of everything, next to an outside folder
// that symbolic links inside point at.
class ClearingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The account is set first because documentFolder is derived from it; user_ is the folder
        // every fixture entry goes into.
        IZENTCommon::userPath("alice");
        user_ = IZENTCommon::documentFolder();
        ASSERT_TRUE(Paths::ensureFolder(user_));
        writeFile(outside_.path() + "/precious.txt", "keep me");
        ASSERT_TRUE(Paths::ensureFolder(outside_.path() + "/inner"));
        writeFile(outside_.path() + "/inner/also.txt", "keep me too");

        // The cache and the backup map carry the names sign-out tells apart:
        // SignOutLeavesOnlyTheBackupMap expects the backup map and .DS_Store to survive and this
        // cache to go.
        writeFile(user_ + "/chahe.data", "<plist/>");
        writeFile(user_ + "/backIphoto.data", "<plist/>");
        writeFile(user_ + "/.DS_Store", "");
        writeFile(user_ + "/a.txt", "a");
        writeFile(user_ + "/a.txt.download", "a");
        ASSERT_TRUE(Paths::ensureFolder(user_ + "/data/deeper"));
        writeFile(user_ + "/data/Config.plist", "x");
        writeFile(user_ + "/data/deeper/x", "x");
        // The "history" link points at the whole outside folder, so any clearing that followed it
        // would delete precious.txt and inner/also.txt, which expectOutsideIntact then catches.
        link(outside_.path(), user_ + "/history");
        link(outside_.path() + "/precious.txt", user_ + "/file-link");
        // This link sits two levels down, so a recursive removal of data must remove the link
        // without entering inner.
        link(outside_.path() + "/inner", user_ + "/data/deeper/inner-link");
        // A link whose target does not exist, so code that stats its target rather than the link
        // itself gets an error here.
        link("/nonexistent/target", user_ + "/dangling");
    }

    // ASSERT_EQ in a void helper only returns from the helper: the test is marked failed, but
    // SetUp carries on. The path is streamed to show which link failed.
    static void link(const std::string& target, const std::string& path) {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    }

    // The outside files are reachable from the user folder only through links, so unchanged
    // contents show that no clearing followed a link.
    void expectOutsideIntact() {
        EXPECT_EQ(readFile(outside_.path() + "/precious.txt"), "keep me");
        EXPECT_EQ(readFile(outside_.path() + "/inner/also.txt"), "keep me too");
    }

    // Declared before outside_ and user_, so it is constructed first; all three exist before SetUp
    // runs.
    TempHome home_;
    TempFolder outside_{"kelvo-outside"};
    std::string user_;
};

TEST_F(ClearingTest, SignOutLeavesOnlyTheBackupMap) {
    // Sign-out removes the cache, a.txt, its partial file, the data folder and every link,
    // deleting the links themselves rather than their targets.
    EXPECT_TRUE(LocalStore(user_).clearForSignOut());
    EXPECT_EQ(entriesOf(user_), (std::vector<std::string>{".DS_Store", "backIphoto.data"}));
    expectOutsideIntact();
}

TEST_F(ClearingTest, SignOutInTheBaseFolderRemovesNothing) {
    // A cache file at the top of the base folder that sign-out must not touch either.
    writeFile(Paths::baseFolder() + "/chahe.data", "x");
    auto before = entriesOf(Paths::baseFolder());
    // With userPath gone from the session, current() is the base folder (see
    // CurrentStoreIsTheDocumentFolder in LocalStoreTest), which sign-out refuses by returning
    // false.
    IZENTCommon::session().remove("userPath");
    EXPECT_FALSE(LocalStore::current().clearForSignOut());
    EXPECT_EQ(entriesOf(Paths::baseFolder()), before);
}

TEST_F(ClearingTest, SignOutRefusesFoldersThatAreNotTheUsersOwn) {
    auto before = entriesOf(user_);
    // another account's folder, a folder elsewhere, and the user's folder by another path
    const std::string folders[] = {Paths::baseFolder() + "/bob", outside_.path(),
                                   Paths::baseFolder() + "/../ZENT/alice", user_ + "/"};
    // Each candidate differs from documentFolder as the session gives it; the last two name the
    // user's own folder by another spelling, and refusing them too means only that exact path is
    // accepted.
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(LocalStore(folder).clearForSignOut());
    }
    EXPECT_EQ(entriesOf(user_), before);
    expectOutsideIntact();
}

// Accounts whose names are the base folder's own entries, or that the folder rule would
// otherwise fold into one another, sign out without touching anything but their own folder.
TEST_F(ClearingTest, SignOutOfOneAccountLeavesSettingsAndOtherAccounts) {
    // Account names "data" and "chahe.data" give document folders whose names are also the base
    // folder's own settings folder and cache; both must still read back unchanged after every
    // sign-out.
    const std::string base = Paths::baseFolder();
    ASSERT_TRUE(Paths::ensureFolder(base + "/data"));
    writeFile(base + "/data/Config.plist", "settings");
    writeFile(base + "/chahe.data", "base cache");
    const std::string accounts[] = {"data", "chahe.data", "a/b", "a_b", "~a%2Fb"};
    for (const std::string& account : accounts) {
        IZENTCommon::userPath(account);
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder())) << account;
        writeFile(IZENTCommon::documentFolder() + "/mine.txt", account);
    }
    const std::size_t count = std::size(accounts);
    // Accounts sign out in array order. After account i, mine.txt must be gone for every j up to i
    // and present for every later j, so each sign-out removed exactly its own folder's contents.
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(accounts[i]);
        IZENTCommon::userPath(accounts[i]);
        EXPECT_TRUE(LocalStore::current().clearForSignOut());
        EXPECT_EQ(readFile(base + "/data/Config.plist"), "settings");
        EXPECT_EQ(readFile(base + "/chahe.data"), "base cache");
        for (std::size_t j = 0; j < count; ++j) {
            IZENTCommon::userPath(accounts[j]);
            EXPECT_EQ(Paths::exists(IZENTCommon::documentFolder() + "/mine.txt"), j > i)
                << accounts[j];
        }
    }
    // The fixture's own user folder belongs to none of the five accounts and still holds a.txt.
    EXPECT_EQ(readFile(user_ + "/a.txt"), "a");
}

TEST_F(ClearingTest, SignOutRefusesAUserFolderThatIsALink) {
    // The account's document folder path is created as a link to the outside folder, not as a
    // folder.
    IZENTCommon::userPath("mallory");
    std::string linked = IZENTCommon::documentFolder();
    link(outside_.path(), linked);
    EXPECT_FALSE(LocalStore(linked).clearForSignOut());
    expectOutsideIntact();
}

TEST_F(ClearingTest, RemovingOneHistoryEntry) {
    // "1024x703b.png" in the folder itself is a file the user downloaded under that name
    for (const char* name :
         {"b.png", "b.png.thumbnail", "b.png.download", "b.png.fileinfo", "265x200b.png",
          "48x48b.png", "c.png", "1024x703b.png", "display/1024x703b.png", "display/640x480b.png",
          "display/640x480c.png", "display/xb.png", "display/1x.b.png"}) {
        // Creates each name's parent first, so display/ exists before its copies are written; for
        // top-level names this is user_ itself.
        ASSERT_TRUE(Paths::ensureFolder(Paths::deletingLastComponent(user_ + "/" + name)));
        writeFile(user_ + "/" + name, "x");
    }
    // A folder named like a display copy of b.png; it must survive, as the last check shows.
    ASSERT_TRUE(Paths::ensureFolder(user_ + "/display/700x525b.png"));
    // Traces of b.png expected to go: the file itself, its thumbnail, partial, information file,
    // the 265x200 preview and the display copies named WxH followed by b.png. Expected to stay:
    // the 48x48 preview, the top-level 1024x703b.png, and display names whose prefix does not take
    // that form.
    LocalStore(user_).removeHistoryEntry("b.png");
    auto left = entriesOf(user_);
    auto copies = entriesOf(user_ + "/display");
    // the viewer's display copies go with the entry
    for (const char* gone :
         {"b.png", "b.png.thumbnail", "b.png.download", "b.png.fileinfo", "265x200b.png"}) {
        EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << gone;
    }
    for (const char* gone : {"1024x703b.png", "640x480b.png"}) {
        EXPECT_EQ(std::count(copies.begin(), copies.end(), gone), 0) << gone;
    }
    for (const char* kept : {"48x48b.png", "c.png", "1024x703b.png"}) {
        EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
    }
    for (const char* kept : {"640x480c.png", "xb.png", "1x.b.png", "700x525b.png"}) {
        EXPECT_EQ(std::count(copies.begin(), copies.end(), kept), 1) << kept;
    }
}

TEST_F(ClearingTest, RemovingAHistoryEntryStaysInsideTheFolder) {
    std::string sibling = Paths::baseFolder() + "/victim";
    writeFile(sibling, "x");
    auto before = entriesOf(user_);
    LocalStore store(user_);
    // None of these names may remove anything: empty, the dot names, names that climb out or hold
    // a slash, an absolute path, and a name with an embedded NUL, kept by the length 5.
    // "../victim" would reach the sibling file made above.
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("../victim"),
          std::string("a/b"), outside_.path() + "/precious.txt", std::string("nul\0x", 5)}) {
        store.removeHistoryEntry(name);
    }
    // the folder's own entries are never history entries, whatever they are
    store.removeHistoryEntry("data");
    store.removeHistoryEntry("history");
    // a name that is a folder or a link: the link goes, a folder stays
    ASSERT_TRUE(Paths::ensureFolder(user_ + "/report.doc"));
    // notes.txt is a link to the outside folder under a name that looks like a download.
    ASSERT_EQ(::symlink(outside_.path().c_str(), (user_ + "/notes.txt").c_str()), 0);
    store.removeHistoryEntry("report.doc");
    store.removeHistoryEntry("notes.txt");
    EXPECT_TRUE(Paths::exists(sibling));
    EXPECT_TRUE(Paths::isFolder(user_ + "/data"));
    EXPECT_TRUE(Paths::isFolder(user_ + "/report.doc"));
    // The earlier listing held neither name; report.doc stays and notes.txt was removed, so only
    // report.doc is added, and the list is re-sorted to match entriesOf.
    before.push_back("report.doc");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(entriesOf(user_), before);
    expectOutsideIntact();
}

TEST_F(ClearingTest, ClearingTheHistoryKeepsCompleteFiles) {
    // a.txt now has both a partial file from SetUp and an information file, so clearHistory
    // reports it as cancelled.
    writeFile(user_ + "/a.txt.fileinfo", "1#.#u#.#/Netdisk/a.txt");
    writeFile(user_ + "/265x200a.txt", "x");
    writeFile(user_ + "/b.png", "x");
    writeFile(user_ + "/265x200b.png", "x");
    ASSERT_TRUE(Paths::ensureFolder(user_ + "/display"));
    writeFile(user_ + "/display/1024x703b.png", "x");
    // a download of that name is the user's own file
    writeFile(user_ + "/1024x703b.png", "x");
    // The result lists the names whose downloads were cancelled: only a.txt had a partial file.
    auto cancelled = LocalStore(user_).clearHistory();
    EXPECT_EQ(cancelled, std::vector<std::string>{"a.txt"});
    // Partial and information files and 265x200 previews go, while complete files, the cache, the
    // backup map, the data folder and every link stay, unlike sign-out.
    EXPECT_EQ(entriesOf(user_),
              (std::vector<std::string>{".DS_Store", "1024x703b.png", "a.txt", "b.png",
                                        "backIphoto.data", "chahe.data", "dangling", "data",
                                        "display", "file-link", "history"}));
    // The display folder itself stays but every display copy in it goes.
    EXPECT_TRUE(entriesOf(user_ + "/display").empty());
    expectOutsideIntact();
}

}  // namespace
}  // namespace kelvo
