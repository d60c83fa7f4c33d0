/*
 * Checks, through the main screen, how the file viewer's list of records is saved to the viewer
 * list file and read back. start opens the main screen with orientation 3 and makes sure the
 * document folder exists. A quit between two starts stands for a restart. listFile is read while
 * the screen is up, so the path is still known after quit. record builds small objects with a
 * name, a size, a loopback url on port 1 and a "/Netdisk" parent.
 */
#include <memory>
#include <string>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "beans/PlistFile.h"
#include "files/LocalStore.h"
#include "files/ViewerListFile.h"
#include "support/TempHome.h"
#include "ui/MainScreenFixture.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

// The viewer list kept in backFileList.data across hides of the viewer and restarts.
class ViewerListTest : public MainScreenFixture {
  protected:
    void start() {
        openMainScreen(3);
        ASSERT_TRUE(Paths::ensureFolder(IZENTCommon::documentFolder()));
    }
    // Returns a reference, so assigning to it replaces the viewer's own array.
    Json& viewerList() { return *screen_->fileViewController()->dataArray(); }
    static std::string listFile() { return LocalStore::current().viewerListFile(); }
    static Json record(const std::string& name) {
        return {{"name", name},
                {"size", 10},
                {"url", "http://127.0.0.1:1/" + name},
                {"parent", "/Netdisk"}};
    }
};

TEST_F(ViewerListTest, HidingTheViewerSavesAtMostOnceInFiveSeconds) {
    start();
    viewerList() = Json::array({record("a.pdf")});
    screen_->playHiddenScrollViewDownload();
    // The first hide must write the file within three seconds, and it holds exactly the one
    // record.
    ASSERT_TRUE(waitFor([] { return ViewerListFile::load(listFile()).has_value(); }, 3));
    EXPECT_EQ(*ViewerListFile::load(listFile()), Json::array({record("a.pdf")}));

    // a second hide right after it leaves the file as it was
    viewerList().push_back(record("b.doc"));
    // The second hide comes well inside five seconds of the first. After settle(0.7) the file
    // still holds one record, not the two now in the list.
    screen_->playHiddenScrollViewDownload();
    settle(0.7);
    EXPECT_EQ(ViewerListFile::load(listFile())->size(), 1u);
}

// The saved list repeats a.pdf, the second time with size 99. After the restart only the first
// a.pdf, with size 10, is kept, followed by b.doc.
TEST_F(ViewerListTest, RestartRestoresTheListWithTheFirstOfEachName) {
    start();
    const std::string file = listFile();
    quit();
    Json saved = Json::array({record("a.pdf"), record("b.doc"), record("a.pdf")});
    saved[2]["size"] = 99;
    ASSERT_TRUE(PlistFile::write(file, saved));
    start();
    EXPECT_EQ(viewerList(), Json::array({record("a.pdf"), record("b.doc")}));
}

TEST_F(ViewerListTest, DamagedFileLeavesTheListEmpty) {
    start();
    const std::string file = listFile();
    quit();
    // A plist cut off partway through its first record.
    writeFile(file, "<plist><array><dict><key>name</key>");
    start();
    EXPECT_TRUE(viewerList().empty());
}

// reloadBackView rebuilds the list from the folder. The .download part and its .fileinfo give
// x.doc. Each of the two 265x200-prefixed pictures gives an entry named without the prefix.
// complete.pdf and the earlier gone.pdf are not listed, which leaves three entries.
TEST_F(ViewerListTest, ReloadMakesTheListFromPartialFilesAndPreviews) {
    start();
    const std::string folder = IZENTCommon::documentFolder();
    writeFile(folder + "/x.doc.download", "part");
    writeFile(folder + "/x.doc.fileinfo",
              LocalStore::fileInfoText(2048, "http://127.0.0.1:1/x", "/Netdisk/", "x.doc"));
    writeFile(folder + "/265x200y.jpg", "picture");
    writeFile(folder + "/265x200asset.JPG?id=42&ext=JPG", "picture");
    writeFile(folder + "/complete.pdf", "done");
    viewerList() = Json::array({record("gone.pdf")});
    screen_->reloadBackView();

    Json byName = Json::object();
    for (const Json& entry : viewerList()) {
        byName[entry["name"].get<std::string>()] = entry;
    }
    ASSERT_EQ(byName.size(), 3u) << viewerList().dump();
    EXPECT_EQ(byName["x.doc"]["url"], "http://127.0.0.1:1/x");
    // The parent is the "/Netdisk/" folder from the .fileinfo text joined with the file name.
    EXPECT_EQ(byName["x.doc"]["parent"], "/Netdisk/x.doc");
    // The local picture's url is its own path. The query-style name below gets an assets-library
    // address built from the name left after the prefix.
    EXPECT_EQ(byName["y.jpg"]["url"], folder + "/265x200y.jpg");
    EXPECT_EQ(byName["asset.JPG?id=42&ext=JPG"]["url"],
              "assets-library://asset/asset.JPG?id=42&ext=JPG");
}

}  // namespace

}  // namespace kelvo::test
