/*
 * Exercises FileActions, the main screen's handler for long presses and menu choices, against one
 * signed-in kelvo-server seeded with alice's files. Each test gets a fresh home and document
 * folder, a presenter that records prompts and answers them as told, a RecordingTarget standing in
 * for the main screen, and Hooks that let FileActions read and redraw the fixture's shown_ list,
 * read back_ as the back button's number and reach a lazily made viewer. The tests then compare
 * what reaches the screen, the redraws, the service's own listing, the local copies and the log
 * lines. Menu placement is checked apart from the fixture, as a pure calculation.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTest>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/RunLoop.h"
#include "beans/Config.h"
#include "files/FileInfo.h"
#include "files/FileManager.h"
#include "support/Patience.h"
#include "support/RecordingPresenter.h"
#include "support/RecordingTarget.h"
#include "support/SignedInServer.h"
#include "support/TempHome.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/TableView.h"
#include "ui/kit/views/TableViewCell.h"
#include "ui/main/FileActions.h"
#include "ui/main/PopMenuViewController2.h"
#include "ui/viewer/FileViewController.h"

namespace kelvo::test {

namespace {

using Arrow = Popover::ArrowDirection;

// Answers questions as told and keeps what was asked.
class AnsweringPresenter : public RecordingPresenter {
  public:
    // Records the title, cancel label and buttons, then hands the answer to
    // RecordingPresenter::ask; the tests set its confirm field before a delete to choose the
    // answer.
    void ask(const std::string& title, const std::string& cancel,
             const std::vector<std::string>& buttons,
             std::function<void(bool cancelled)> answered) override {
        // Each of these three vectors gains one entry per ask, so the same index in each belongs
        // to the same question; questions also collects askText titles.
        questions.push_back(title);
        cancels.push_back(cancel);
        buttonLists.push_back(buttons);
        RecordingPresenter::ask(title, cancel, buttons, std::move(answered));
    }
    void askText(const std::string& title, const std::string& placeholder,
                 std::function<void(std::optional<std::string> text)> answered) override {
        questions.push_back(title);
        placeholders.push_back(placeholder);
        // The answer is posted to the main run loop rather than given at once, so the caller gets
        // it on a later turn, as from a real prompt. typed is copied when the prompt is asked, so
        // changing it afterwards leaves a pending answer alone; std::nullopt stands for a
        // cancelled prompt.
        RunLoop::main().post([answered = std::move(answered), text = typed] { answered(text); });
    }

    // Titles from ask and askText alike, in the order asked.
    std::vector<std::string> questions;
    std::vector<std::string> cancels;
    std::vector<std::vector<std::string>> buttonLists;
    // Filled only by askText.
    std::vector<std::string> placeholders;
    // What the user types into a text prompt; none is "取消".
    std::optional<std::string> typed;
};

// One kelvo-server for the suite with alice's files; each test has its own home (so its own
// document folder), a main screen that records what reaches it, the folder it shows and a
// viewer, with FileActions wired to them as the main screen wires its own.
class FileActionsTest : public ::testing::Test {
  protected:
    // Builds the single server for the whole suite. Each of the 15 names gets its own 64-byte
    // source file made with seeds 11 to 25, imported under alice's /Netdisk; the names with a
    // slash give the folders Solo, Docs and Inside that the tests open.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("kelvo-actions-test");
        std::vector<std::string> args = {"--add-user", "alice:alice-pass"};
        const char* files[] = {"delete-me.txt", "keep-me.txt",  "Solo/only.txt", "a.txt",
                               "noext",         "Docs/in.txt",  "hostile.txt",   "chahe.data",
                               "notes",         "keep.txt",     "c.txt",         "taken.txt",
                               "back.bin",      "Inside/x.txt", "refused.txt"};
        unsigned seed = 11;
        for (const char* name : files) {
            std::string source = folder_->file("source-" + std::to_string(seed), noise(64, seed));
            ++seed;
            args.push_back("--import");
            // Each import argument has the form alice:/Netdisk/<name>=<source file>.
            args.push_back(std::string("alice:/Netdisk/") + name + "=" + source);
        }
        // Kept in raw static pointers because the server outlives every test; TearDownTestSuite
        // deletes it and sets both pointers back to null.
        signedIn_ = new SignedInServer(folder_->path(), args, "alice", "alice-pass");
    }
    // The server was started on folder_'s path, so it goes first and its files are removed only
    // after it stops.
    static void TearDownTestSuite() {
        delete signedIn_;
        delete folder_;
        signedIn_ = nullptr;
        folder_ = nullptr;
    }

    void SetUp() override {
        // Without a running server every test in the fixture is skipped instead of failing.
        if (!signedIn_->running()) {
            GTEST_SKIP() << "kelvo-server is not available";
        }
        ASSERT_TRUE(signedIn_->signedIn());
        signedIn_->server().configureClient();
        // Faults are reset before each test so a failure armed by an earlier test, such as the
        // failed rmfile, cannot reach this one.
        signedIn_->server().resetFaults();
        // The new home comes before userPath and documentFolder, so each test's local copies land
        // in a folder of its own, created here so writeFile can use it.
        home_ = std::make_unique<TempHome>();
        IZENTCommon::userPath(std::string("alice"));
        std::filesystem::create_directories(IZENTCommon::documentFolder());
        Config::resetForTesting();
        FileDownloadPool::resetForTesting();
        presenter_ = std::make_shared<AnsweringPresenter>();
        // Installed so the prompts, alerts and messages of FileActions reach presenter_.
        Presenter::install(presenter_);
        // Every log line is kept for logged(); the sink it replaces is kept and restored in
        // TearDown.
        previousSink_ = Log::setSink([this](const std::string& line) { log_.push_back(line); });

        window_ = std::make_unique<DeviceWindow>(3);
        window_->show();
        // Records calls on the four selectors listed; the tests read fileList:, mkFileReturn: and
        // playShowScrollViewDownload from it.
        screen_ = std::make_shared<RecordingTarget>(
            std::vector<std::string>{"fileList:", "mkFileReturn:", "playShowScrollViewDownload",
                                     "playHiddenScrollViewDownload"});
        // redraw both records the list and replaces shown_, so an action after a redraw sees the
        // redrawn list through shownList.
        FileActions::Hooks hooks;
        hooks.visit = [this]() -> std::shared_ptr<Target> { return screen_; };
        hooks.view = window_.get();
        hooks.shownList = [this] { return shown_; };
        hooks.redraw = [this](const Json& list) {
            redraws_.push_back(list);
            shown_ = list;
        };
        hooks.backButton = [this] { return back_; };
        hooks.viewer = [this] { return viewer(); };
        // The hooks are moved in, so all of them must be set before this line.
        actions_ = std::make_unique<FileActions>(std::move(hooks));
    }

    // Teardown order: FileActions goes first so no callback reaches fixture members afterwards;
    // downloads are cancelled and the pool reset; then the run loop is drained for 0.05 s while
    // the window, log sink and presenter still exist; only then are they torn down, and the home
    // last.
    void TearDown() override {
        actions_.reset();
        viewer_.reset();
        if (signedIn_ && signedIn_->running()) {
            signedIn_->server().resetFaults();
        }
        for (const auto& download : FileDownloadPool::pool()->pools()) {
            download->cancleDownload();
        }
        FileDownloadPool::resetForTesting();
        drainRunLoop(0.05);
        window_.reset();
        Log::setSink(previousSink_);
        QtPresenter::install();
        Config::resetForTesting();
        home_.reset();
    }

    // Created on first use only, with its view parented to the window; later calls return the same
    // viewer.
    std::shared_ptr<FileViewController> viewer() {
        if (!viewer_) {
            viewer_ = FileViewController::initWithParent(screen_);
            viewer_->view()->setParent(window_.get());
            viewer_->changeScr(3);
        }
        return viewer_;
    }

    // The folder's records as the service lists them now.
    static Json listing(const std::string& folder) {
        // A waiter of its own receives the answer as a list: call, so the fixture's screen_ never
        // sees these listings. The folder's key is erased from chahe() before fileList is called.
        auto waiter = std::make_shared<RecordingTarget>(std::vector<std::string>{"list:"});
        auto manager = FileManager::manager(waiter);
        manager->chahe().erase(folder);
        manager->fileList(folder, "list");
        // On timeout a null Json is returned; show() rejects it through is_array.
        if (!waiter->waitForCalls(1, kWaitSeconds)) {
            return Json();
        }
        return waiter->calls.front().value.json();
    }
    static std::vector<std::string> names(const Json& list) {
        std::vector<std::string> found;
        for (const Json& record : list) {
            // A record without a name counts as "".
            found.push_back(record.value("name", ""));
        }
        return found;
    }
    static bool lists(const Json& list, const std::string& name) {
        auto all = names(list);
        return std::find(all.begin(), all.end(), name) != all.end();
    }
    // Returns the first record with that name, or a null Json when there is none.
    static Json recordIn(const Json& list, const std::string& name) {
        for (const Json& record : list) {
            if (record.value("name", "") == name) {
                return record;
            }
        }
        return Json();
    }
    // Shows a folder as the main screen would: its records and the back button's number.
    void show(const std::string& folder, Json back) {
        // shown_ is replaced by the service's list; back is kRootMarker for /Netdisk itself, and
        // the folder's own record from its parent's listing for a subfolder.
        shown_ = listing(folder);
        ASSERT_TRUE(shown_.is_array()) << folder;
        back_ = std::move(back);
    }
    static std::string local(const std::string& name) {
        // Where the local copy of a file of that name lives in this test's document folder.
        return IZENTCommon::documentFolder() + "/" + name;
    }
    bool logged(const std::string& line) const {
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }
    static bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds) {
        // Runs the main run loop until done holds or the time runs out; false on timeout, so
        // ASSERT_TRUE fails the test.
        return RunLoop::main().runUntil(done, seconds);
    }

    static TempFolder* folder_;
    static SignedInServer* signedIn_;
    std::unique_ptr<TempHome> home_;
    std::shared_ptr<AnsweringPresenter> presenter_;
    Log::Sink previousSink_;
    std::vector<std::string> log_;
    std::unique_ptr<DeviceWindow> window_;
    std::shared_ptr<RecordingTarget> screen_;
    std::shared_ptr<FileViewController> viewer_;
    std::unique_ptr<FileActions> actions_;
    Json shown_ = Json::array();
    std::vector<Json> redraws_;
    // A test that does not call show() starts with an empty list at the root.
    Json back_ = FileActions::kRootMarker;
};

TempFolder* FileActionsTest::folder_ = nullptr;
SignedInServer* FileActionsTest::signedIn_ = nullptr;

// Traced from the cases: the anchor's x is the press's x minus 70 and its size is always 143 by
// 151. The screen y is point y minus the offset; up to 500 the arrow is Up and the anchor sits 160
// above the press (500 gives 340), above 500 it is Down at the press's own y. So 900 with offset
// 600 is screen y 300 (Up, anchor 740), and 1200 with offset 600 is 600 (Down, anchor 1200). The x
// of 50 gives an anchor at -20.
TEST(FileActionsPlacementTest, MenuOpensUnderHighPressesAndOverLowOnes) {
    struct Case {
        QPoint point;
        int scrollOffsetY;
        QRect anchor;
        Arrow arrow;
    };
    const Case cases[] = {
        {{300, 200}, 0, {230, 40, 143, 151}, Arrow::Up},
        {{300, 500}, 0, {230, 340, 143, 151}, Arrow::Up},
        {{300, 501}, 0, {230, 501, 143, 151}, Arrow::Down},
        {{50, 700}, 0, {-20, 700, 143, 151}, Arrow::Down},
        // a list scrolled down: the content point is low, the press on the screen is not
        {{300, 900}, 600, {230, 740, 143, 151}, Arrow::Up},
        {{300, 1200}, 600, {230, 1200, 143, 151}, Arrow::Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.point.x() << "," << c.point.y() << " offset " << c.scrollOffsetY);
        FileActions::Placement placement = FileActions::menuPlacement(c.point, c.scrollOffsetY);
        EXPECT_EQ(placement.anchor, c.anchor);
        EXPECT_EQ(placement.arrow, c.arrow);
    }
}

TEST_F(FileActionsTest, LongPressShowsTheMenuAndItsChoiceActs) {
    show("/Netdisk", FileActions::kRootMarker);
    const Json record = recordIn(shown_, "keep-me.txt");
    actions_->handleLongPress2(record, QPoint(400, 600));

    Popover* popover = actions_->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isPopoverVisible());
    // The same 143 by 151 as every anchor in the placement cases.
    EXPECT_EQ(popover->contentSize(), QSize(143, 151));
    EXPECT_EQ(popover->arrowDirection(), Arrow::Down);

    // the same menu serves the next press, rebuilt for a folder
    const Json folder = recordIn(shown_, "Docs");
    // A press at y 100 is high on the screen, so this time the menu opens under it with the arrow
    // Up.
    actions_->handleLongPress2(folder, QPoint(400, 100));
    ASSERT_NE(actions_->popover(), nullptr);
    EXPECT_EQ(actions_->popover()->arrowDirection(), Arrow::Up);
    ASSERT_EQ(actions_->menu()->tableView()->numberOfRows(), 2);

    // "删除" asks; cancelled, nothing more happens
    TableViewCell* row = actions_->menu()->tableView()->cellForRow(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !presenter_->questions.empty(); }));
    EXPECT_TRUE(logged("当前选中的文件:Docs"));
    EXPECT_FALSE(actions_->popover()->isPopoverVisible());
    // Gives any redraw 0.1 s to arrive before checking that none came.
    drainRunLoop(0.1);
    EXPECT_TRUE(redraws_.empty());
}

TEST_F(FileActionsTest, DeleteAsksThenRedrawsAtOnceAndTheServiceLosesTheFile) {
    show("/Netdisk", FileActions::kRootMarker);
    const Json before = shown_;
    presenter_->confirm = true;
    actions_->popMenu(PopMenuViewController2::kDelete, recordIn(shown_, "delete-me.txt"));

    // The redraw arrives without waiting for the service: the entry is dropped from the shown list
    // as soon as the delete is confirmed.
    ASSERT_TRUE(waitFor([&] { return !redraws_.empty(); }));
    EXPECT_EQ(presenter_->questions,
              std::vector<std::string>{"删除操作无法撤销,确定要删除选中的文件吗?"});
    EXPECT_EQ(presenter_->cancels, std::vector<std::string>{"取消"});
    EXPECT_EQ(presenter_->buttonLists[0], std::vector<std::string>{"确定"});
    EXPECT_FALSE(lists(redraws_[0], "delete-me.txt"));
    // The check only holds if exactly one entry is removed: 15 records at the root minus one gives
    // one fewer.
    EXPECT_EQ(redraws_[0].size() + 1, before.size()) << "only the chosen entry leaves the list";

    ASSERT_TRUE(signedIn_->waitForRequests("mox.vfs.rmfile", 1));
    EXPECT_FALSE(lists(listing("/Netdisk"), "delete-me.txt"));
    // the service's fresh list of the folder follows for the screen, without the entry
    ASSERT_TRUE(waitFor([&] { return !screen_->valuesOf("fileList:").empty(); }));
    EXPECT_FALSE(lists(screen_->valuesOf("fileList:").back().json(), "delete-me.txt"));
    // Still one redraw: the service's fresh list goes to screen_ as fileList:, not through the
    // redraw hook.
    EXPECT_EQ(redraws_.size(), 1u);
    EXPECT_TRUE(presenter_->messages.empty());
}

// A delete that fails is seen: the failure's text, and the folder drawn as it was.
TEST_F(FileActionsTest, AFailedDeleteIsSeenAndTheFolderIsDrawnAsItWas) {
    // Solo holds only only.txt, so removing it leaves an empty list.
    show("/Netdisk/Solo", recordIn(listing("/Netdisk"), "Solo"));
    ASSERT_EQ(names(shown_), std::vector<std::string>{"only.txt"});
    // The service fails exactly one mox.vfs.rmfile call.
    ASSERT_TRUE(signedIn_->server().setFaults(R"({"failCall": "mox.vfs.rmfile", "failCount": 1})"));
    presenter_->confirm = true;
    actions_->popMenu(PopMenuViewController2::kDelete, shown_[0]);

    ASSERT_TRUE(waitFor([&] { return !redraws_.empty(); }));
    // The only entry is removed before the service answers, so the first redraw is empty.
    EXPECT_EQ(redraws_[0], Json::array());
    ASSERT_TRUE(signedIn_->waitForRequests("mox.vfs.rmfile", 1));
    ASSERT_TRUE(waitFor([&] { return !screen_->valuesOf("fileList:").empty(); }));
    EXPECT_EQ(names(screen_->valuesOf("fileList:").back().json()),
              std::vector<std::string>{"only.txt"});
    ASSERT_FALSE(presenter_->messages.empty());
    for (const std::string& message : presenter_->messages) {
        EXPECT_EQ(message, "网络连接异常,请检查您的网络连接是否正常");
    }
    EXPECT_EQ(names(listing("/Netdisk/Solo")), std::vector<std::string>{"only.txt"});
}

TEST_F(FileActionsTest, CancelledDeleteChangesNothing) {
    show("/Netdisk", FileActions::kRootMarker);
    // Requests from earlier tests are cleared so only this test's would count.
    signedIn_->clearRequests();
    presenter_->confirm = false;
    actions_->popMenu(PopMenuViewController2::kDelete, recordIn(shown_, "keep-me.txt"));

    ASSERT_TRUE(waitFor([&] { return !presenter_->questions.empty(); }));
    // After the question is asked, 0.3 s is left for any redraw or request that might follow the
    // cancel.
    drainRunLoop(0.3);
    EXPECT_TRUE(redraws_.empty());
    EXPECT_TRUE(signedIn_->requestsOf("mox.vfs.rmfile").empty());
    EXPECT_TRUE(lists(listing("/Netdisk"), "keep-me.txt"));
}

TEST_F(FileActionsTest, RenameTakesTheLocalCopyAlongKeepingItsExtension) {
    struct Case {
        std::string name;
        std::string typed;
        std::string remote;
        // the local file after the rename; a folder's local namesake stays where it is
        std::string local;
    };
    // Traced: a.txt typed as "b" keeps its extension and becomes b.txt in both places; noext stays
    // without one; the folder Docs becomes Papers on the service while the local file named Docs
    // stays.
    const Case cases[] = {
        {"a.txt", "b", "b.txt", "b.txt"},
        {"noext", "x", "x", "x"},
        {"Docs", "Papers", "Papers", "Docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown afresh each round, since the previous rename changed the folder.
        show("/Netdisk", FileActions::kRootMarker);
        writeFile(local(c.name), "local " + c.name);
        presenter_->typed = c.typed;
        // Counting answers first lets the wait below look for a new fileList answer rather than an
        // earlier one.
        std::size_t before = screen_->valuesOf("fileList:").size();
        actions_->popMenu(PopMenuViewController2::kRename, recordIn(shown_, c.name));

        ASSERT_TRUE(waitFor([&] { return screen_->valuesOf("fileList:").size() > before; }));
        Json answer = screen_->valuesOf("fileList:").back().json();
        EXPECT_TRUE(lists(answer, c.remote));
        EXPECT_FALSE(lists(answer, c.name));
        EXPECT_TRUE(std::filesystem::exists(local(c.local)));
        // Same content under the new name: the local copy was moved, not written anew.
        EXPECT_EQ(readFile(local(c.local)), "local " + c.name);
        if (c.local != c.name) {
            EXPECT_FALSE(std::filesystem::exists(local(c.name)));
        }
    }
    // Only the first prompt is checked; every round asks the same title and placeholder.
    EXPECT_EQ(presenter_->questions.front(), "重命名");
    EXPECT_EQ(presenter_->placeholders.front(), "新文件名");
}

TEST_F(FileActionsTest, HostileNamesNeverMoveALocalFile) {
    struct Case {
        std::string name;
        std::optional<std::string> typed;
        // what the service holds afterwards
        std::string remote;
        bool askedService;
    };
    const Case cases[] = {
        {"hostile.txt", "../../escaped", "hostile.txt", false},
        {"hostile.txt", "sub/dir", "hostile.txt", false},
        {"hostile.txt", "..", "hostile.txt", false},
        {"hostile.txt", "", "hostile.txt", false},
        {"hostile.txt", std::nullopt, "hostile.txt", false},
        // fine names for the service whose local copies would take or be the client's files
        {"notes", "history", "history", true},
        {"chahe.data", "other", "other.data", true},
    };
    const std::string own = "the client's own listing cache";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.value_or("(cancelled)"));
        show("/Netdisk", FileActions::kRootMarker);
        // the service's chahe.data has no local copy: that name is the client's own file
        if (c.name != "chahe.data") {
            // Each round rewrites the local copy, since an earlier round may have moved it.
            writeFile(local(c.name), "local copy");
        }
        writeFile(local("chahe.data"), own);
        signedIn_->clearRequests();
        presenter_->typed = c.typed;
        presenter_->alerts.clear();
        std::size_t before = screen_->valuesOf("fileList:").size();
        actions_->popMenu(PopMenuViewController2::kRename, recordIn(shown_, c.name));

        if (c.askedService) {
            ASSERT_TRUE(waitFor([&] { return screen_->valuesOf("fileList:").size() > before; }));
        } else {
            // Without a service request there is nothing to wait for, so 0.3 s is drained and then
            // no movefile request may have gone out.
            drainRunLoop(0.3);
            EXPECT_TRUE(signedIn_->requestsOf("mox.vfs.movefile").empty());
            // A typed, non-empty name is refused with an alert; an empty name or a cancelled
            // prompt passes silently.
            if (c.typed && !c.typed->empty()) {
                EXPECT_EQ(presenter_->alerts, std::vector<std::string>{"名称不合法."});
            } else {
                EXPECT_TRUE(presenter_->alerts.empty());
            }
        }
        // After every round, whether asked or not, the service holds the expected name.
        EXPECT_TRUE(lists(listing("/Netdisk"), c.remote));
        EXPECT_EQ(readFile(local("chahe.data")), own);
        EXPECT_FALSE(std::filesystem::exists(local("other.data")));
        // The "../../escaped" round must not land a file in the home or above the document folder.
        EXPECT_FALSE(std::filesystem::exists(home_->path() + "/escaped"));
        EXPECT_FALSE(std::filesystem::exists(IZENTCommon::documentFolder() + "/../escaped"));
    }
    // After notes became history on the service, the local copy still carries the old name and
    // content.
    EXPECT_EQ(readFile(local("notes")), "local copy");
    EXPECT_FALSE(std::filesystem::exists(local("history")));
    EXPECT_TRUE(logged("Unable to move file."));
}

// The service accepts the rename to exists.txt, but the local keep.txt is not moved onto the local
// exists.txt; both keep their content and the move is logged as refused.
TEST_F(FileActionsTest, RenameNeverReplacesALocalFileOfTheNewName) {
    show("/Netdisk", FileActions::kRootMarker);
    writeFile(local("keep.txt"), "renamed file");
    writeFile(local("exists.txt"), "another file");
    presenter_->typed = "exists";
    actions_->popMenu(PopMenuViewController2::kRename, recordIn(shown_, "keep.txt"));

    ASSERT_TRUE(waitFor([&] { return !screen_->valuesOf("fileList:").empty(); }));
    EXPECT_TRUE(lists(screen_->valuesOf("fileList:").back().json(), "exists.txt"));
    EXPECT_EQ(readFile(local("exists.txt")), "another file");
    EXPECT_EQ(readFile(local("keep.txt")), "renamed file");
    EXPECT_TRUE(logged("Unable to move file."));
}

TEST_F(FileActionsTest, ARenameTheServiceRefusesLeavesTheLocalCopy) {
    show("/Netdisk", FileActions::kRootMarker);
    writeFile(local("c.txt"), "local c");
    presenter_->typed = "taken";
    actions_->popMenu(PopMenuViewController2::kRename, recordIn(shown_, "c.txt"));

    // taken.txt already exists on the service, so the movefile request is made and refused.
    ASSERT_TRUE(signedIn_->waitForRequests("mox.vfs.movefile", 1));
    // the service's own text is seen, and the entry keeps its name
    ASSERT_TRUE(waitFor([&] { return !presenter_->messages.empty(); }));
    // 0.1 s lets any fileList answer arrive before checking that none came.
    drainRunLoop(0.1);
    EXPECT_TRUE(screen_->valuesOf("fileList:").empty());
    // taken.txt is another file of the service: the copy of c.txt must not pass for it
    EXPECT_EQ(readFile(local("c.txt")), "local c");
    EXPECT_FALSE(std::filesystem::exists(local("taken.txt")));
}

TEST_F(FileActionsTest, NewFolderGoesToTheFolderShown) {
    struct Case {
        std::string folder;
        std::string name;
    };
    const Case cases[] = {{"/Netdisk", "Plans"}, {"/Netdisk/Inside", "Plans"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // For the subfolder the back number is Inside's record from the root's listing.
        Json back = c.folder == "/Netdisk" ? Json(FileActions::kRootMarker)
                                           : recordIn(listing("/Netdisk"), "Inside");
        show(c.folder, back);
        // Counted before the call so the wait below sees this round's answer and not the last one.
        std::size_t returns = screen_->valuesOf("mkFileReturn:").size();
        redraws_.clear();
        actions_->mkFile(c.name);

        ASSERT_TRUE(waitFor([&] { return screen_->valuesOf("mkFileReturn:").size() > returns; }));
        // The screen target only records the answer; the test passes it back to FileActions as the
        // main screen would, which redraws once with the new folder added.
        actions_->mkFileReturn(screen_->valuesOf("mkFileReturn:").back());
        ASSERT_EQ(redraws_.size(), 1u);
        EXPECT_TRUE(lists(redraws_[0], c.name));
        Json created = recordIn(listing(c.folder), c.name);
        EXPECT_EQ(created.value("type", ""), "Directory");
    }
}

TEST_F(FileActionsTest, NewFolderNameMustBeOneEntry) {
    show("/Netdisk", FileActions::kRootMarker);
    signedIn_->clearRequests();
    // A slash or ".." in a new folder's name is refused with an alert before anything is sent.
    for (const char* name : {"a/b", "..", "../up"}) {
        SCOPED_TRACE(name);
        presenter_->alerts.clear();
        actions_->mkFile(name);
        EXPECT_EQ(presenter_->alerts, std::vector<std::string>{"名称不合法."});
    }
    drainRunLoop(0.2);
    EXPECT_TRUE(signedIn_->requestsOf("mox.vfs.mkfile").empty());
    // The refused "a/b" made no folder "a" at the root.
    EXPECT_FALSE(lists(listing("/Netdisk"), "a"));
}

TEST_F(FileActionsTest, CreatedFolderAnswerJoinsTheFolderShownOnly) {
    Json inside = recordIn(listing("/Netdisk"), "Inside");
    show("/Netdisk/Inside", inside);
    auto made = [](const std::string& parent) {
        auto info = std::make_shared<FileInfo>();
        info->setName("New");
        info->setType("Directory");
        info->setParent(parent);
        return info;
    };
    std::vector<std::string> expected = names(shown_);
    expected.push_back("New");
    // The answer's parent, with its trailing slash, matches the Inside folder shown, so New joins
    // the end of the shown list in one redraw.
    actions_->mkFileReturn(Value(made("/Netdisk/Inside/")));
    ASSERT_EQ(redraws_.size(), 1u);
    EXPECT_EQ(names(redraws_[0]), expected);

    // the user went up before the answer came: the folder shown does not take the entry
    back_ = FileActions::kRootMarker;
    shown_ = listing("/Netdisk");
    // Three answers that must not redraw: one whose parent is not the folder now shown, a plain
    // listing instead of a created entry, and the string "NO" even after back_ points at Inside
    // again.
    actions_->mkFileReturn(Value(made("/Netdisk/Inside/")));
    actions_->mkFileReturn(Value(listing("/Netdisk/Inside")));
    back_ = inside;
    actions_->mkFileReturn(Value(std::string("NO")));
    EXPECT_EQ(redraws_.size(), 1u);
}

TEST_F(FileActionsTest, OpeningPutsTheRecordAtTheHeadOfTheViewerList) {
    show("/Netdisk", FileActions::kRootMarker);
    const Json first = recordIn(shown_, "back.bin");
    const Json second = recordIn(shown_, "keep-me.txt");
    // Local copies exist for both records before they are opened.
    writeFile(local("back.bin"), "x");
    writeFile(local("keep-me.txt"), "x");

    actions_->popMenu(PopMenuViewController2::kOpenInBackground, first);
    actions_->popMenu(PopMenuViewController2::kOpenInBackground, second);
    // Traced: back.bin, then keep-me.txt at the head, then back.bin moved back to the head; each
    // record appears once.
    actions_->popMenu(PopMenuViewController2::kOpenInBackground, first);

    // viewer_ is set by now: the background openings reached it through hooks.viewer.
    const Json& list = *viewer_->dataArray();
    EXPECT_EQ(names(list), (std::vector<std::string>{"back.bin", "keep-me.txt"}));
    EXPECT_EQ(presenter_->loadings.back(), "正在添加到列表...");
    EXPECT_EQ(presenter_->messages.back(), "已添加到后台,您可以通过浏览记录查看");
    EXPECT_TRUE(logged("查看文件:back.bin"));
    // Opening in the background never shows the viewer.
    EXPECT_TRUE(screen_->valuesOf("playShowScrollViewDownload").empty());

    // opening now shows the viewer
    actions_->beforeDownloadFile(second);
    // keep-me.txt moves back to the head and the viewer is shown exactly once.
    EXPECT_EQ(names(*viewer_->dataArray()), (std::vector<std::string>{"keep-me.txt", "back.bin"}));
    EXPECT_EQ(screen_->valuesOf("playShowScrollViewDownload").size(), 1u);
}

}  // namespace

}  // namespace kelvo::test
