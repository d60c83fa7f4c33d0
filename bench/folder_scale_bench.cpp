// Measures the main screen on folders of 10,000 and of 100,000 entries held by a kelvo-server
// on a loopback port (the demo account), on Qt's offscreen platform, in a home of its own
// under /tmp. The folders are made on the service first with mox.vfs.mkfile, sent as the
// client sends its calls (one entry in ten a folder, three in ten pictures, the rest office
// files, music and text, a third of the names Chinese), every file naming the content of a
// small picture imported at the service's start. The whole main screen stands in a
// 1024 x 748 window on its side, on section 101, and for each folder:
//   1. open: from the tap on the folder's tile until the grid has its entries' tiles and the
//      window has painted them; the longest gap of the main loop (a 5 ms timer's lateness)
//      over the second after that first paint, while the thumbnails in view come in; peak
//      resident memory from just before the tap;
//   2. open again: up with the back button, then the same tap: the kept listing is drawn
//      first and the service's answer comes after it; the first paint, and the loop's
//      longest gap from it until a second after the service answered the listing;
//   3. scroll: to the bottom in 120-point steps, each the offset set and the window
//      repainted, then the loop served 5 ms: the longest step and the loop's longest gap;
//   4. sort: each of the eight sort codes chosen in the tool bar's sort menu: from the choice
//      until the window is repainted, and the loop's longest gap over the 0.3 s after; the
//      tiles in view are checked against the code's order;
//   5. turn: to portrait and back, each the window resized to the device's new shape, the
//      screen laid out for it and the window repainted;
//   6. list: the list presentation through the tool bar's switch: the first paint, a scroll
//      to the bottom as in 3, and one sort (code 20);
//   7. resident memory after all of it, and its peak since the open.
// It prints labelled lines and asserts nothing. The waits serve the run loop and look at
// the screen every 5 ms, so a time that ends with a wait is that coarse.
//
//   folder_scale_bench [--skip-100k]
//
// --skip-100k neither makes nor measures the folder of 100,000 entries. When KELVO_BENCH_DIR
// names a folder the service's data is kept there and later runs make only the entries it
// lacks (the folders are some three thousand calls to the service); otherwise the service's
// data is made in the home each run.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QWidget>

#include "app/Heap.h"
#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "app/SessionStore.h"
#include "beans/Config.h"
#include "bench/LoopGaps.h"
#include "bench/ScreenBench.h"
#include "files/SortOrder.h"
#include "service/CallIndex.h"
#include "service/ServiceRequest.h"
#include "service/Signer.h"
#include "support/SignedInServer.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/adapters/QtRunLoop.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/Popover.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"
#include "ui/main/PopMenuViewController.h"
#include "ui/main/TableViewList.h"

namespace {

using kelvo::Button;
using kelvo::Config;
using kelvo::FolderGrid;
using kelvo::Json;
using kelvo::MyKelvoLayout;
using kelvo::MyKelvoViewController;
using kelvo::Popover;
using kelvo::ScrollView;
using kelvo::SortOrder;
using kelvo::bench::Clock;
using kelvo::bench::LoopGaps;
using kelvo::bench::msBetween;
using kelvo::bench::resetPeak;
using kelvo::bench::serve;
using kelvo::bench::statusMiB;
using kelvo::test::SignedInServer;
namespace fs = std::filesystem;

constexpr double kWaitSeconds = 300;
constexpr int kScrollStep = 120;
// The most entries mox.vfs.mkfile takes at once, and the bytes they may take in the call's
// address: the service answers a request line longer than 8 KiB with 414, and the session's
// parameters and the signature take the rest.
constexpr std::size_t kEntriesPerCall = 1000;
constexpr std::size_t kEntriesBytesPerCall = 7 * 1024;
constexpr int kSortCodes[] = {11, 10, 21, 20, 31, 30, 41, 40};
constexpr int kListSortCode = 20;
// The tiles in view compared before and after a sort.
constexpr std::size_t kComparedTiles = 24;

bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds) {
    return kelvo::RunLoop::main().runUntil(done, seconds);
}

const char* yesNo(bool yes) {
    return yes ? "yes" : "NO";
}

// The content the files of the folders name: a picture the account holds.
struct Seed {
    std::string md5;
    long long size = 0;
};

// A 48 x 48 PNG written to `path`.
Seed writeSeed(const std::string& path) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(90, 150, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::ofstream(path, std::ios::binary) << data;
    return Seed{kelvo::IZENTCommon::dataMD5(data), static_cast<long long>(data.size())};
}

struct Folder {
    std::string path;  // on the service
    std::string name;  // in its parent, as the tile shows it
    int count = 0;
};

// The entry of index i of a folder: one in ten a folder, three in ten pictures, the rest
// office files, music and text; every third name Chinese. Each name carries its index.
Json entryOf(const Folder& folder, int i, const Seed& seed) {
    static const char* const kChinese[] = {
        "项目资料 %06d",     "照片 %06d.jpg",       "截图 %06d.png", "相册 %06d.jpg",
        "会议纪要 %06d.doc", "产品说明书 %06d.pdf", "录音 %06d.mp3", "笔记 %06d.txt",
        "季度报告 %06d.pdf", "合同 %06d.doc"};
    static const char* const kLatin[] = {
        "Project %06d",     "IMG_%06d.jpg",     "Screenshot %06d.png", "photo-%06d.jpg",
        "minutes-%06d.doc", "manual-%06d.pdf",  "recording-%06d.mp3",  "notes-%06d.txt",
        "report-%06d.pdf",  "contract-%06d.doc"};
    const int kind = i % 10;
    char name[128];
    std::snprintf(name, sizeof name, i % 3 == 0 ? kChinese[kind] : kLatin[kind], i);
    const std::string path = folder.path + "/" + name;
    if (kind == 0) {
        return Json{{"type", "Directory"}, {"name", path}};
    }
    return Json{{"type", "File"}, {"name", path}, {"md5", seed.md5}, {"size", seed.size}};
}

// Sends a call the way the file manager sends its calls (signed with the session's secret,
// through ServiceRequest) and serves the run loop until it is answered: the answer, or none
// when the call failed.
std::optional<Json> ask(const kelvo::ServiceCall& call) {
    // shared with the handlers, which may outlive a wait that timed out
    auto answer = std::make_shared<std::optional<Json>>();
    auto done = std::make_shared<bool>(false);
    kelvo::ServiceRequest::send(
        kelvo::ServiceRequest::settings(call.url()),
        [answer, done](const kelvo::HttpRequest&, Json json) {
            *answer = std::move(json);
            *done = true;
        },
        [done](const kelvo::HttpRequest&, const kelvo::HttpFailure& failure) {
            std::fprintf(stderr, "folder_scale_bench: a call failed: %s\n",
                         failure.description.c_str());
            *done = true;
        });
    waitFor([done] { return *done; });
    return *answer;
}

std::string secret() {
    return kelvo::IZENTCommon::session().value("secret");
}

std::string sid() {
    return kelvo::IZENTCommon::session().value("session");
}

// One mox.vfs.mkfile call: the number of entries made, -1 when the call failed.
int makeEntries(const Json& files) {
    std::optional<Json> answer =
        ask(kelvo::CallIndex::mkfile(secret(), sid(), kelvo::Signer::timestamp(), files.dump()));
    if (!answer || !answer->contains("successList") || !(*answer)["successList"].is_array()) {
        std::fprintf(stderr, "folder_scale_bench: mkfile answered %s\n",
                     answer ? answer->dump().c_str() : "nothing");
        return -1;
    }
    if (answer->contains("failList") && (*answer)["failList"].is_array() &&
        !(*answer)["failList"].empty()) {
        std::fprintf(stderr, "folder_scale_bench: refused: %s\n",
                     (*answer)["failList"][0].dump().c_str());
    }
    return static_cast<int>((*answer)["successList"].size());
}

// The names the service lists in a folder; none when it has no such folder, nothing when the
// listing failed.
std::optional<std::set<std::string>> namesIn(const std::string& path) {
    std::optional<Json> answer = ask(
        kelvo::CallIndex::lsdir(secret(), sid(), kelvo::Signer::timestamp(), R"(["name"])", path));
    if (!answer) {
        return std::nullopt;
    }
    std::set<std::string> names;
    if (answer->contains("childList") && (*answer)["childList"].is_array()) {
        for (const Json& entry : (*answer)["childList"]) {
            names.insert(FolderGrid::text(entry, "name"));
        }
    } else if (!answer->contains("error")) {
        return std::nullopt;
    }
    return names;
}

// The bytes a text takes in an address once percent-escaped.
std::size_t escapedSize(const std::string& text) {
    std::size_t size = 0;
    for (unsigned char c : text) {
        const bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
        size += plain ? 1 : 3;
    }
    return size;
}

// Makes the folder and those of its entries the service does not hold yet: as many entries a
// call as keep the address (which carries them) within the service's limit, and never more
// than it takes at once. False when the folder does not hold all of them after it.
bool fill(const Folder& folder, const Seed& seed) {
    const Clock::time_point start = Clock::now();
    const std::optional<std::set<std::string>> there = namesIn(folder.path);
    if (!there) {
        return false;
    }
    int calls = 0;
    if (there->empty()) {
        ++calls;
        if (makeEntries(Json::array({Json{{"type", "Directory"}, {"name", folder.path}}})) != 1) {
            return false;
        }
    }
    int made = 0;
    int held = 0;
    for (int next = 0; next < folder.count;) {
        Json files = Json::array();
        std::size_t bytes = 0;
        for (; next < folder.count && files.size() < kEntriesPerCall; ++next) {
            Json entry = entryOf(folder, next, seed);
            const std::string& path = entry["name"].get_ref<const std::string&>();
            if (there->count(path.substr(folder.path.size() + 1)) != 0) {
                ++held;
                continue;
            }
            const std::size_t size = escapedSize(entry.dump()) + 3;
            if (!files.empty() && bytes + size > kEntriesBytesPerCall) {
                break;
            }
            bytes += size;
            files.push_back(std::move(entry));
        }
        if (files.empty()) {
            continue;
        }
        const int answered = makeEntries(files);
        ++calls;
        if (answered < 0) {
            break;
        }
        made += answered;
    }
    std::printf(
        "fill %s: %d of %d entries held already, %d made in %d mox.vfs.mkfile calls, %.1f s "
        "(the service's work, not a figure of the client)\n",
        folder.path.c_str(), held, folder.count, made, calls,
        msBetween(start, Clock::now()) / 1000);
    std::fflush(stdout);
    return held + made == folder.count;
}

// Notes when the service has answered a listing of `path`: a thread of its own reads the
// service's request log, so the main loop is not held by it.
class ListingWatch {
  public:
    ListingWatch(const SignedInServer& server, const std::string& path)
        : thread_([this, &server, path] {
              while (!stop_) {
                  for (const Json& request : server.requestsOf("mox.vfs.lsdir")) {
                      const Json params = request.value("params", Json());
                      if (params.is_object() && FolderGrid::text(params, "path") == path) {
                          answered_ = Clock::now().time_since_epoch().count();
                          return;
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ListingWatch() {
        stop_ = true;
        thread_.join();
    }
    bool answered() const { return answered_ != 0; }
    Clock::time_point when() const { return Clock::time_point(Clock::duration(answered_)); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<Clock::rep> answered_{0};
    std::thread thread_;
};

// The main screen in a window on its side.
class Screen {
  public:
    Screen() : controller_(std::make_shared<MyKelvoViewController>()) {
        window_.resize(MyKelvoLayout::viewFrame(true).size());
        controller_->setCurrent(3);
        controller_->view()->setParent(&window_);
        window_.show();
        serve(0.3);
    }
    ~Screen() { controller_.reset(); }
    QWidget* root() { return controller_->view(); }
    MyKelvoViewController& controller() { return *controller_; }
    const std::shared_ptr<MyKelvoViewController>& target() { return controller_; }
    QWidget& window() { return window_; }
    ScrollView* content() { return MyKelvoLayout::content(root()); }

    // A tap on a bar button once the bar's one-second guard is past (the wait comes before
    // the tap).
    void press(int tag) {
        const double since = msBetween(lastPress_, Clock::now()) / 1000;
        const double guard = MyKelvoViewController::kTapIntervalSeconds + 0.05;
        if (since < guard) {
            serve(guard - since);
        }
        lastPress_ = Clock::now();
        controller_->btnClick(MyKelvoLayout::button(root(), tag));
    }

    // The visible tiles' buttons, top to bottom and left to right.
    std::vector<Button*> tiles() {
        QWidget* inside = content()->contentView();
        std::vector<std::pair<QPoint, Button*>> found;
        for (Button* button : inside->findChildren<Button*>()) {
            if (button->isVisible() && FolderGrid::recordOf(button).is_object()) {
                found.emplace_back(button->mapTo(inside, QPoint(0, 0)), button);
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y()
                                              : a.first.x() < b.first.x();
        });
        std::vector<Button*> buttons;
        for (const auto& [where, button] : found) {
            buttons.push_back(button);
        }
        return buttons;
    }
    // Those of them in the content area's sight.
    std::vector<Button*> tilesInView() {
        ScrollView* area = content();
        const QRect sight(area->contentOffset(), area->size());
        std::vector<Button*> inView;
        for (Button* button : tiles()) {
            if (sight.intersects(
                    QRect(button->mapTo(area->contentView(), QPoint(0, 0)), button->size()))) {
                inView.push_back(button);
            }
        }
        return inView;
    }
    Button* tileOf(const std::string& name) {
        for (Button* button : tiles()) {
            if (FolderGrid::text(FolderGrid::recordOf(button), "name") == name) {
                return button;
            }
        }
        return nullptr;
    }
    // The grid shows entries of the folder at `path`.
    bool showsFolder(const std::string& path) {
        const std::vector<Button*> shown = tiles();
        if (shown.empty()) {
            return false;
        }
        std::string parent = FolderGrid::text(FolderGrid::recordOf(shown.front()), "parent");
        while (parent.size() > 1 && parent.back() == '/') {
            parent.pop_back();
        }
        return parent == path;
    }
    kelvo::TableViewList* list() { return controller_->folderBrowser()->viewList(); }

  private:
    QWidget window_;
    std::shared_ptr<MyKelvoViewController> controller_;
    Clock::time_point lastPress_{};
};

// Where a record stands in a sort code's order: folders before files for the type and size
// keys, then the key.
struct Rank {
    int group = 0;
    double key = 0;
};

Rank rankOf(const Json& record, int code) {
    const int folderFirst = SortOrder::isFolder(record) ? 0 : 1;
    switch (code / 10) {
        case 1:
            return {0, static_cast<double>(SortOrder::nameLetter(record))};
        case 2:
            return {0, SortOrder::timeValue(record)};
        case 3:
            return {folderFirst, static_cast<double>(SortOrder::typeLetter(record))};
        case 4:
            return {folderFirst, static_cast<double>(SortOrder::sizeValue(record))};
        default:
            return {};
    }
}

// Whether `a` may stand before `b` in the code's order.
bool mayPrecede(const Json& a, const Json& b, int code) {
    const Rank first = rankOf(a, code);
    const Rank second = rankOf(b, code);
    if (first.group != second.group) {
        return first.group < second.group;
    }
    return code % 10 == 1 ? first.key >= second.key : first.key <= second.key;
}

// The record the code's order puts first: equal keys keep the service's order ascending and
// come in reverse service order descending.
template <typename Records>
std::string expectedFirst(const Records& records, int code) {
    const Json* best = nullptr;
    Rank bestRank;
    const bool descending = code % 10 == 1;
    for (const Json& record : records) {
        const Rank rank = rankOf(record, code);
        const bool better = best == nullptr || rank.group < bestRank.group ||
                            (rank.group == bestRank.group &&
                             (descending ? rank.key >= bestRank.key : rank.key < bestRank.key));
        if (better) {
            best = &record;
            bestRank = rank;
        }
    }
    return best ? FolderGrid::text(*best, "name") : std::string();
}

std::vector<std::string> namesOf(const std::vector<Button*>& buttons, std::size_t most) {
    std::vector<std::string> names;
    for (Button* button : buttons) {
        if (names.size() == most) {
            break;
        }
        names.push_back(FolderGrid::text(FolderGrid::recordOf(button), "name"));
    }
    return names;
}

bool isPicture(const std::string& name) {
    auto endsWith = [&name](const char* tail) {
        const std::string end(tail);
        return name.size() >= end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".jpg") || endsWith(".png");
}

// How many of the pictures in view show their thumbnail (a tile's button names the picture
// it shows, "" for a thumbnail).
std::string thumbnailsInView(Screen& screen) {
    int pictures = 0;
    int thumbnails = 0;
    for (Button* button : screen.tilesInView()) {
        if (isPicture(FolderGrid::text(FolderGrid::recordOf(button), "name"))) {
            ++pictures;
            thumbnails += button->property(FolderGrid::kPictureProperty).toString().isEmpty();
        }
    }
    return "thumbnails in view " + std::to_string(thumbnails) + " of " + std::to_string(pictures) +
           " pictures";
}

struct Scroll {
    int steps = 0;
    double longestStepMs = 0;
    double gapMs = 0;
};

// From the top to the bottom of the view in kScrollStep-point steps: each step the offset set
// and the window repainted, then the loop served 5 ms.
Scroll scrollToBottom(QWidget& window, ScrollView* view, LoopGaps& gaps) {
    view->setContentOffset(QPoint(0, 0));
    window.repaint();
    serve(0.05);
    Scroll result;
    gaps.start();
    const int bottom = view->maximumContentOffset().y();
    for (int y = kScrollStep;; y += kScrollStep) {
        const int at = std::min(y, bottom);
        const Clock::time_point start = Clock::now();
        view->setContentOffset(QPoint(0, at));
        window.repaint();
        result.longestStepMs = std::max(result.longestStepMs, msBetween(start, Clock::now()));
        ++result.steps;
        serve(0.005);
        if (at == bottom) {
            break;
        }
    }
    result.gapMs = gaps.takeMax();
    return result;
}

// The floor of every frame measured here: the window repainted with nothing changed, its
// whole area painted again by Qt's raster engine. Median and longest of `times`.
std::pair<double, double> repaintAlone(QWidget& window, int times) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const Clock::time_point start = Clock::now();
        window.repaint();
        ms.push_back(msBetween(start, Clock::now()));
        serve(0.005);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

struct Sorted {
    double ms = 0;
    double gapMs = 0;
    int choices = 0;
    bool direct = false;  // the menu did not give the code: set as the menu sets it
};

// Chooses `code` in the sort menu as a user does: the tool bar's sort button opens the menu,
// and the code's row is chosen; a row chosen again flips its direction, so a row that gave
// the other direction is chosen once more. The time runs from the choice that gave the code
// until the screen drew the new order (the menu goes when it does) and the window was
// repainted.
Sorted chooseSort(Screen& screen, int code, LoopGaps& gaps) {
    Sorted result;
    kelvo::FolderBrowser* browser = screen.controller().folderBrowser();
    for (int attempt = 0; attempt < 3; ++attempt) {
        screen.press(MyKelvoLayout::kSort);
        const bool shown = waitFor(
            [&] { return browser->sortPopover() && browser->sortPopover()->isPopoverVisible(); },
            10);
        if (!shown || browser->sortMenu() == nullptr) {
            break;
        }
        serve(Popover::kFadeSeconds + 0.05);
        kelvo::Popover* popover = browser->sortPopover();
        const Clock::time_point start = Clock::now();
        browser->sortMenu()->selectRow(code / 10 - 1);
        ++result.choices;
        waitFor([&] { return !popover->isPopoverVisible(); }, 60);
        screen.window().repaint();
        result.ms = msBetween(start, Clock::now());
        gaps.start();
        serve(0.3);
        result.gapMs = gaps.takeMax();
        if (Config::config()->showFileSort == code) {
            return result;
        }
    }
    // as the menu does: the code stored, and "reSort:" to the screen
    result.direct = true;
    auto config = Config::config();
    config->showFileSort = code;
    config->update();
    serve(0.3);
    const Clock::time_point start = Clock::now();
    kelvo::IZENTCommon::doDelegate(screen.target(), "reSort:", kelvo::Value());
    // the screen draws the folder anew: new tiles, or a new list
    const std::vector<Button*> shown = screen.tiles();
    const QWidget* tileBefore = shown.empty() ? nullptr : shown.front();
    const QWidget* listBefore = screen.list();
    waitFor(
        [&] {
            const std::vector<Button*> now = screen.tiles();
            return screen.list() != listBefore || (!now.empty() && now.front() != tileBefore);
        },
        60);
    screen.window().repaint();
    result.ms = msBetween(start, Clock::now());
    gaps.start();
    serve(0.3);
    result.gapMs = gaps.takeMax();
    return result;
}

std::string sortNote(const Sorted& sorted) {
    std::string note =
        std::to_string(sorted.choices) + (sorted.choices == 1 ? " choice" : " choices");
    return sorted.direct ? note + ", then set directly" : note;
}

// The tiles in view follow the code's order, the first tile is the one the order puts first
// (when the view is at the top), and the tiles differ from before.
std::string checkGrid(Screen& screen, int code, const std::vector<std::string>& before) {
    const std::vector<Button*> inView = screen.tilesInView();
    bool ordered = !inView.empty();
    for (std::size_t i = 1; i < inView.size(); ++i) {
        ordered = ordered && mayPrecede(FolderGrid::recordOf(inView[i - 1]),
                                        FolderGrid::recordOf(inView[i]), code);
    }
    const bool atTop = screen.content()->contentOffset().y() == 0;
    const std::string first =
        inView.empty() ? "" : FolderGrid::text(FolderGrid::recordOf(inView.front()), "name");
    const bool expected = atTop && first == expectedFirst(screen.controller().myKelvo(), code);
    const bool reordered = namesOf(inView, kComparedTiles) != before;
    return std::string("tiles in view in order: ") + yesNo(ordered) +
           ", first tile as the order puts it: " + yesNo(expected) + " (" + first +
           "), reordered: " + yesNo(reordered);
}

// The order of the rows, as one number: the names in that order hashed together.
template <typename Rows>
std::size_t orderOf(const Rows& rows) {
    std::size_t hash = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        hash = hash * 1099511628211u ^ std::hash<std::string>()(FolderGrid::text(rows[i], "name"));
    }
    return hash;
}

// Every row follows the code's order, the first row is the one the order puts first, and
// the rows stand in another order than before.
template <typename Rows, typename Records>
std::string checkList(const Rows& rows, const Records& all, int code, std::size_t before) {
    bool ordered = rows.size() > 0;
    for (std::size_t i = 1; i < rows.size() && ordered; ++i) {
        ordered = mayPrecede(rows[i - 1], rows[i], code);
    }
    const std::string first = rows.size() > 0 ? FolderGrid::text(rows[0], "name") : "";
    const bool expected = first == expectedFirst(all, code);
    const bool reordered = orderOf(rows) != before;
    return std::string("rows in order: ") + yesNo(ordered) +
           ", first row as the order puts it: " + yesNo(expected) + " (" + first +
           "), reordered: " + yesNo(reordered);
}

// Everything measured on one folder, which the root shows when it starts; it leaves the root
// shown in the grid presentation with the first sort code again.
void measureFolder(Screen& screen, SignedInServer& server, const Folder& folder, LoopGaps& gaps,
                   int firstSort) {
    const int n = folder.count;
    Button* tile = screen.tileOf(folder.name);
    if (tile == nullptr) {
        std::printf("folder %6d: no tile for %s at the root\n", n, folder.name.c_str());
        return;
    }

    // 1. open
    serve(0.3);
    resetPeak();
    const double rssBefore = statusMiB("VmRSS");
    gaps.start();
    Clock::time_point tap = Clock::now();
    tile->click();
    bool drawn = waitFor([&] { return screen.showsFolder(folder.path); });
    screen.window().repaint();
    const double openMs = msBetween(tap, Clock::now());
    const double gapOpening = gaps.takeMax();
    gaps.start();
    serve(1.0);
    const double gapAfterOpen = gaps.takeMax();
    const double peakOpen = statusMiB("VmHWM");
    const std::size_t records = screen.controller().myKelvo().size();
    std::printf(
        "folder %6d: open %8.1f ms (tap until the first paint%s; %zu records, %zu tiles in "
        "view), loop gap max %7.1f ms during it, %6.1f ms over the 1 s after the first paint "
        "(%s), peak RSS %.1f MiB (RSS %.1f MiB before the tap)\n",
        n, openMs, drawn ? "" : ", TIMED OUT", records, screen.tilesInView().size(), gapOpening,
        gapAfterOpen, thumbnailsInView(screen).c_str(), peakOpen, rssBefore);
    std::fflush(stdout);
    if (!drawn) {
        return;
    }

    // 2. open again: up to the root (its kept listing is drawn), then the same tap
    screen.controller().backButton()->click();
    waitFor([&] { return screen.tileOf(folder.name) != nullptr; });
    serve(1.0);  // the root's own answer comes meanwhile
    server.clearRequests();
    tile = screen.tileOf(folder.name);
    double againMs = -1;
    double gapAgain = -1;
    double answeredAfterMs = -1;
    bool answered = false;
    if (tile != nullptr) {
        ListingWatch watch(server, folder.path);
        gaps.start();
        tap = Clock::now();
        tile->click();
        drawn = waitFor([&] { return screen.showsFolder(folder.path); });
        screen.window().repaint();
        const Clock::time_point painted = Clock::now();
        againMs = msBetween(tap, painted);
        gaps.start();
        answered = waitFor([&] { return watch.answered(); });
        answeredAfterMs = answered ? msBetween(painted, watch.when()) : -1;
        serve(1.0);
        gapAgain = gaps.takeMax();
    }
    std::printf(
        "folder %6d: open again %8.1f ms (tap until the kept listing's first paint%s), loop "
        "gap max %7.1f ms from the first paint until 1 s after the service answered the "
        "listing (%s %.1f ms after the first paint)\n",
        n, againMs, drawn ? "" : ", TIMED OUT", gapAgain, answered ? "answered" : "NOT answered",
        answeredAfterMs);
    std::fflush(stdout);

    // 3. scroll the grid
    Scroll scroll = scrollToBottom(screen.window(), screen.content(), gaps);
    const std::vector<Button*> atBottom = screen.tilesInView();
    const std::string last = FolderGrid::text(screen.controller().myKelvo().back(), "name");
    bool lastShown = false;
    for (Button* button : atBottom) {
        lastShown = lastShown || FolderGrid::text(FolderGrid::recordOf(button), "name") == last;
    }
    std::printf(
        "folder %6d: grid scroll to the bottom in %d-point steps: %d steps, longest step "
        "(offset set and repaint) %.1f ms, loop gap max %.1f ms; last entry in view at the "
        "bottom: %s\n",
        n, kScrollStep, scroll.steps, scroll.longestStepMs, scroll.gapMs, yesNo(lastShown));
    std::fflush(stdout);
    screen.content()->setContentOffset(QPoint(0, 0));
    screen.window().repaint();
    serve(0.3);

    const auto [paintMedian, paintMax] = repaintAlone(screen.window(), 50);
    std::printf(
        "folder %6d: the window repainted unchanged (the floor of a frame): median %.1f ms, "
        "longest %.1f ms of 50\n",
        n, paintMedian, paintMax);
    std::fflush(stdout);

    // 4. sort
    for (int code : kSortCodes) {
        const std::vector<std::string> before = namesOf(screen.tilesInView(), kComparedTiles);
        const Sorted sorted = chooseSort(screen, code, gaps);
        std::printf(
            "folder %6d: sort %d %8.1f ms (choice until repainted, %s), loop gap max %7.1f "
            "ms over the 0.3 s after (%s then); %s\n",
            n, code, sorted.ms, sortNote(sorted).c_str(), sorted.gapMs,
            thumbnailsInView(screen).c_str(), checkGrid(screen, code, before).c_str());
        std::fflush(stdout);
    }

    // 5. turn
    for (int orientation : {1, 3}) {
        const bool landscape = orientation == 3;
        serve(0.3);
        const Clock::time_point start = Clock::now();
        screen.window().resize(MyKelvoLayout::viewFrame(landscape).size());
        screen.controller().changeScr(orientation);
        screen.window().repaint();
        const double turnMs = msBetween(start, Clock::now());
        gaps.start();
        serve(0.3);
        const double gap = gaps.takeMax();
        std::printf(
            "folder %6d: turn to %s %8.1f ms (window resized, changeScr(%d), repaint), loop "
            "gap max %7.1f ms over the 0.3 s after; screen %d wide, %zu tiles in view\n",
            n, landscape ? "landscape" : "portrait ", turnMs, orientation, gap,
            screen.controller().currentWidth(), screen.tilesInView().size());
        std::fflush(stdout);
    }

    // 6. list
    serve(0.3);
    screen.press(MyKelvoLayout::kListSwitch);
    const Clock::time_point switched = Clock::now();
    const bool listed = waitFor([&] {
        kelvo::TableViewList* list = screen.list();
        return list && list->data().size() == screen.controller().myKelvo().size() &&
               !list->visibleCells().empty();
    });
    screen.window().repaint();
    const double listMs = msBetween(switched, Clock::now());
    std::printf(
        "folder %6d: list first paint %8.1f ms after the switch's tap%s (%zu rows, %zu cells "
        "in view)\n",
        n, listMs, listed ? "" : ", TIMED OUT", listed ? screen.list()->data().size() : 0,
        listed ? screen.list()->visibleCells().size() : 0);
    std::fflush(stdout);
    if (listed) {
        kelvo::TableViewList* list = screen.list();
        scroll = scrollToBottom(screen.window(), list, gaps);
        const bool lastRow = list->cellForRow(list->numberOfRows() - 1) != nullptr;
        std::printf(
            "folder %6d: list scroll to the bottom in %d-point steps: %d steps, longest step "
            "(offset set and repaint) %.1f ms, loop gap max %.1f ms; last row in view at the "
            "bottom: %s\n",
            n, kScrollStep, scroll.steps, scroll.longestStepMs, scroll.gapMs, yesNo(lastRow));
        list->setContentOffset(QPoint(0, 0));
        screen.window().repaint();
        serve(0.3);
        const std::size_t before = orderOf(list->data());
        const Sorted sorted = chooseSort(screen, kListSortCode, gaps);
        const std::string check =
            screen.list() ? checkList(screen.list()->data(), screen.controller().myKelvo(),
                                      kListSortCode, before)
                          : std::string("no list");
        std::printf(
            "folder %6d: list sort %d %8.1f ms (choice until repainted, %s), loop gap max "
            "%7.1f ms over the 0.3 s after; %s\n",
            n, kListSortCode, sorted.ms, sortNote(sorted).c_str(), sorted.gapMs, check.c_str());
        std::fflush(stdout);
    }

    // 7. memory
    std::printf("folder %6d: RSS %.1f MiB now, peak %.1f MiB since the open\n", n,
                statusMiB("VmRSS"), statusMiB("VmHWM"));
    std::fflush(stdout);

    // back to the grid, the first sort code and the root
    screen.press(MyKelvoLayout::kListSwitch);
    waitFor([&] { return Config::config()->showFileList == 0 && !screen.tiles().empty(); });
    auto config = Config::config();
    config->showFileSort = firstSort;
    config->update();
    screen.controller().backButton()->click();
    waitFor([&] {
        return screen.controller().folderBrowser()->backNumber() ==
                   kelvo::FolderBrowser::kRootMarker &&
               screen.tileOf(folder.name) != nullptr;
    });
    serve(1.0);
}

int run(const std::string& home, const std::string& service, bool large) {
    const std::string png = home + "/seed.png";
    const Seed seed = writeSeed(png);
    fs::create_directories(service);
    SignedInServer server(service, {"--demo", "--import", "demo:/Netdisk/seed.png=" + png}, "demo",
                          "demo123");
    if (!server.signedIn()) {
        std::fprintf(stderr, "folder_scale_bench: no signed-in kelvo-server\n");
        return 1;
    }
    std::vector<Folder> folders = {{"/Netdisk/大文件夹10k", "大文件夹10k", 10000}};
    if (large) {
        folders.push_back({"/Netdisk/大文件夹100k", "大文件夹100k", 100000});
    }
    for (const Folder& folder : folders) {
        if (!fill(folder, seed)) {
            std::fprintf(stderr, "folder_scale_bench: %s was not made\n", folder.path.c_str());
            return 1;
        }
    }
    server.clearRequests();

    const int firstSort = Config::config()->showFileSort;
    {
        auto config = Config::config();
        config->showFileList = 0;
        config->update();
    }
    Screen screen;
    // the screen starts on section 101 and lists its root as it loads; from any other
    // section its bar button takes it there
    if (screen.controller().currentBtn() != MyKelvoLayout::kFirstSection) {
        screen.press(MyKelvoLayout::kFirstSection);
    }
    const bool root = waitFor([&] { return screen.tileOf(folders.front().name) != nullptr; });
    screen.window().repaint();
    std::printf("root of section %d: %s (%zu tiles in view)\n", screen.controller().currentBtn(),
                root ? "drawn with the folders' tiles" : "the folders' tiles NOT drawn",
                screen.tilesInView().size());
    std::fflush(stdout);
    serve(1.0);
    LoopGaps gaps;
    for (const Folder& folder : folders) {
        measureFolder(screen, server, folder, gaps, firstSort);
    }
    auto config = Config::config();
    config->showFileList = 0;
    config->showFileSort = firstSort;
    config->update();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool large = true;
    for (int i = 1; i < argc; ++i) {
        large = large && std::string(argv[i]) != "--skip-100k";
    }
    const char* kept = std::getenv("KELVO_BENCH_DIR");
    const std::string home = kelvo::bench::makeHome("kelvo-folder-scale-bench");
    const std::string service =
        kept && *kept ? std::string(kept) + "/folder-scale-service" : home + "/server";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();
    std::printf(
        "folder_scale_bench: %u cores, Qt %s, %s, window 1024x748, home %s, service data %s\n",
        std::thread::hardware_concurrency(), qVersion(), kelvo::Heap::allocator().c_str(),
        home.c_str(), service.c_str());
    std::fflush(stdout);
    const int status = run(home, service, large);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
