/*
 * Checks that RecentlyTableViewList matches each size answer to the row whose path asked for it,
 * asks a path again only after its request failed, opens a row's path on a tap but not the
 * header's, and keeps a picture that arrives after its table is gone in the shared
 * RecentPictureChahe. Each table comes from makeTable and talks to a loopback peer: /rest.php
 * answers attribute and resize calls, and /t.png serves a 48×48 PNG. The atomic flags are set on
 * the test thread and steer the answers the peer gives on its own threads. SetUp must install the
 * presenter, the session and a config pointing at the peer before any table is made, and TearDown
 * restores them.
 */
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Presenter.h"
#include "app/RunLoop.h"
#include "files/ThumbnailFetch.h"
#include "support/LoopbackServer.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/ServiceCalls.h"
#include "support/TempHome.h"
#include "ui/TestFiles.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/main/RecentCellLayout.h"
#include "ui/main/RecentPictureChahe.h"
#include "ui/main/RecentlyTableViewList.h"

namespace kelvo::test {

namespace {

// The mox_svc value the table sends to ask for a file's attributes; calls() counts requests whose
// target carries it.
const char* const kGetattr = "mox.vfs.getattr";

// Returns false on timeout, so ASSERT_TRUE on it stops a test rather than letting it read rows
// that are half loaded.
bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
    return RunLoop::main().runUntil(done, seconds);
}

// The table over a peer that plays the service: its attribute answers name the file as
// the test says (bare or full), and its thumbnails come as late as the test says.
class RecentlyTableViewListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter_ = RecordingPresenter::install();
        IZENTCommon::session().set("session", "S");
        IZENTCommon::session().set("secret", "K");
        ConfigFile config;
        // The rest endpoint is the peer's root URL, so every request the code under test makes
        // lands in the routes below.
        config.set("endpoints", "rest", peer_.url("/"));
        ConfigFile::install(config);
        peer_.route(
            "GET", "/rest.php", [this](const httplib::Request& req, httplib::Response& res) {
                const std::string call = req.get_param_value("mox_svc");
                // A resize call is answered with the URL of the peer's own /t.png, so the
                // thumbnail download also comes back to this fixture.
                if (call == kResize) {
                    res.set_content("{\"url\":\"" + peer_.url("/t.png") + "\"}",
                                    "application/json");
                    return;
                }
                // The false argument turns a malformed or missing files parameter into a discarded
                // value instead of an exception; is_array then fails and path stays empty.
                const Json files = Json::parse(req.get_param_value("files"), nullptr, false);
                const std::string path =
                    files.is_array() && !files.empty() ? files[0].get<std::string>() : "";
                // the peer answers on several threads: taking a failure must be one step, or
                // two requests that come together both take the last one
                if (failSizes_.fetch_sub(1) > 0) {
                    res.status = 500;
                    return;
                }
                // With no slash, rfind gives npos and npos + 1 wraps to 0, so the bare name is the
                // whole path.
                const auto slash = path.rfind('/');
                // The size depends on the folder: a path with "/a/" gets 1048576 bytes, shown as
                // "1.00 M", and any other path gets 3 * 1048576, shown as "3.00 M". With
                // fullNames_ off, both "/Netdisk/a/same.txt" and "/Netdisk/b/same.txt" answer with
                // the bare name "same.txt".
                Json entry = {
                    {"name", fullNames_ ? path : path.substr(slash + 1)},
                    {"type", "File"},
                    {"size", path.find("/a/") != std::string::npos ? 1048576 : 3 * 1048576},
                    {"createTime", "2012-03-05 10:20:00"}};
                res.set_content(Json{{"successList", Json::array({entry})}}.dump(),
                                "application/json");
            });
        peer_.route("GET", "/t.png", [this](const httplib::Request&, httplib::Response& res) {
            // Holding the picture back 0.8 seconds leaves time for a test to delete the table
            // while the download is still under way.
            if (latePicture_) {
                peer_.wait(0.8);
            }
            res.set_content(encoded(halves(48, 48), "PNG").toStdString(), "image/png");
        });
        // Tables are children of this widget, so resetting it in TearDown also deletes any table a
        // test did not delete itself.
        host_ = std::make_unique<QWidget>();
        host_->resize(1024, 768);
        host_->show();
    }
    void TearDown() override {
        host_.reset();
        // Lets the run-loop work queued by deleted widgets and late answers finish before the
        // presenter and config are swapped back.
        drainRunLoop(0.1);
        // the screens' presenter, as the other suites of this program expect
        QtPresenter::install();
        ConfigFile::install(ConfigFile());
    }

    RecentlyTableViewList* makeTable(const std::vector<std::string>& paths) {
        auto* table = new RecentlyTableViewList(chahe_, nullptr, host_.get());
        // Each tapped row reports its path here, and opened_ keeps those paths in tap order.
        table->initWithParent([this](const std::string& path) { opened_.push_back(path); });
        std::vector<Json> entries;
        for (const std::string& path : paths) {
            entries.push_back({{"path", path}, {"utime", "1000"}, {"source", "iPad"}});
        }
        // The entries carry only path, utime and source, so each row's size text has to come from
        // an attribute call.
        table->changeScr(3);
        table->reloadAllData(entries);
        table->show();
        return table;
    }
    // Counts over every request the peer has seen since SetUp, so the totals add up across all the
    // tables of one test.
    std::size_t calls(const char* call) const {
        std::size_t count = 0;
        for (const auto& request : peer_.requests()) {
            count += request.target.find(std::string("mox_svc=") + call) != std::string::npos;
        }
        return count;
    }
    static QString sizeOf(RecentlyTableViewList* table, int row) {
        // Row 0 is the header, so data rows start at 1. A row without a cell gives an empty string
        // rather than a crash.
        TableViewCell* cell = table->cellForRow(row);
        return cell ? RecentCellLayout::label(cell->contentView(), RecentCellLayout::kSize)->text()
                    : QString();
    }

    TempHome home_;
    LoopbackServer peer_;
    std::shared_ptr<RecordingPresenter> presenter_;
    // A single thumbnail worker. chahe_ is built over it and outlives every table, which lets a
    // later table reuse a picture.
    ThumbnailFetch pool_{1};
    std::shared_ptr<RecentPictureChahe> chahe_ = RecentPictureChahe::make(pool_);
    std::unique_ptr<QWidget> host_;
    std::vector<std::string> opened_;
    // Atomic because the peer's route handlers read these flags on server threads while the test
    // thread writes them.
    std::atomic<bool> fullNames_ = false;
    std::atomic<bool> latePicture_ = false;
    std::atomic<int> failSizes_ = 0;
};

TEST_F(RecentlyTableViewListTest, SizeAnswersFindTheRowThatAskedWhateverNameTheyCarry) {
    // One pass uses bare names and one uses full paths. Each pass makes a fresh table that asks
    // for both paths, so the attribute calls total 2 × 2 = 4.
    for (bool full : {false, true}) {
        fullNames_ = full;
        // two files of one name in two folders: only the path asked for tells them apart
        RecentlyTableViewList* table = makeTable({"/Netdisk/a/same.txt", "/Netdisk/b/same.txt"});
        ASSERT_TRUE(waitUntil([&] { return table->labels().size() == 2; })) << full;
        EXPECT_EQ(sizeOf(table, 1), "1.00 M") << full;
        EXPECT_EQ(sizeOf(table, 2), "3.00 M") << full;
        EXPECT_EQ(table->labels().at("/Netdisk/a/same.txt"), "1.00 M");
        // A count of 0 means every attribute request has been answered and settled, with none left
        // pending for the deleted table.
        EXPECT_EQ(table->requestsUnderWay(), 0u);
        delete table;
    }
    EXPECT_EQ(calls(kGetattr), 4u);
}

TEST_F(RecentlyTableViewListTest, EachPathIsAskedOnceAndAFailedRequestAgainLater) {
    // Only the first attribute request to arrive gets a 500. Which path it hits depends on arrival
    // order, so the test checks counts and not which row failed.
    failSizes_ = 1;
    RecentlyTableViewList* table = makeTable({"/Netdisk/a/x.txt", "/Netdisk/b/y.txt"});
    ASSERT_TRUE(waitUntil([&] { return calls(kGetattr) == 2 && table->labels().size() == 1; }));
    drainRunLoop(0.2);
    EXPECT_EQ(table->requestsUnderWay(), 0u);
    // showing the rows again asks only for the size that did not come
    table->changeScr(1);
    ASSERT_TRUE(waitUntil([&] { return table->labels().size() == 2; }));
    table->changeScr(3);
    table->reloadAllData(table->data().records());
    drainRunLoop(0.3);
    EXPECT_EQ(calls(kGetattr), 3u);
    EXPECT_EQ(sizeOf(table, 1), "1.00 M");
    EXPECT_EQ(sizeOf(table, 2), "3.00 M");
}

TEST_F(RecentlyTableViewListTest, ARowOpensItsPathAndTheHeaderNothing) {
    RecentlyTableViewList* table = makeTable({"/Netdisk/a/x.txt", "/Netdisk/b/y.txt"});
    // Row 0 is the header and row 2 is the second path. The header tap adds nothing, so opened_
    // holds just the one path.
    for (int row : {0, 2}) {
        TableViewCell* cell = table->cellForRow(row);
        ASSERT_NE(cell, nullptr) << row;
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    }
    EXPECT_EQ(opened_, std::vector<std::string>{"/Netdisk/b/y.txt"});
}

TEST_F(RecentlyTableViewListTest, APictureShowsJpgFirstAndIsKeptWhenItComesAfterTheTable) {
    latePicture_ = true;
    RecentlyTableViewList* table = makeTable({"/Netdisk/a/p.png", "/Netdisk/a/q.txt"});
    // Row 1 is the PNG; until its thumbnail arrives the cell shows kDefaultPicture.
    ImageView* picture = RecentCellLayout::picture(table->cellForRow(1)->contentView());
    EXPECT_EQ(picture->imageName(), RecentlyTableViewList::kDefaultPicture);
    // the table goes while the picture is on its way
    ASSERT_TRUE(waitUntil([&] { return calls(kResize) == 1; }));
    // The table is deleted after the resize call but before the held picture arrives; the picture
    // must still be stored in chahe_ as its only entry.
    delete table;
    ASSERT_TRUE(waitUntil([&] { return chahe_->contains("/Netdisk/a/p.png"); }));
    EXPECT_EQ(chahe_->size(), 1u);

    // a new table shows the kept picture at once, without asking again
    latePicture_ = false;
    table = makeTable({"/Netdisk/a/p.png"});
    picture = RecentCellLayout::picture(table->cellForRow(1)->contentView());
    // An empty image name together with a 48×48 image means the cell took the kept picture at
    // once; the resize count staying at 1 shows that nothing was fetched again.
    EXPECT_TRUE(picture->imageName().isEmpty());
    EXPECT_EQ(picture->image().size(), QSize(48, 48));
    drainRunLoop(0.2);
    EXPECT_EQ(calls(kResize), 1u);
}

}  // namespace

}  // namespace kelvo::test
