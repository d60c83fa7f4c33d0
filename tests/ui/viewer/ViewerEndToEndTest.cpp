/*
 * Drives a FileViewController placed over the main screen of the signed-in demo account, using
 * files served by kelvo-server. The first test adds each demo file's record in turn and waits
 * until its page is ready. It then checks the page's kind and name, removes the one-time hint,
 * takes screenshots in both orientations and waits for the preview file. The second test slows the
 * server's answers so a download page can be seen running and paused. It then lets the download
 * finish into a media page.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTest>

#include "app/IZENTCommon.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "files/ListingParser.h"
#include "support/RecordingTarget.h"
#include "ui/TabletFixture.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/View.h"
#include "ui/kit/views/ZoomScrollView.h"
#include "ui/login/LoginViewController.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/viewer/DocumentPage.h"
#include "ui/viewer/FileDownloadView.h"
#include "ui/viewer/FileDownloadViewLayout.h"
#include "ui/viewer/FileViewController.h"
#include "ui/viewer/ImagePage.h"
#include "ui/viewer/MediaPage.h"
#include "ui/viewer/ViewerPage.h"

namespace kelvo::test {

namespace {

using Kind = ViewerPage::Kind;

// The viewer over the main screen of the demo account, as a user meets it: every file comes
// from kelvo-server through a download page and becomes its own page.
class ViewerEndToEndTest : public TabletFixture {
  protected:
    void SetUp() override {
        TabletFixture::SetUp();
        launch(3);
        signIn("demo", "demo123", false);
        ASSERT_TRUE(waitForMainScreen());
        // The parent records only the two handler names the viewer uses to show and hide its
        // download view.
        parent_ = std::make_shared<RecordingTarget>(
            std::vector<std::string>{"playShowScrollViewDownload", "playHiddenScrollViewDownload"});
        viewer_ = FileViewController::initWithParent(parent_);
        // The viewer's view goes on top of the main screen's view, then takes the same
        // orientation, 3, that launch was given.
        View::addSubview(login()->myKelvo()->view(), viewer_->view());
        viewer_->changeScr(3);
    }

    void TearDown() override {
        // The controller is released first, while the main screen its view was added to still
        // exists.
        viewer_.reset();
        TabletFixture::TearDown();
    }

    // The record of a demo file as its folder's listing gives it.
    Json record(const std::string& folder, const std::string& name) {
        // Same steps as the download fixture's record, except the folder is given: the info
        // request, a single "info:" answer within kWaitSeconds, and an empty Json on a timeout or
        // a missing FileInfo.
        auto waiter = std::make_shared<RecordingTarget>(std::vector<std::string>{"info:"});
        FileManager::manager(waiter)->fileInfo(folder + "/" + name, "info");
        if (!waiter->waitForCalls(1, kWaitSeconds)) {
            return Json();
        }
        auto info = waiter->calls.front().value.object<FileInfo>();
        if (!info) {
            return Json();
        }
        info->setName(name);
        info->setParent(ListingParser::parentOf(folder));
        return info->toDictNeedRease();
    }

    // Null when there is no page at index 0 or that page is not a ViewerPage.
    ViewerPage* shownPage() { return qobject_cast<ViewerPage*>(viewer_->pageAt(0)); }

    // Both the window and the controller are told the orientation. Settling for 0.4 seconds lets
    // the layout follow before a screenshot.
    void turn(int orientation) {
        window()->setOrientation(orientation);
        viewer_->changeScr(orientation);
        settle(0.4);
    }

    // Pictures of the device in both orientations, named <name>-landscape/-portrait.
    void shootBoth(const std::string& name) {
        screenshot(name + "-landscape");
        turn(1);
        screenshot(name + "-portrait");
        turn(3);
    }

    std::string preview(const std::string& name) {
        // No separator sits between the prefix and the name, so 大图.jpg gives
        // "<documents>/265x200大图.jpg".
        return IZENTCommon::documentFolder() + "/265x200" + name;
    }

    std::shared_ptr<RecordingTarget> parent_;
    std::shared_ptr<FileViewController> viewer_;
};

// Readiness depends on the page's kind. An image page must have loaded its image. A document page
// must show a PDF, a web view or a message. A media page must hold its final picture. Any other
// page counts as ready once it exists, and a null page is never ready.
bool pageIsReady(ViewerPage* page) {
    if (auto* image = qobject_cast<ImagePage*>(page)) {
        return image->isImageLoaded();
    }
    if (auto* document = qobject_cast<DocumentPage*>(page)) {
        return document->showing() == DocumentPage::Showing::Pdf ||
               document->showing() == DocumentPage::Showing::Web ||
               document->showing() == DocumentPage::Showing::Message;
    }
    if (auto* media = qobject_cast<MediaPage*>(page)) {
        return media->hasFinalPicture();
    }
    return page != nullptr;
}

TEST_F(ViewerEndToEndTest, EveryKindOfDemoFileGetsItsPageAndItsPreview) {
    struct Case {
        std::string folder;
        std::string name;
        Kind kind;
        std::string shot;
    };
    const std::vector<Case> cases{
        {"/Netdisk/图片", "大图.jpg", Kind::Image, "viewer-image"},
        {"/Netdisk/文档", "季度报告.pdf", Kind::Document, "viewer-pdf"},
        {"/Netdisk/文档", "会议纪要.docx", Kind::Document, "viewer-office"},
        {"/Netdisk/文档", "产品介绍.pptx", Kind::Document, "viewer-office-slides"},
        {"/Netdisk/视频", "短片.mp4", Kind::Media, "viewer-movie"},
        {"/Netdisk/音乐", "铃声.mp3", Kind::Media, "viewer-audio"},
        {"/Netdisk/文档", "资料.zip", Kind::Unsupported, "viewer-unsupported"},
        {"/Netdisk/图片", "长图.png", Kind::Image, "viewer-long-image"},
    };
    // Only the first file shown in this fresh viewer is expected to bring the hint.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = record(c.folder, c.name);
        ASSERT_TRUE(entry.is_object());
        viewer_->addRecord(entry);
        // Up to 60 seconds, since each case includes its download from the server.
        ASSERT_TRUE(waitFor([&] { return pageIsReady(shownPage()); }, 60));
        EXPECT_EQ(shownPage()->kind(), c.kind);
        EXPECT_EQ(viewer_->shownName(), c.name);
        if (first) {
            // the first file ever shown brings the hint; a downward swipe takes it away
            ASSERT_NE(viewer_->hintOverlay(), nullptr);
            shootBoth("viewer-hint");
            viewer_->handleSwipeFrom();
            ASSERT_TRUE(waitFor([&] { return viewer_->hintOverlay() == nullptr; }, 3));
            first = false;
        }
        shootBoth(c.shot);
        // The preview appears only after the page is shown, so it gets its own wait of up to 5
        // seconds.
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(preview(c.name)); }, 5));
    }
    // the list holds them all, newest first
    EXPECT_EQ(viewer_->dataArray()->size(), cases.size());
    // Newest first means index 0 holds the last case added, 长图.png.
    EXPECT_EQ((*viewer_->dataArray())[0]["name"], cases.back().name);

    // back to the big picture, zoomed in
    viewer_->addRecord(record("/Netdisk/图片", "大图.jpg"));
    auto* image = qobject_cast<ImagePage*>(shownPage());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitFor([&] { return image->isImageLoaded(); }));
    image->zoomView()->setZoomScale(2.5);
    screenshot("viewer-image-zoomed-landscape");
    EXPECT_EQ(image->zoomView()->zoomScale(), 2.5);
}

TEST_F(ViewerEndToEndTest, ADownloadPageRunsPausesAndHandsOver) {
    Json entry = record("/Netdisk/视频", "短片.mp4");
    ASSERT_TRUE(entry.is_object());
    // slow answers keep the page running long enough to see it
    ASSERT_TRUE(server().server().setFaults(R"({"latencyMs": 5000})"));
    viewer_->addRecord(entry);
    viewer_->handleSwipeFrom();  // the hint
    // While the file is still downloading, the viewer holds exactly one download, and the page is
    // that entry's second member.
    ASSERT_EQ(viewer_->downloadList().size(), 1u);
    auto download = viewer_->downloadList().begin()->second;
    // Gives the running page 0.7 seconds to draw its progress before the screenshots.
    settle(0.7);
    shootBoth("viewer-download-running");
    download->stop();
    EXPECT_TRUE(download->isPaused());
    shootBoth("viewer-download-paused");
    // Faults are cleared before play, so the rest of the file arrives without the delay.
    ASSERT_TRUE(server().server().resetFaults());
    download->play();
    ASSERT_TRUE(waitFor([&] { return pageIsReady(shownPage()); }, 30));
    EXPECT_EQ(shownPage()->kind(), Kind::Media);
    // Once the download hands over to the media page, the viewer no longer keeps it.
    EXPECT_TRUE(viewer_->downloadList().empty());
}

}  // namespace

}  // namespace kelvo::test
