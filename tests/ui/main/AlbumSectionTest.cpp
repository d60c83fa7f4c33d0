/*
 * Exercises the album section of the main screen against a temporary folder of pictures. The
 * fixture writes five JPEGs and one file that is not a picture, points the config's [device] album
 * at that folder and opens the main screen. Tests open the section by its tag, pick cells and run
 * backups against the test server, whose faults and latency they can set. They read state back
 * from several places: AlbumSection, its AlbumGrid, the BackupRun's BackupMap and the FileManager
 * listing cache. Helpers find a photo's cell by its PhotoLibrary address and return null when the
 * grid has made no cell for it, so they also serve as checks that a cell is absent.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QProgressBar>
#include <QTest>

#include "app/ConfigFile.h"
#include "app/Log.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "support/RecordingTarget.h"
#include "support/TempHome.h"
#include "transfer/BackupFolder.h"
#include "transfer/BackupMap.h"
#include "transfer/BackupRun.h"
#include "transfer/FileUpload.h"
#include "transfer/PhotoLibrary.h"
#include "ui/MainScreenFixture.h"
#include "ui/TestFiles.h"
#include "ui/Touches.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/AlbumGrid.h"
#include "ui/main/AlbumSection.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/ImageTopView.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Layout = MyKelvoLayout;

// Six pictures in name order: p1 (upright halves), p2 (stored on its side, EXIF orientation 6),
// p3 to p5 plain, and x-broken.jpg, a file with a picture's name that is no picture.
constexpr const char* kPictures[] = {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};
// Sorts after every p and q name, so it is the last cell in the grid.
constexpr const char* kBroken = "x-broken.jpg";

// The main screen of the demo account with an album folder of real pictures configured.
class AlbumSectionTest : public MainScreenFixture {
  protected:
    // The pictures are written and the album configured before the main screen opens, so the
    // screen finds them the first time it lists the folder.
    void SetUp() override {
        MainScreenFixture::SetUp();
        album_ = std::make_unique<TempFolder>("kelvo-album");
        writePictures(album_->path());
        useAlbum(album_->path());
        openMainScreen(3);
    }
    void TearDown() override {
        // The base teardown runs first, so the folder outlives the screen that reads it.
        MainScreenFixture::TearDown();
        album_.reset();
    }

    // Every picture starts from the same red-and-blue halves image; the pixel at (i, 0) gets red
    // i*40, so p3 (i=2) has red 80 at (2, 0) and no two files are byte-identical. p2 (i=1) is
    // instead written with EXIF orientation 6.
    static void writePictures(const std::string& folder) {
        int i = 0;
        for (const char* name : kPictures) {
            QImage picture = halves(320, 240);
            // each picture has bytes of its own
            picture.setPixel(i, 0, qRgb(i * 40, 0, 0));
            const QByteArray bytes =
                i == 1 ? jpegWithOrientation(halves(320, 240), 6) : encoded(picture, "JPEG", 90);
            writeFile(folder + "/" + name, bytes.toStdString());
            ++i;
        }
        writeFile(folder + "/" + kBroken, "these bytes are no picture");
    }
    // Copies the current config, sets [device] album and installs the copy; tests that change it
    // on an open screen call quit() first and open the screen again.
    static void useAlbum(const std::string& folder) {
        ConfigFile config = ConfigFile::current();
        config.set("device", "album", folder);
        ConfigFile::install(config);
    }

    AlbumSection& album() { return *screen_->albumSection(); }
    std::string address(const std::string& name) const {
        return PhotoLibrary::addressOf(album_->path() + "/" + name);
    }
    // Empty when there is no HUD or it is hidden, so a wait for isEmpty() is a wait for the
    // overlay to be gone.
    static QString hudText() {
        ProgressHud* hud = QtPresenter::installed()->hud();
        return hud && hud->isShowing() ? hud->labelText() : QString();
    }
    // Opens the album section and waits until the grid of `shown` photos is drawn.
    void openAlbum(std::size_t shown = 6) {
        // Each section tap follows waitOutTheGuard, so the tap is not lost to the guard period
        // after the last one.
        waitOutTheGuard();
        tap(103);
        ASSERT_TRUE(waitFor([&] {
            return album().grid().photos().size() == shown && hudText().isEmpty();
        })) << album().grid().photos().size()
            << " photos, section " << screen_->currentBtn() << ", overlay "
            << hudText().toStdString();
    }
    QString counts() {
        return qobject_cast<Label*>(Layout::find(root(), Layout::kPhotoStatus))->text();
    }
    QString title() { return album().topView()->startButton()->title(); }
    QWidget* cell(const std::string& name) { return album().grid().cellOf(address(name)); }
    Button* photoButton(const std::string& name) {
        QWidget* view = cell(name);
        return view ? view->findChild<Button*>() : nullptr;
    }
    void tapPhoto(const std::string& name) { click(photoButton(name)); }
    // The cell's mark: the selection mark (number 3) or the backed-up one.
    ImageView* mark(const std::string& name) {
        QWidget* shown = cell(name);
        if (!shown) {
            return nullptr;
        }
        for (auto* image : shown->findChildren<ImageView*>()) {
            if (image->imageName() == AlbumGrid::kSelectPicture ||
                image->imageName() == AlbumGrid::kBackedPicture) {
                return image;
            }
        }
        return nullptr;
    }
    // A pick needs the selection image, the selection tag and a visible mark; the backed-up image
    // alone never counts.
    bool picked(const std::string& name) {
        ImageView* shown = mark(name);
        return shown && shown->imageName() == AlbumGrid::kSelectPicture &&
               View::tag(shown) == AlbumGrid::kSelectTag && !shown->isHidden();
    }
    bool backedUpMark(const std::string& name) {
        ImageView* shown = mark(name);
        return shown && shown->imageName() == AlbumGrid::kBackedPicture && !shown->isHidden();
    }
    // The first visible progress bar among the cells made so far; it is null while no upload is
    // shown.
    QProgressBar* progressBar() {
        for (QWidget* view : album().grid().cells()) {
            auto* bar =
                qobject_cast<QProgressBar*>(View::viewWithTag(view, AlbumGrid::kProgressTag));
            if (bar && !bar->isHidden()) {
                return bar;
            }
        }
        return nullptr;
    }
    void tapStart() { click(album().topView()->startButton()); }
    // Filter buttons are tagged kFilterAll plus the filter number; the section has taken the
    // filter once currentPhoto matches it and the overlay is gone.
    void tapFilter(int filter) {
        tap(Layout::kFilterAll + filter);
        ASSERT_TRUE(waitFor([&] { return album().currentPhoto() == filter; }, 3));
        ASSERT_TRUE(waitFor([&] { return hudText().isEmpty(); }));
    }
    std::vector<std::string> backupListingNames() {
        std::vector<std::string> names;
        // The cached listing is keyed by folder path; the backup folder's entry holds one record
        // per uploaded file.
        for (const auto& record : FileManager::manager(nullptr)->chahe()[BackupFolder::path()]) {
            names.push_back(record.value("name", ""));
        }
        return names;
    }
    std::string uploadName(const std::string& name) {
        // The name the run's map holds for the photo's key, or empty when the map has none;
        // photoKey must yield a value here, because it is dereferenced.
        return album()
            .backupRun()
            ->backupMap()
            .name(*BackupMap::photoKey(address(name)))
            .value_or("");
    }

    std::unique_ptr<TempFolder> album_;
};

TEST_F(AlbumSectionTest, ListingShowsCountsMarksAndUprightThumbnails) {
    openAlbum();
    // None of the six is backed up, and the section opens on filter 2, whose button shows its
    // selected image.
    EXPECT_EQ(counts(), "已备份照片 0 张,未备份 6 张");
    EXPECT_EQ(album().currentPhoto(), 2);
    EXPECT_EQ(title(), "开始备份(0)");
    EXPECT_EQ(Layout::button(root(), Layout::kFilterNotBacked)->imageName(Button::State::Normal),
              "已选未备份按钮");
    // the toolbar lies in the filter bar, its two buttons where the layout puts them
    ImageTopView* toolbar = album().topView();
    EXPECT_EQ(toolbar->parentWidget(), Layout::find(root(), Layout::kPhotoFilter));
    EXPECT_EQ(View::frame(toolbar), QRect(849, 0, 500, 51));
    EXPECT_EQ(View::frame(toolbar->selectAllButton()), QRect(-10, 7, 47, 30));
    EXPECT_EQ(View::frame(toolbar->startButton()), QRect(40, 7, 102, 30));
    EXPECT_EQ(toolbar->startButton()->backgroundImageName(Button::State::Normal),
              "开始备份按钮背景");
    for (const char* name : kPictures) {
        ASSERT_NE(cell(name), nullptr) << name;
        EXPECT_FALSE(picked(name)) << name;
        EXPECT_FALSE(backedUpMark(name)) << name;
        // Before any backup, every mark sits in the selection frame, even though it is hidden.
        EXPECT_EQ(View::frame(mark(name)), AlbumGrid::kSelectFrame);
    }
    // the thumbnails arrive from the worker threads, turned upright
    ASSERT_TRUE(waitFor([&] {
        return !photoButton("p1.jpg")->backgroundImage(Button::State::Normal).isNull() &&
               !photoButton("p2.jpg")->backgroundImage(Button::State::Normal).isNull();
    }));
    const QImage upright = photoButton("p1.jpg")->backgroundImage(Button::State::Normal).toImage();
    EXPECT_EQ(upright.size(), AlbumGrid::kButtonFrame.size());
    // p1 is stored upright: at the button's size its left side is red and its right side blue.
    EXPECT_TRUE(isRed(upright.pixel(10, 47)));
    EXPECT_TRUE(isBlue(upright.pixel(114, 47)));
    // stored on its side: turned a quarter clockwise, the red half is on top
    const QImage turned = photoButton("p2.jpg")->backgroundImage(Button::State::Normal).toImage();
    // Orientation 6 is turned a quarter clockwise, so the red half lands on top (y 8) and the blue
    // below (y 86).
    EXPECT_TRUE(isRed(turned.pixel(62, 8)));
    EXPECT_TRUE(isBlue(turned.pixel(62, 86)));
    // the file that is no picture says so instead of a thumbnail, and stays pickable
    Label* broken = nullptr;
    ASSERT_TRUE(waitFor([&] {
        broken = cell(kBroken)->findChild<Label*>();
        return broken && !broken->isHidden();
    }));
    EXPECT_EQ(broken->text(), AlbumGrid::kNoPreviewText);
    // The broken file can be picked like any picture, even though it shows text instead of a
    // thumbnail.
    tapPhoto(kBroken);
    EXPECT_TRUE(waitFor([&] { return picked(kBroken); }, 3));
    screenshot("section-album-idle-landscape");
}

// Without the album folder the section says, in its area and in the log, which folder it
// looked for and how to choose another; it asks nothing of the user.
TEST_F(AlbumSectionTest, AMissingAlbumFolderIsNamedWithHowToChooseAnother) {
    quit();
    // The path lies inside the temporary folder, so it is certain not to exist.
    const std::string missing = album_->path() + "/没有这个文件夹";
    useAlbum(missing);
    openMainScreen(3);
    std::vector<std::string> log;
    const Log::Sink previous = Log::setSink([&](const std::string& line) { log.push_back(line); });
    waitOutTheGuard();
    tap(103);
    Label* label = nullptr;
    ASSERT_TRUE(waitFor([&] {
        label = Layout::photoContent(root())->contentView()->findChild<Label*>(
            AlbumSection::kMissingFolderName);
        return label != nullptr && hudText().isEmpty();
    }));
    Log::setSink(previous);
    const std::string text = label->text().toStdString();
    // The text names the path it looked for, the --pictures option and the [device] album config
    // key.
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find("--pictures"), std::string::npos) << text;
    EXPECT_NE(text.find("[device] album"), std::string::npos) << text;
    EXPECT_TRUE(label->isVisible());
    // The log holds the same line word for word as the label.
    EXPECT_NE(std::find(log.begin(), log.end(), text), log.end());
    EXPECT_EQ(AlertView::top(), nullptr);
    EXPECT_TRUE(album().grid().photos().empty());
    screenshot("album-folder-missing");

    // turned upright, the text fits the narrower area
    window()->setOrientation(1);
    settle(0.3);
    EXPECT_LE(View::frame(label).right(), Layout::photoContent(root())->width());
    screenshot("album-folder-missing-portrait");
    // coming back keeps one text

    waitOutTheGuard();
    tap(105);
    waitOutTheGuard();
    tap(103);
    ASSERT_TRUE(waitFor([&] { return hudText().isEmpty(); }));
    settle(0.3);
    EXPECT_EQ(Layout::photoContent(root())
                  ->contentView()
                  ->findChildren<Label*>(AlbumSection::kMissingFolderName)
                  .size(),
              1);
}

TEST_F(AlbumSectionTest, PickingSelectAllAndTheFilterRule) {
    openAlbum();
    tapPhoto("p1.jpg");
    tapPhoto("p3.jpg");
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(2)"; }, 3));
    EXPECT_TRUE(picked("p1.jpg"));
    EXPECT_TRUE(picked("p3.jpg"));
    EXPECT_FALSE(picked("p2.jpg"));
    // The upload list keeps picks in the order they were tapped.
    EXPECT_EQ(album().uploadList(),
              (std::vector<std::string>{address("p1.jpg"), address("p3.jpg")}));
    tapPhoto("p1.jpg");  // picked already: taken out
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(1)"; }, 3));
    EXPECT_FALSE(picked("p1.jpg"));

    Button* selectAll = album().topView()->selectAllButton();
    click(selectAll);
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(6)"; }, 3));
    // Select all turns into unselect all, with its own tag and image, and a second click restores
    // both.
    EXPECT_EQ(View::tag(selectAll), ImageTopView::kUnselectAllTag);
    EXPECT_EQ(selectAll->backgroundImageName(Button::State::Normal), "相册备份页面取消按钮");
    for (const char* name : kPictures) {
        EXPECT_TRUE(picked(name)) << name;
    }
    click(selectAll);
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(0)"; }, 3));
    EXPECT_EQ(View::tag(selectAll), ImageTopView::kSelectAllTag);
    EXPECT_EQ(selectAll->backgroundImageName(Button::State::Normal), "相册备份页面全选按钮");
    EXPECT_TRUE(album().uploadList().empty());
    EXPECT_FALSE(picked("p3.jpg"));

    // select all works on the photos not backed up only
    tapFilter(0);
    EXPECT_EQ(Layout::button(root(), Layout::kFilterAll)->imageName(Button::State::Normal),
              "已选全部按钮");
    EXPECT_EQ(Layout::button(root(), Layout::kFilterNotBacked)->imageName(Button::State::Normal),
              "未备份按钮");
    EXPECT_EQ(album().grid().photos().size(), 6u);
    // Under filter 0 the tap leaves the count at 0, even though none of the six is backed up, so
    // select all acts only while the not-backed filter is current.
    click(selectAll);
    settle(0.2);
    EXPECT_EQ(title(), "开始备份(0)");
    EXPECT_TRUE(album().uploadList().empty());
    tapFilter(1);
    // With nothing backed up, filter 1 shows no photos, while the counts still cover all six.
    EXPECT_TRUE(album().grid().photos().empty());
    EXPECT_EQ(counts(), "已备份照片 0 张,未备份 6 张");
}

TEST_F(AlbumSectionTest, StartWithNothingPickedAsksForAPicture) {
    openAlbum();
    tapStart();
    AlertView* alert = nullptr;
    ASSERT_TRUE(waitFor([&] { return (alert = AlertView::top()) != nullptr; }, 3));
    EXPECT_EQ(alert->message(), "请先选择图片.");
    EXPECT_EQ(title(), "开始备份(0)");
    EXPECT_FALSE(album().running());
}

TEST_F(AlbumSectionTest, ARunOverThreePhotosBacksThemUpAndSavesTheListing) {
    openAlbum();
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
        tapPhoto(name);
    }
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(3)"; }, 3));
    // answers take a while, so that the run can be watched
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":150})"));
    tapStart();
    // The title switches to the stop label during the run and keeps the pick count.
    ASSERT_TRUE(waitFor([&] { return title() == "停止备份(3)"; }, 3));
    QProgressBar* bar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bar = progressBar()) != nullptr; }));
    EXPECT_EQ(View::frame(bar), AlbumGrid::kProgressFrame);
    EXPECT_EQ(hudText(), "正在上传...");
    screenshot("section-album-run-landscape");
    // after the first photo: its mark, the counts and the title follow
    ASSERT_TRUE(waitFor([&] { return backedUpMark("p1.jpg"); }, 30));
    EXPECT_EQ(View::frame(mark("p1.jpg")), AlbumGrid::kJustBackedFrame);
    EXPECT_EQ(counts(), "已备份照片 1 张,未备份 5 张");
    // The title counts the picks still to send: 3 picked, 1 done, leaving 2.
    EXPECT_TRUE(title() == "停止备份(2)") << title().toStdString();
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 60));
    server().server().resetFaults();
    EXPECT_EQ(title(), "开始备份(0)");
    EXPECT_FALSE(album().running());
    EXPECT_TRUE(album().uploadList().empty());
    // the grid of photos not backed up is made again
    ASSERT_TRUE(waitFor([&] { return album().grid().photos().size() == 3; }));
    EXPECT_EQ(progressBar(), nullptr);
    EXPECT_EQ(counts(), "已备份照片 3 张,未备份 3 张");
    // the listing kept for the backup folder holds the three names, and is on the disk
    std::vector<std::string> names = backupListingNames();
    // Both lists are sorted, because these checks do not pin the order of names in the listing.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {uploadName("p1.jpg"), uploadName("p2.jpg"),
                                         uploadName("p3.jpg")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(std::filesystem::exists(FileManager::chahePath()));

    tapFilter(1);
    ASSERT_EQ(album().grid().photos().size(), 3u);
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
        EXPECT_TRUE(backedUpMark(name)) << name;
        EXPECT_EQ(View::frame(mark(name)), AlbumGrid::kBackedFrame) << name;
    }
    // a backed-up photo's button picks nothing
    tapPhoto("p1.jpg");
    settle(0.2);
    EXPECT_TRUE(album().uploadList().empty());
    tapFilter(0);
    EXPECT_EQ(album().grid().photos().size(), 6u);
    EXPECT_TRUE(backedUpMark("p2.jpg"));
    EXPECT_FALSE(backedUpMark("p4.jpg"));
}

TEST_F(AlbumSectionTest, StopDuringTheSecondPhotoKeepsTheRestPicked) {
    openAlbum();
    for (const char* name : {"p1.jpg", "p2.jpg", "p3.jpg"}) {
        tapPhoto(name);
    }
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":150})"));
    tapStart();
    ASSERT_TRUE(waitFor([&] { return backedUpMark("p1.jpg"); }, 30));
    ASSERT_TRUE(waitFor([&] { return progressBar() != nullptr; }, 30));
    // The same button now stops the run; the photo in flight and the one after it stay picked.
    tapStart();  // now reading "停止备份(2)"
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(2)"; }, 3));
    server().server().resetFaults();
    EXPECT_FALSE(album().running());
    EXPECT_EQ(album().uploadList(),
              (std::vector<std::string>{address("p2.jpg"), address("p3.jpg")}));
    // Only the photo that had finished reaches the saved listing.
    EXPECT_EQ(backupListingNames(), std::vector<std::string>{uploadName("p1.jpg")});
    EXPECT_EQ(progressBar(), nullptr);
    EXPECT_TRUE(hudText().isEmpty());
    // The title must still read the same after a wait, so no late answer from the stopped run
    // changes it.
    settle(0.5);
    EXPECT_EQ(title(), "开始备份(2)");
}

TEST_F(AlbumSectionTest, SwitchingTheFilterDuringARunStopsItAndEmptiesThePicks) {
    openAlbum();
    tapPhoto("p1.jpg");
    tapPhoto("p2.jpg");
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":150})"));
    tapStart();
    ASSERT_TRUE(waitFor([&] { return progressBar() != nullptr; }, 30));
    tap(Layout::kFilterAll);
    // Switching filters shows the loading text within a second and ends the run, which also clears
    // the picks.
    EXPECT_TRUE(waitFor([&] { return hudText() == "加载中."; }, 1));
    EXPECT_FALSE(album().running());
    ASSERT_TRUE(waitFor([&] { return album().currentPhoto() == 0; }, 3));
    server().server().resetFaults();
    EXPECT_TRUE(album().uploadList().empty());
    EXPECT_EQ(title(), "开始备份(0)");
    ASSERT_TRUE(waitFor([&] { return album().grid().photos().size() == 6; }));
    EXPECT_EQ(progressBar(), nullptr);
}

TEST_F(AlbumSectionTest, ADuplicateNameStopsTheRunVisibly) {
    openAlbum();
    const std::time_t when = 1714575845;
    // The fixed clock makes BackupMap::uploadName give the same name the run will choose for p1,
    // so the file uploaded first takes it.
    album().backupRun()->setClock([when] { return when; });
    const std::string taken = BackupMap::uploadName(when, *BackupMap::photoKey(address("p1.jpg")));
    // a file of that name reaches the backup folder after the listing was taken
    auto other = std::make_shared<RecordingTarget>(std::vector<std::string>{"uploaded:"});
    // A separate FileUpload with its own RecordingTarget puts a file with that name into the
    // backup folder, apart from the section's run.
    FileUpload::upload(other)->uploadFileWithData("someone else's", taken, BackupFolder::path(),
                                                  "uploaded");
    ASSERT_TRUE(waitFor([&] {
        auto values = other->valuesOf("uploaded:");
        return !values.empty() && values.back().text() == "success";
    }));
    tapPhoto("p1.jpg");
    tapStart();
    // The run stops with the duplicate-name text; p1 stays picked and unmarked, and no progress
    // bar remains.
    ASSERT_TRUE(waitFor([&] { return hudText() == "文件名重复，备份失败。"; }, 30));
    EXPECT_FALSE(album().running());
    EXPECT_EQ(title(), "开始备份(1)");
    EXPECT_EQ(album().uploadList(), std::vector<std::string>{address("p1.jpg")});
    EXPECT_TRUE(picked("p1.jpg"));
    EXPECT_FALSE(backedUpMark("p1.jpg"));
    EXPECT_EQ(progressBar(), nullptr);
}

TEST_F(AlbumSectionTest, AFailingUploadEndsTheRunWithItsText) {
    openAlbum();
    tapPhoto("p2.jpg");
    // Makes the block upload call fail, so the run ends with an error and not with the done text.
    ASSERT_TRUE(server().server().setFaults(R"({"failCall":"up_blk"})"));
    tapStart();
    ASSERT_TRUE(waitFor([&] { return title() == "停止备份(1)"; }, 3));
    // the run's end reaches the screen after the run has stopped
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(1)"; }, 30));
    EXPECT_FALSE(album().running());
    const QString shown = hudText();
    // The faults are reset before the second start, which is why that run can finish.
    server().server().resetFaults();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, "正在上传...");
    EXPECT_NE(shown, "上传完成.");
    EXPECT_EQ(title(), "开始备份(1)");
    EXPECT_EQ(album().uploadList(), std::vector<std::string>{address("p2.jpg")});
    EXPECT_TRUE(picked("p2.jpg"));
    EXPECT_FALSE(backedUpMark("p2.jpg"));
    EXPECT_EQ(progressBar(), nullptr);
    // the message goes after its two seconds
    EXPECT_TRUE(waitFor([&] { return hudText().isEmpty(); }, 4));
    // and a new start sends it
    tapStart();
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 30));
    EXPECT_EQ(title(), "开始备份(0)");
}

TEST_F(AlbumSectionTest, APhotoThatCannotBeReadIsSkippedAndTheRunGoesOn) {
    openAlbum();
    tapPhoto("p1.jpg");
    tapPhoto("p2.jpg");
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(2)"; }, 3));
    // Starts the run directly through the start tag instead of the button, so the unlink comes
    // before the photo's bytes are read.
    album().doPhoto(ImageTopView::kStartTag);
    // gone after the run looked at the album, before its bytes were read
    ASSERT_EQ(::unlink((album_->path() + "/p1.jpg").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 30));
    // The unreadable photo gets no name in the map; p2 is still sent and is the only name in the
    // listing.
    EXPECT_FALSE(album().backupRun()->backupMap().name(*BackupMap::photoKey(address("p1.jpg"))));
    EXPECT_FALSE(uploadName("p2.jpg").empty());
    EXPECT_EQ(backupListingNames(), std::vector<std::string>{uploadName("p2.jpg")});
    // A skipped photo is not kept as a pick once the run has ended.
    EXPECT_TRUE(album().uploadList().empty());
}

TEST_F(AlbumSectionTest, ALongPressOpensThePhotoInTheViewer) {
    openAlbum();
    Button* button = photoButton("p3.jpg");
    ASSERT_NE(button, nullptr);
    // A press held for 0.4 s opens the viewer, not a pick.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    settle(0.4);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    auto viewer = screen_->fileViewController();
    // The viewer counts as shown once its view reaches full alpha.
    ASSERT_TRUE(waitFor([&] { return View::alpha(viewer->view()) == 1.0; }, 5));
    const Json& list = *viewer->dataArray();
    ASSERT_FALSE(list.empty());
    // The viewer's first entry uses the photo key as its name and the library address as its url.
    EXPECT_EQ(list[0].value("name", ""), *BackupMap::photoKey(address("p3.jpg")));
    EXPECT_EQ(list[0].value("url", ""), address("p3.jpg"));
    // a long press picks nothing
    EXPECT_TRUE(album().uploadList().empty());
}

TEST_F(AlbumSectionTest, AnAlbumThatCannotBeReadSaysSo) {
    quit();
    // a file where the album folder should be
    useAlbum(album_->file("not-a-folder", "x"));
    openMainScreen(3);
    waitOutTheGuard();
    tap(103);
    ASSERT_TRUE(waitFor([&] { return hudText() == "相册访问失败."; }));
    EXPECT_TRUE(album().grid().photos().empty());
    EXPECT_TRUE(waitFor([&] { return hudText().isEmpty(); }, 4));
}

TEST_F(AlbumSectionTest, ARefusedListingOfTheBackupFolderSaysSoAndDrawsNothing) {
    // The listing call answers with something that is not JSON; the wait then skips the two
    // progress texts and takes the next one, which reports the refusal.
    ASSERT_TRUE(server().server().setFaults(R"({"notJsonCall":"mox.vfs.lsdir"})"));
    waitOutTheGuard();
    tap(103);
    ASSERT_TRUE(waitFor([&] {
        const QString text = hudText();
        return !text.isEmpty() && text != "相册读取中..." && text != "正在同步...";
    }));
    server().server().resetFaults();
    EXPECT_TRUE(album().grid().photos().empty());
    EXPECT_TRUE(waitFor([&] { return hudText().isEmpty(); }, 4));
}

TEST(AlbumSectionTextTest, RefusedAccessGetsTheAlertAndOtherFailuresTheMessage) {
    const struct {
        const char* error;
        bool alert;
    } cases[] = {
        {"/home/u/Pictures: Permission denied", true},
        {"Global denied access", true},
        {"/home/u/Pictures: No such file or directory", false},
        {"/home/u/Pictures: Not a directory", false},
    };
    for (const auto& c : cases) {
        // Errors that report denied access get the alert text; missing folders and non-folders get
        // none.
        auto alert = AlbumSection::deniedAlert(c.error);
        EXPECT_EQ(alert.has_value(), c.alert) << c.error;
        if (alert) {
            EXPECT_EQ(*alert,
                      "无法访问相册.请在'设置->定位服务'设置为打开状态,并将Kelvo网盘打开定位服务.");
        }
    }
    // The missing-folder text comes only for "No such file or directory"; a denied access or a
    // file in the folder's place gets none.
    EXPECT_FALSE(AlbumSection::missingFolderText("/p: Permission denied", "/p"));
    EXPECT_FALSE(AlbumSection::missingFolderText("/p: Not a directory", "/p"));
    EXPECT_TRUE(AlbumSection::missingFolderText("/p: No such file or directory", "/p"));
    EXPECT_EQ(AlbumSection::counts(3, 12), "已备份照片 3 张,未备份 12 张");
}

TEST_F(AlbumSectionTest, BackedUpPhotosStayBackedUpAfterARestart) {
    openAlbum();
    tapPhoto("p4.jpg");
    tapStart();
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 30));
    // The screen is dropped before quit, so the reopened screen has to build everything again from
    // what was saved.
    screen_.reset();
    quit();
    openMainScreen(3);
    // p4 is backed up, so the not-backed grid opens with 5 photos and no cell for p4.
    openAlbum(5);
    EXPECT_EQ(counts(), "已备份照片 1 张,未备份 5 张");
    EXPECT_EQ(cell("p4.jpg"), nullptr);
    tapFilter(1);
    ASSERT_EQ(album().grid().photos().size(), 1u);
    EXPECT_TRUE(backedUpMark("p4.jpg"));
}

TEST_F(AlbumSectionTest, ABackupDeletedOnTheServiceCountsAsNotBackedUpAgain) {
    openAlbum();
    tapPhoto("p3.jpg");
    tapStart();
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 30));
    ASSERT_TRUE(waitFor([&] { return album().grid().photos().size() == 5; }));
    EXPECT_EQ(counts(), "已备份照片 1 张,未备份 5 张");

    auto answers = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:", "gone:"});
    // The fileInfo answer gives the FileInfo that fileDelete needs; each answer is recorded under
    // its own selector.
    FileManager::manager(answers)->fileInfo(BackupFolder::path() + "/" + uploadName("p3.jpg"),
                                            "info");
    ASSERT_TRUE(answers->waitForCalls(1));
    auto info = answers->valuesOf("info:").at(0).object<FileInfo>();
    ASSERT_TRUE(info);
    FileManager::manager(answers)->fileDelete(*info, "gone");
    ASSERT_TRUE(answers->waitForCalls(2));
    // the folder's listing after the delete, without the photo
    const Value after = answers->valuesOf("gone:").at(0);
    ASSERT_TRUE(after.isJson() && after.json().is_array());
    for (const auto& record : after.json()) {
        EXPECT_NE(record.value("name", ""), uploadName("p3.jpg"));
    }

    // the section is opened afresh: the listing is asked again and the map's name is not in it
    waitOutTheGuard();
    // Leaving and opening the section again reads the listing anew; the map still holds p3's name,
    // but because the listing lacks it, p3 counts as not backed up.
    tap(101);
    openAlbum(6);
    EXPECT_EQ(counts(), "已备份照片 0 张,未备份 6 张");
    EXPECT_FALSE(backedUpMark("p3.jpg"));
}

TEST_F(AlbumSectionTest, ASelectionSurvivesLeavingTheSectionWithoutReadingAgain) {
    openAlbum();
    tapPhoto("p5.jpg");
    waitOutTheGuard();
    tap(101);
    waitOutTheGuard();
    // Counts the listings before returning, so the next check shows that coming back asks for
    // none.
    const std::size_t listings = server().requestsOf("mox.vfs.lsdir").size();
    tap(103);
    settle(0.5);
    EXPECT_EQ(server().requestsOf("mox.vfs.lsdir").size(), listings);
    // The section comes back at full alpha, with its pick and title intact and no overlay.
    EXPECT_EQ(View::alpha(Layout::find(root(), Layout::kPhotoView)), 1.0);
    EXPECT_EQ(title(), "开始备份(1)");
    EXPECT_TRUE(picked("p5.jpg"));
    EXPECT_TRUE(hudText().isEmpty());
}

TEST_F(AlbumSectionTest, ARotationLaysTheGridAndTheToolbarOut) {
    openAlbum();
    tapPhoto("p1.jpg");
    // Portrait gives 4 photos per row from x 54, so p5 starts the second row at y 130 and the
    // content is 2 rows high (120 + 180 = 300). Landscape gives 6 per row from x 10, so p5 sits at
    // 10 + 4*165 = 670 and one row is 180 high.
    const struct {
        int orientation;
        int photoCount;
        int defaultX;
        QPoint fifth;
        int height;
        QRect toolbar;
    } cases[] = {
        {1, 4, 54, {54, 130}, 300, {593, 1, 500, 51}},
        {3, 6, 10, {670, 10}, 180, {849, 1, 500, 51}},
    };
    for (const auto& c : cases) {
        window()->setOrientation(c.orientation);
        settle(0.4);
        EXPECT_EQ(album().grid().photoCount(), c.photoCount);
        EXPECT_EQ(album().grid().defaultX(), c.defaultX);
        EXPECT_EQ(cell("p1.jpg")->pos(), QPoint(c.defaultX, 10));
        EXPECT_EQ(cell("p5.jpg")->pos(), c.fifth);
        EXPECT_EQ(Layout::photoContent(root())->contentSize().height(), c.height);
        EXPECT_EQ(View::frame(album().topView()), c.toolbar);
        // The pick is kept through each relayout.
        EXPECT_TRUE(picked("p1.jpg"));
        if (c.orientation == 1) {
            ASSERT_TRUE(waitFor([&] {
                return !photoButton("p5.jpg")->backgroundImage(Button::State::Normal).isNull();
            }));
            screenshot("section-album-idle-portrait");
        }
    }
}

// A large album gets cells for the rows in view only; what a cell shows comes from the
// section's state, so marks and the progress bar are right on cells made after a scroll.
TEST_F(AlbumSectionTest, ALargeAlbumMakesCellsForTheRowsInViewOnly) {
    const QByteArray small = encoded(halves(40, 30), "JPEG", 80);
    // 294 more files plus the six written in SetUp make 300 photos; the q names sort after the p
    // names.
    for (int i = 0; i < 294; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "q%03d.jpg", i);
        writeFile(album_->path() + "/" + name, small.toStdString());
    }
    openAlbum(300);
    ScrollView* area = Layout::photoContent(root());
    // 300 photos in rows of 6: 50 rows
    EXPECT_EQ(area->contentSize().height(), FolderGrid::contentHeight(300, 6));
    // 300 photos in rows of 6 make 50 rows: 49 * 120 + 180 = 6060.
    EXPECT_EQ(area->contentSize().height(), 49 * 120 + 180);
    EXPECT_LT(album().grid().cells().size(), 100u);
    EXPECT_EQ(cell("q293.jpg"), nullptr);

    tapPhoto("p2.jpg");
    // The progress is set for q290 while it has no cell; its bar must appear once the cell is made
    // at the bottom.
    album().grid().setProgress(address("q290.jpg"), 0.5);
    area->setContentOffset(area->maximumContentOffset());
    ASSERT_TRUE(waitFor([&] { return cell("q293.jpg") != nullptr; }, 3));
    EXPECT_LT(album().grid().cells().size(), 100u);
    // Scrolling to the bottom drops the cells at the top, so p2 has none.
    EXPECT_EQ(cell("p2.jpg"), nullptr);
    QProgressBar* bar = progressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), cell("q290.jpg"));
    // A progress of 0.5 shows as 50 on the bar.
    EXPECT_EQ(bar->value(), 50);
    tapPhoto("q293.jpg");
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(2)"; }, 3));
    EXPECT_TRUE(picked("q293.jpg"));
    EXPECT_FALSE(picked("q292.jpg"));

    area->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(waitFor([&] { return cell("p2.jpg") != nullptr; }, 3));
    // p2's cell, made again after the scroll back, takes its pick from the section's state, and
    // q290's bar stays with that far-off cell.
    EXPECT_TRUE(picked("p2.jpg"));
    EXPECT_FALSE(picked("p1.jpg"));
    EXPECT_EQ(progressBar(), nullptr);
    // select all reaches the photos that have no cell
    click(album().topView()->selectAllButton());
    // Select all reaches all 300, and q292, which had no cell at the time, is picked once its cell
    // is made.
    ASSERT_TRUE(waitFor([&] { return title() == "开始备份(300)"; }, 3));
    area->setContentOffset(area->maximumContentOffset());
    ASSERT_TRUE(waitFor([&] { return cell("q292.jpg") != nullptr; }, 3));
    EXPECT_TRUE(picked("q292.jpg"));
}

TEST_F(AlbumSectionTest, ARunInPortraitShowsItsProgress) {
    quit();
    openMainScreen(1);
    openAlbum();
    // In portrait the toolbar starts at x 593, not 849.
    EXPECT_EQ(View::frame(album().topView()), QRect(593, 0, 500, 51));
    tapPhoto("p1.jpg");
    tapPhoto("p2.jpg");
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs":150})"));
    tapStart();
    ASSERT_TRUE(waitFor([&] { return backedUpMark("p1.jpg") && progressBar() != nullptr; }, 30));
    screenshot("section-album-run-portrait");
    ASSERT_TRUE(waitFor([&] { return hudText() == "上传完成."; }, 60));
    server().server().resetFaults();
}

}  // namespace
}  // namespace kelvo::test
