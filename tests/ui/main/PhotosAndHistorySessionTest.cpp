#include <memory>
#include <set>
#include <string>

#include <QTest>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "support/TempHome.h"
#include "transfer/BackupFolder.h"
#include "transfer/PhotoLibrary.h"
#include "ui/MainScreenFixture.h"
#include "ui/TestFiles.h"
#include "ui/Touches.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/AlbumGrid.h"
#include "ui/main/AlbumSection.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/HistorySection.h"
#include "ui/main/ImageTopView.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/RecentUploadsSection.h"
#include "ui/main/RecentlyTableViewList.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

constexpr int kPhotos = 12;

std::string photoName(int i) {
    return i == kPhotos - 1 ? "zz-broken.jpg"
                            : QString("a%1.jpg").arg(i, 2, 10, QChar('0')).toStdString();
}

// A user's session over the sections of what was backed up and looked at: the album of a
// dozen photos (some stored on their side, one unreadable) backed up in two runs, one of
// them stopped, the client restarted, the recent uploads, and the history of opened files.
class PhotosAndHistorySessionTest : public MainScreenFixture {
  protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        album_ = std::make_unique<TempFolder>("kelvo-album");
        for (int i = 0; i < kPhotos - 1; ++i) {
            QImage picture = halves(640, 480);
            picture.setPixel(i, 0, qRgb(i * 20, 0, 0));
            const QByteArray bytes =
                i % 4 == 2 ? jpegWithOrientation(picture, 6) : encoded(picture, "JPEG", 90);
            writeFile(album_->path() + "/" + photoName(i), bytes.toStdString());
        }
        writeFile(album_->path() + "/" + photoName(kPhotos - 1), "no picture in here");
        ConfigFile config = ConfigFile::current();
        config.set("device", "album", album_->path());
        ConfigFile::install(config);
    }
    void TearDown() override {
        MainScreenFixture::TearDown();
        album_.reset();
    }

    static QString hudText() {
        ProgressHud* hud = QtPresenter::installed()->hud();
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }
    // Turns the device and photographs the section in both orientations.
    void shootBoth(const std::string& name) {
        settle(0.6);
        screenshot("e2e-" + name + "-landscape");
        window()->setOrientation(1);
        settle(0.8);
        screenshot("e2e-" + name + "-portrait");
        window()->setOrientation(3);
        settle(0.6);
    }

    AlbumSection& album() { return *screen_->albumSection(); }
    std::string address(int i) {
        return PhotoLibrary::addressOf(album_->path() + "/" + photoName(i));
    }
    void openAlbum() {
        press(103);
        ASSERT_TRUE(waitFor([&] {
            return album().photos().size() == kPhotos && hudText().isEmpty();
        })) << album().photos().size();
    }
    QString counts() {
        return qobject_cast<Label*>(Layout::find(root(), Layout::kPhotoStatus))->text();
    }
    QString title() { return album().topView()->startButton()->title(); }
    void pick(int i) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (cell = album().grid().cellOf(address(i))) != nullptr; }));
        click(cell->findChild<Button*>());
    }
    int backedUp() {
        int count = 0;
        for (const auto& photo : album().photos()) {
            count += photo.backedUp ? 1 : 0;
        }
        return count;
    }

    // A tile of the folder shown in the content area.
    QWidget* tile(const std::string& name) {
        for (auto* button : Layout::content(root())->contentView()->findChildren<Button*>()) {
            if (FolderGrid::recordOf(button).value("name", "") == name && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    void openFile(const std::string& folder, const std::string& name) {
        QWidget* found = nullptr;
        ASSERT_TRUE(waitFor([&] { return (found = tile(folder)) != nullptr; })) << folder;
        click(found);
        ASSERT_TRUE(waitFor([&] { return (found = tile(name)) != nullptr; })) << name;
        click(found);
        auto viewer = screen_->fileViewController();
        ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 5));
        ASSERT_TRUE(waitFor([&] { return viewer->pageAt(0) != nullptr; }));
        // the large preview is pictured a second after the page has loaded
        settle(2.5);
        viewer->returnParent();
        ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 0.0; }, 3));
        click(screen_->backButton());
        ASSERT_TRUE(waitFor([&] { return tile(folder) != nullptr; }));
    }
    std::set<std::string> historyNames() {
        std::set<std::string> names;
        for (const Json& entry : screen_->historySection()->myHistory()) {
            names.insert(entry.value("name", ""));
        }
        return names;
    }
    void answer(int button) {
        AlertView* alert = nullptr;
        ASSERT_TRUE(waitFor([&] { return (alert = AlertView::top()) != nullptr; }, 3));
        alert->tapButton(button);
    }

    std::unique_ptr<TempFolder> album_;
};

TEST_F(PhotosAndHistorySessionTest, BackUpLookAtRecentUploadsAndClearTheHistory) {
    openMainScreen(3);

    // the album: nothing backed up yet; the unreadable file is listed as a photo too
    openAlbum();
    EXPECT_EQ(counts(), "已备份照片 0 张,未备份 12 张");
    shootBoth("album");

    // a first run over three photos, one of them stored on its side
    for (int i : {0, 1, 2}) {
        pick(i);
    }
    EXPECT_EQ(title(), "开始备份(3)");
    click(album().topView()->startButton());
    // the run ends once the recent uploads are written back
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(0)"; }, 30));
    EXPECT_TRUE(album().uploadList().empty());
    EXPECT_EQ(backedUp(), 3);

    // a second run over four, stopped after its first photo went up
    for (int i : {3, 4, 5, 6}) {
        pick(i);
    }
    click(album().topView()->startButton());
    ASSERT_TRUE(waitFor([&] { return album().uploadList().size() <= 3; }, 30));
    click(album().topView()->startButton());
    ASSERT_TRUE(waitFor([&] { return !album().running(); }, 5));
    const int afterStop = backedUp();
    EXPECT_GE(afterStop, 4);
    EXPECT_EQ(album().uploadList().size(), static_cast<std::size_t>(7 - afterStop));
    EXPECT_EQ(title().toStdString(), "开始备份(" + std::to_string(7 - afterStop) + ")");

    // a restart of the client: the backed-up photos are known from the service's listing
    quit();
    openMainScreen(3);
    openAlbum();
    EXPECT_EQ(counts().toStdString(), "已备份照片 " + std::to_string(afterStop) + " 张,未备份 " +
                                          std::to_string(kPhotos - afterStop) + " 张");
    press(Layout::kFilterBacked);
    ASSERT_TRUE(waitFor([&] { return album().currentPhoto() == 1 && hudText().isEmpty(); }));
    ASSERT_TRUE(waitFor(
        [&] { return album().grid().photos().size() == static_cast<std::size_t>(afterStop); }));
    shootBoth("album-backed-up");
    press(Layout::kFilterAll);
    ASSERT_TRUE(waitFor([&] { return album().currentPhoto() == 0 && hudText().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return album().grid().photos().size() == kPhotos; }));

    // the recent uploads hold the photos, newest first, as a grid and as a table
    press(104);
    RecentUploadsSection& recent = *screen_->recentUploadsSection();
    // the list kept from before the backup shows first, then the service's
    auto photos = [&] {
        std::size_t count = 0;
        for (const Json& entry : recent.myRecentlyFile()) {
            count += entry.value("path", "").rfind(BackupFolder::path() + "/", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return photos() >= 3 && hudText().isEmpty(); }));
    EXPECT_EQ(recent.icons().size(), recent.myRecentlyFile().size());
    shootBoth("recent-grid");
    press(Layout::kRecentlySwitch);
    ASSERT_TRUE(waitFor([&] { return recent.viewList() != nullptr; }));
    shootBoth("recent-table");

    // files opened in the viewer make the history
    press(101);
    openFile("文档", "季度报告.pdf");
    openFile("图片", "beach.jpg");
    press(105);
    HistorySection& history = *screen_->historySection();
    ASSERT_TRUE(waitFor([&] { return historyNames().size() >= 2 && hudText().isEmpty(); }));
    EXPECT_TRUE(historyNames().count("季度报告.pdf"));
    EXPECT_TRUE(historyNames().count("beach.jpg"));
    shootBoth("history");

    // one entry deleted from the edit mode, then everything cleared
    history.historyReload();
    settle(0.3);
    EXPECT_TRUE(history.editing());
    screenshot("e2e-history-editing-landscape");
    history.deleteLocalFile("beach.jpg");
    answer(1);
    ASSERT_TRUE(waitFor([&] { return !historyNames().count("beach.jpg"); }, 3));
    EXPECT_TRUE(historyNames().count("季度报告.pdf"));
    history.historyDeleteAll();
    answer(1);
    ASSERT_TRUE(waitFor([&] { return historyNames().empty(); }, 3));
    EXPECT_TRUE(screen_->fileViewController()->dataArray()->empty());
    // complete files stay on the device
    EXPECT_TRUE(
        QFile::exists(QString::fromStdString(IZENTCommon::documentFolder() + "/季度报告.pdf")));
}

}  // namespace

}  // namespace kelvo::test
