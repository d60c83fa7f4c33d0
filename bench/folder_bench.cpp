// Measures drawing a large folder on the main screen, on Qt's offscreen platform, in a home of
// its own under /tmp. Folders of 1,000 and 10,000 made-up entries (folders, office files,
// music, text, pictures with kept thumbnails, names in Chinese, some files on the device)
// are drawn as the grid and as the list into a content area filling a 1024 x 748 window:
//   1. the draw call, and the first frame (the draw and one processed paint);
//   2. the longest gap of the main loop from the draw until the pictures are in (0.5 s);
//   3. a scroll from the top to the bottom, `step` points a frame: each frame is the offset
//      set and the window repainted at once, then the loop served; frames over 16 ms counted;
//   4. resident memory (now and peak) and the widgets in the window, after the first frame
//      and after the scroll.
//   5. the browse history's tiles: 200 entries with large previews (265 x 200 pictures of
//      noise), made as the history section makes them: the time the making holds the main
//      loop, and the longest gap of the loop after it until every preview shows.
// It prints labelled lines and the 10,000 : 1,000 ratios, and asserts nothing.
//
//   folder_bench [--step N] [--paced]
//
// --step sets the points a frame scrolls (default 40); --paced starts a frame every 16 ms, as
// a display would, instead of one after the other.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "bench/LoopGaps.h"
#include "bench/ScreenBench.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "ui/kit/adapters/QtRunLoop.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"
#include "ui/main/FolderGrid.h"
#include "ui/main/HistoryTile.h"
#include "ui/main/TableViewList.h"

namespace {

using kelvo::FolderGrid;
using kelvo::Json;
using kelvo::bench::Clock;
using kelvo::bench::LoopGaps;
using kelvo::bench::msBetween;
using kelvo::bench::resetPeak;
using kelvo::bench::serve;
using kelvo::bench::statusMiB;
namespace fs = std::filesystem;

constexpr double kFrameBudgetMs = 16;
constexpr QSize kWindow{1024, 748};
constexpr int kLandscape = 3;

int step = 40;
bool paced = false;

// Notes the end of the first paint of any widget after arm(): the paint pass and its flush
// are done when the zero timer started from the paint runs.
class PaintWatch : public QObject {
  public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    void arm() {
        armed_ = true;
        painted_ = {};
    }
    bool painted() const { return painted_ != Clock::time_point{}; }
    Clock::time_point when() const { return painted_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed_ && event->type() == QEvent::Paint) {
            armed_ = false;
            QTimer::singleShot(0, [this] { painted_ = Clock::now(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool armed_ = false;
    Clock::time_point painted_{};
};

std::string smallPng() {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(90, 150, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two in ten folders, three pictures (their thumbnails kept on the device, as after a first
// visit), the rest office files, music and text; one file in 13 is on the device and one in
// 17 partly downloaded.
std::vector<Json> makeRecords(int count) {
    const std::string documents = kelvo::IZENTCommon::documentFolder();
    const kelvo::LocalStore store = kelvo::LocalStore::current();
    const std::string png = smallPng();
    const char* kinds[] = {"",
                           "",
                           "照片 %d.jpg",
                           "截图%d.png",
                           "IMG_%d.jpg",
                           "会议纪要 %d.docx",
                           "季度报表%d.xlsx",
                           "录音 %d.mp3",
                           "产品说明书（第%d版）.pdf",
                           "notes-%d.txt"};
    std::vector<Json> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        int kind = i % 10;
        char name[128];
        if (kind < 2) {
            std::snprintf(name, sizeof name, "项目资料 %d", i);
            records.push_back(Json{{"name", name},
                                   {"type", "Directory"},
                                   {"parent", "/Netdisk/工作/"},
                                   {"md5", ""},
                                   {"modifyTime", "2012-03-05 10:20:33"}});
            continue;
        }
        std::snprintf(name, sizeof name, kinds[kind], i);
        records.push_back(Json{{"name", name},
                               {"type", "File"},
                               {"size", 1000LL + 7919LL * i},
                               {"md5", "md5-" + std::to_string(i)},
                               {"parent", "/Netdisk/工作/"},
                               {"modifyTime", "2012-03-05 10:20:33"}});
        if (kind >= 2 && kind <= 4) {
            writeFile(*store.thumbnailFile(name), png);
        } else if (i % 13 == 0) {
            writeFile(documents + "/" + name, "on the device");
        } else if (i % 17 == 0) {
            writeFile(documents + "/" + name + ".download", "part");
        }
    }
    return records;
}

struct Result {
    double drawMs = 0;
    double firstFrameMs = 0;
    double gapAfterDrawMs = 0;
    int frames = 0;
    int slowFrames = 0;
    double meanFrameMs = 0;
    double p99FrameMs = 0;
    double maxFrameMs = 0;
    double gapWhileScrollingMs = 0;
    double rssBeforeMiB = 0;
    double rssMiB = 0;
    double peakMiB = 0;
    double rssAfterScrollMiB = 0;
    double peakAfterScrollMiB = 0;
    std::size_t widgets = 0;
    std::size_t widgetsAfterScroll = 0;
    // where the frames over 16 ms were, the first few
    std::vector<int> slowAt;
};

enum class Kind { Grid, List };

// The main screen's content area in a window, drawn the way the folder browser draws it.
class Screen {
  public:
    explicit Screen(kelvo::ThumbnailFetch& pool) : grid_(pool), pool_(pool) {
        window_.resize(kWindow);
        area_ = new kelvo::ScrollView(&window_);
        area_->setGeometry(QRect(QPoint(0, 0), kWindow));
        window_.show();
    }
    QWidget& window() { return window_; }

    // Returns the view that scrolls through the entries.
    kelvo::ScrollView* draw(Kind kind, const std::vector<Json>& records) {
        if (kind == Kind::Grid) {
            grid_.draw(area_, records, kLandscape, kWindow.width(), "工作", parentInfo_);
            return area_;
        }
        FolderGrid::emptyArea(area_);
        area_->setContentSize(QSize(724, 621));
        auto* list = new kelvo::TableViewList(pool_, area_->contentView());
        list->setParentInfo(&parentInfo_);
        list->changeScr(kLandscape);
        kelvo::View::addSubview(area_->contentView(), list);
        list->reloadAllData(records);
        return list;
    }

  private:
    QWidget window_;
    kelvo::ScrollView* area_;
    FolderGrid grid_;
    kelvo::ThumbnailFetch& pool_;
    FolderGrid::ParentInfo parentInfo_;
};

// Scrolls from the top to the bottom, a frame on each tick of a timer, as a drag or the
// wheel does from inside the event loop; the time of each frame.
std::vector<double> scrollThrough(QWidget& window, kelvo::ScrollView* view,
                                  std::vector<int>& slowAt) {
    std::vector<double> frames;
    const int bottom = view->maximumContentOffset().y();
    int y = 0;
    bool done = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(paced ? static_cast<int>(kFrameBudgetMs) : 0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Clock::time_point start = Clock::now();
        view->setContentOffset(QPoint(0, y));
        window.repaint();
        frames.push_back(msBetween(start, Clock::now()));
        if (frames.back() > kFrameBudgetMs && slowAt.size() < 8) {
            slowAt.push_back(y);
        }
        if (y == bottom) {
            tick.stop();
            done = true;
        }
        y = std::min(bottom, y + step);
    });
    tick.start();
    kelvo::RunLoop::main().runUntil([&] { return done; }, 3600);
    return frames;
}

Result measure(Kind kind, const std::vector<Json>& records, kelvo::ThumbnailFetch& pool) {
    Result result;
    resetPeak();
    result.rssBeforeMiB = statusMiB("VmRSS");
    auto screen = std::make_unique<Screen>(pool);
    serve(0.2);
    PaintWatch watch;
    LoopGaps gaps;
    gaps.start();
    serve(0.05);
    gaps.takeMax();

    watch.arm();
    Clock::time_point start = Clock::now();
    kelvo::ScrollView* view = screen->draw(kind, records);
    result.drawMs = msBetween(start, Clock::now());
    kelvo::RunLoop::main().runUntil([&] { return watch.painted(); }, 10);
    result.firstFrameMs = msBetween(start, watch.when());
    serve(0.5);
    result.gapAfterDrawMs = gaps.takeMax();
    result.rssMiB = statusMiB("VmRSS");
    result.peakMiB = statusMiB("VmHWM");
    result.widgets = screen->window().findChildren<QWidget*>().size();

    std::vector<double> frames = scrollThrough(screen->window(), view, result.slowAt);
    result.gapWhileScrollingMs = gaps.takeMax();
    result.frames = static_cast<int>(frames.size());
    double total = 0;
    for (double ms : frames) {
        total += ms;
        result.slowFrames += ms > kFrameBudgetMs ? 1 : 0;
    }
    std::sort(frames.begin(), frames.end());
    result.meanFrameMs = total / frames.size();
    result.p99FrameMs = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    result.maxFrameMs = frames.back();
    serve(0.3);
    result.rssAfterScrollMiB = statusMiB("VmRSS");
    result.peakAfterScrollMiB = statusMiB("VmHWM");
    result.widgetsAfterScroll = screen->window().findChildren<QWidget*>().size();
    return result;
}

void print(const char* kind, int count, const Result& r) {
    std::printf(
        "%s %5d: draw %7.1f ms, first frame %7.1f ms, loop gap max %6.1f ms "
        "(draw until 0.5 s after)\n",
        kind, count, r.drawMs, r.firstFrameMs, r.gapAfterDrawMs);
    std::printf(
        "%s %5d: scroll %d frames of %d points: over 16 ms %d, mean %.2f ms, p99 %.2f ms, "
        "max %.1f ms, loop gap max %.1f ms\n",
        kind, count, r.frames, step, r.slowFrames, r.meanFrameMs, r.p99FrameMs, r.maxFrameMs,
        r.gapWhileScrollingMs);
    std::printf(
        "%s %5d: widgets %zu after the first frame, %zu after the scroll; RSS %.1f MiB before, "
        "%.1f MiB (peak %.1f) after the first frame, %.1f MiB (peak %.1f) after the scroll\n",
        kind, count, r.widgets, r.widgetsAfterScroll, r.rssBeforeMiB, r.rssMiB, r.peakMiB,
        r.rssAfterScrollMiB, r.peakAfterScrollMiB);
    std::fflush(stdout);
}

void printRatio(const char* kind, const Result& small, const Result& large) {
    std::printf(
        "%s 10000 : 1000: draw %.1fx, first frame %.1fx, mean frame %.2fx, "
        "scroll frames %.1fx, widgets %.2fx\n",
        kind, large.drawMs / small.drawMs, large.firstFrameMs / small.firstFrameMs,
        large.meanFrameMs / small.meanFrameMs, static_cast<double>(large.frames) / small.frames,
        static_cast<double>(large.widgetsAfterScroll) / small.widgetsAfterScroll);
}

// A 265 x 200 picture of noise as PNG: as costly to decode as a photo's preview.
QByteArray noisePreview(int seed) {
    QImage image(kelvo::HistoryTile::kPreviewBox, QImage::Format_RGB32);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xff000000u | (kelvo::bench::nextNoise(state) & 0xffffffu);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void measureHistory(int count) {
    const std::string documents = kelvo::IZENTCommon::documentFolder();
    std::vector<Json> entries;
    for (int i = 0; i < count; ++i) {
        const std::string name = "历史" + std::to_string(i) + ".jpg";
        const QByteArray preview = noisePreview(i);
        writeFile(documents + "/" + kelvo::HistoryTile::kPreviewPrefix + name,
                  std::string(preview.constData(), static_cast<std::size_t>(preview.size())));
        entries.push_back(Json{{"name", name}});
    }
    const kelvo::LocalStore store = kelvo::LocalStore::current();
    QWidget window;
    window.resize(kWindow);
    window.show();
    serve(0.2);
    LoopGaps gaps;
    gaps.start();
    serve(0.05);
    gaps.takeMax();

    Clock::time_point start = Clock::now();
    std::vector<kelvo::Button*> tiles;
    for (int i = 0; i < count; ++i) {
        QPoint origin((i % 3) * kelvo::HistoryTile::kCellSize.width(),
                      (i / 3) * kelvo::HistoryTile::kCellSize.height());
        tiles.push_back(kelvo::HistoryTile::make(&window, origin,
                                                 entries[static_cast<std::size_t>(i)], store, 0.0)
                            .tile);
    }
    const double makeMs = msBetween(start, Clock::now());
    // the gap that ends with the making (the making itself), apart from those that follow
    serve(0.001);
    const double makingGapMs = gaps.takeMax();
    const bool all = kelvo::RunLoop::main().runUntil(
        [&] {
            return std::all_of(tiles.begin(), tiles.end(),
                               [](kelvo::Button* tile) { return !tile->currentImage().isNull(); });
        },
        60);
    const double shownMs = msBetween(start, Clock::now());
    std::printf(
        "history %d tiles: made in %.1f ms (loop gap %.1f ms), every preview shown after %.1f "
        "ms%s, loop gap max %.1f ms after the making\n",
        count, makeMs, makingGapMs, shownMs, all ? "" : " (not all)", gaps.takeMax());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--step" && i + 1 < argc) {
            step = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--paced") {
            paced = true;
        }
    }
    std::string home = kelvo::bench::makeHome("kelvo-folder-bench");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    kelvo::QtRunLoop::install();
    kelvo::IZENTCommon::userPath(std::string("bench"));
    fs::create_directories(kelvo::IZENTCommon::documentFolder());

    std::printf("folder_bench: %u cores, Qt %s, window %dx%d, step %d points%s, home %s\n",
                std::thread::hardware_concurrency(), qVersion(), kWindow.width(), kWindow.height(),
                step, paced ? ", paced at 16 ms" : "", home.c_str());
    const std::vector<Json> all = makeRecords(10000);
    const std::vector<Json> thousand(all.begin(), all.begin() + 1000);
    kelvo::ThumbnailFetch pool;
    for (Kind kind : {Kind::Grid, Kind::List}) {
        const char* label = kind == Kind::Grid ? "grid" : "list";
        Result small = measure(kind, thousand, pool);
        print(label, 1000, small);
        Result large = measure(kind, all, pool);
        print(label, 10000, large);
        printRatio(label, small, large);
    }
    measureHistory(200);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
