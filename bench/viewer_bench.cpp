// Measures the file viewer on Qt's offscreen platform, in a home of its own under /tmp:
//   1. opening a 24-megapixel photo, the first time (decoding, the kept copy and the preview
//      written) and again from the kept copy: time to the picture shown and painted, peak and
//      current resident memory, and the longest gaps of the main loop meanwhile;
//   2. paging through large photos one page after the other, twice (decoding, then the kept
//      copies): resident memory every ten pages, the number of loaded pages, time per page;
//   3. opening a long PDF (300 pages of text and drawings): the time to shown and the longest
//      gaps of the main loop until its preview is written;
//   4. opening office documents (LibreOffice conversion, then the kept PDF).
// It prints labelled lines and asserts nothing.
//
//   viewer_bench [--pages N]       (default 60)
//
// When KELVO_BENCH_DIR names a folder the generated photos are kept there and reused by later
// runs (they are only copied into the document folder); otherwise they are made each run.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "app/IZENTCommon.h"
#include "app/RunLoop.h"
#include "app/Target.h"
#include "bench/ScreenBench.h"
#include "server/DemoDocuments.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/adapters/QtRunLoop.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/viewer/DocumentPage.h"
#include "ui/viewer/FileViewController.h"
#include "ui/viewer/ImagePage.h"

namespace {

using kelvo::FileViewController;
using kelvo::Json;
using kelvo::bench::Clock;
using kelvo::bench::msBetween;
using kelvo::bench::resetPeak;
using kelvo::bench::serve;
using kelvo::bench::statusMiB;
namespace fs = std::filesystem;

constexpr double kWaitSeconds = 120;
constexpr double kOfficeWaitSeconds = 300;
constexpr int kTickMilliseconds = 5;
// gaps longer than this while paging are printed with their page
constexpr double kStallMilliseconds = 50;

std::string memoryLine() {
    char text[128];
    std::snprintf(text, sizeof text, "peak RSS %.1f MiB, RSS now %.1f MiB", statusMiB("VmHWM"),
                  statusMiB("VmRSS"));
    return text;
}

// The gaps between the ticks of a 5 ms timer: how long the main loop served no event.
class LoopGaps {
  public:
    struct Summary {
        double max = 0;
        double p99 = 0;
        std::size_t ticks = 0;
    };

    LoopGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            Clock::time_point now = Clock::now();
            gaps_.push_back(msBetween(last_, now));
            last_ = now;
        });
    }
    void start() {
        gaps_.clear();
        taken_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    // The longest gap since the last call.
    double takeMax() {
        double longest = 0;
        for (std::size_t i = taken_; i < gaps_.size(); ++i) {
            longest = std::max(longest, gaps_[i]);
        }
        taken_ = gaps_.size();
        return longest;
    }
    Summary summary() const {
        Summary summary;
        if (gaps_.empty()) {
            return summary;
        }
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        summary.max = sorted.back();
        summary.p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        summary.ticks = sorted.size();
        return summary;
    }
    std::string line() const {
        Summary s = summary();
        char text[128];
        std::snprintf(text, sizeof text, "main-loop gap max %.1f ms, p99 %.1f ms (%zu ticks)",
                      s.max, s.p99, s.ticks);
        return text;
    }

  private:
    QTimer timer_;
    Clock::time_point last_;
    std::vector<double> gaps_;
    std::size_t taken_ = 0;
};

bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds) {
    return kelvo::RunLoop::main().runUntil(done, seconds);
}

// The main screen as far as the viewer needs one: it shows and hides the viewer.
class Parent : public kelvo::Target {
  public:
    Parent() {
        handle("playShowScrollViewDownload", [](const kelvo::Value&) {});
        handle("playHiddenScrollViewDownload", [](const kelvo::Value&) {});
    }
};

// A viewer on its side in a 1024 x 768 screen.
class Screen {
  public:
    Screen() : parent_(std::make_shared<Parent>()) {
        window_.resize(1024, 768);
        viewer_ = FileViewController::initWithParent(parent_);
        viewer_->view()->setParent(&window_);
        viewer_->changeScr(3);
        window_.show();
    }
    ~Screen() { viewer_.reset(); }
    FileViewController& viewer() { return *viewer_; }
    // The pager comes to rest on a page as after a swipe.
    void settleOn(int index) {
        viewer_->scrollViewDownload()->setContentOffset(QPoint(index * viewer_->currentWidth(), 0));
        viewer_->scrollViewDidEndDecelerating();
    }

  private:
    std::shared_ptr<Parent> parent_;
    QWidget window_;
    std::shared_ptr<FileViewController> viewer_;
};

Json entry(const std::string& name) {
    return Json{{"name", name}};
}

// Something that compresses like a photo: smooth colour gradients and waves under pixel
// noise.
QImage photo(QSize size, unsigned seed) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, 6.28);
    double px = phase(random), py = phase(random);
    std::vector<double> waveX(size.width()), waveY(size.height());
    for (int x = 0; x < size.width(); ++x) {
        waveX[x] = std::sin(x * 0.004 + px) + 0.5 * std::sin(x * 0.031 + py);
    }
    for (int y = 0; y < size.height(); ++y) {
        waveY[y] = std::cos(y * 0.005 + py) + 0.5 * std::sin(y * 0.027 + px);
    }
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        int g = 40 + 150 * y / size.height();
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            int wave = static_cast<int>(40 * waveX[x] * waveY[y]);
            // grain: mostly in the brightness, a little in the colours
            int grain = static_cast<int>(state & 31) - 16;
            auto tint = [state](int shift) { return static_cast<int>(state >> shift & 7) - 4; };
            int r = 30 + 180 * x / size.width() + wave + grain + tint(8);
            int green = g + wave + grain + tint(12);
            int b = 200 - 120 * x / size.width() + wave / 2 + grain + tint(16);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(green, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

struct PhotoFile {
    std::string name;
    QSize size;
    unsigned seed;
};

// Writes the photos not yet in `folder` (JPEG, quality 90), on every core.
void makePhotos(const std::string& folder, const std::vector<PhotoFile>& photos) {
    std::vector<const PhotoFile*> missing;
    for (const PhotoFile& file : photos) {
        if (!fs::exists(folder + "/" + file.name)) {
            missing.push_back(&file);
        }
    }
    if (missing.empty()) {
        return;
    }
    std::printf("making %zu photos in %s ...\n", missing.size(), folder.c_str());
    std::fflush(stdout);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        workers.emplace_back([&] {
            for (std::size_t k = next++; k < missing.size(); k = next++) {
                const PhotoFile& file = *missing[k];
                std::string path = folder + "/" + file.name;
                photo(file.size, file.seed)
                    .save(QString::fromStdString(path + ".part"), "JPEG", 90);
                fs::rename(path + ".part", path);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// The photos live in the cache folder when there is one, else in the run's own folder.
void providePhotos(const std::string& scratch, const std::vector<PhotoFile>& photos) {
    const char* cache = std::getenv("KELVO_BENCH_DIR");
    std::string source = cache && *cache ? cache : scratch;
    fs::create_directories(source);
    makePhotos(source, photos);
    std::string documents = kelvo::IZENTCommon::documentFolder();
    for (const PhotoFile& file : photos) {
        fs::copy_file(source + "/" + file.name, documents + "/" + file.name,
                      fs::copy_options::overwrite_existing);
    }
}

void idleBaseline() {
    LoopGaps gaps;
    gaps.start();
    serve(1.0);
    gaps.stop();
    std::printf("idle 1 s:  %s\n", gaps.line().c_str());
}

// Opens the photo in a fresh viewer and waits for its picture to be painted.
void openPhoto(const std::string& label, const std::string& name) {
    resetPeak();
    Screen screen;
    serve(0.2);
    LoopGaps gaps;
    gaps.start();
    serve(0.05);
    Clock::time_point start = Clock::now();
    screen.viewer().addRecord(entry(name));
    Clock::time_point added = Clock::now();
    auto* page = qobject_cast<kelvo::ImagePage*>(screen.viewer().pageAt(0));
    if (!page) {
        std::printf("%s: no image page\n", label.c_str());
        return;
    }
    Clock::time_point loaded{}, painted{};
    bool ok = false;
    page->onLoaded([&](bool result) {
        ok = result;
        loaded = Clock::now();
    });
    // the first paint of the picture, timed when the paint and its flush are done
    struct PaintWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && seen) {
                QTimer::singleShot(0, seen);
                seen = nullptr;
            }
            return false;
        }
    } watch;
    page->imageView()->installEventFilter(&watch);
    waitFor([&] { return loaded != Clock::time_point{}; });
    watch.seen = [&] { painted = Clock::now(); };
    page->imageView()->update();
    bool done = waitFor([&] { return painted != Clock::time_point{}; }, 10);
    gaps.stop();
    page->imageView()->removeEventFilter(&watch);
    std::printf("%s: addRecord %.1f ms, picture loaded %.1f ms, painted %.1f ms%s%s\n",
                label.c_str(), msBetween(start, added), msBetween(start, loaded),
                done ? msBetween(start, painted) : -1.0, ok ? "" : " (load failed)",
                done ? "" : " (no paint)");
    std::printf("%s: %s\n", label.c_str(), memoryLine().c_str());
    std::printf("%s: %s\n", label.c_str(), gaps.line().c_str());
}

void measureOpening(const std::string& scratch) {
    std::vector<PhotoFile> files = {{"photo-24mp.jpg", QSize(6000, 4000), 24}};
    providePhotos(scratch, files);
    std::string path = kelvo::IZENTCommon::documentFolder() + "/" + files[0].name;
    std::printf("\n== 1. one 24-megapixel photo (6000 x 4000 JPEG, %.1f MiB) ==\n",
                fs::file_size(path) / 1048576.0);
    idleBaseline();
    openPhoto("first opening ", files[0].name);
    std::printf("after the viewer went: RSS %.1f MiB\n", statusMiB("VmRSS"));
    openPhoto("second opening", files[0].name);
    std::printf("after the viewer went: RSS %.1f MiB\n", statusMiB("VmRSS"));
}

struct PageTimes {
    std::vector<double> ms;
    void print(const std::string& label) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double t : ms) {
            total += t;
        }
        std::printf("%s: per page median %.1f ms, mean %.1f ms, p90 %.1f ms, max %.1f ms\n",
                    label.c_str(), sorted[sorted.size() / 2], total / sorted.size(),
                    sorted[sorted.size() * 9 / 10], sorted.back());
    }
};

int picturesShown(FileViewController& viewer, int count) {
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        if (auto* page = qobject_cast<kelvo::ImagePage*>(viewer.pageAt(i))) {
            shown += page->isImageLoaded() ? 1 : 0;
        }
    }
    return shown;
}

// Settles on every page in turn, waiting each time for its picture.
PageTimes pageThrough(Screen& screen, const std::vector<PhotoFile>& files, const char* pass) {
    FileViewController& viewer = screen.viewer();
    Json list = Json::array();
    for (const PhotoFile& file : files) {
        list.push_back(entry(file.name));
    }
    viewer.setDataArray(list);
    int count = static_cast<int>(files.size());
    PageTimes times;
    LoopGaps gaps;
    gaps.start();
    for (int i = 0; i < count; ++i) {
        Clock::time_point start = Clock::now();
        screen.settleOn(i);
        auto* page = qobject_cast<kelvo::ImagePage*>(viewer.pageAt(i));
        if (!page) {
            std::printf("page %d: no image page\n", i);
            continue;
        }
        Clock::time_point loaded = page->isImageLoaded() ? Clock::now() : Clock::time_point{};
        page->onLoaded([&loaded](bool) { loaded = Clock::now(); });
        double settle = msBetween(start, Clock::now());
        waitFor([&] { return loaded != Clock::time_point{}; });
        times.ms.push_back(msBetween(start, loaded));
        // the gap of this page shows after its first tick
        serve(0.01);
        if (double stall = gaps.takeMax(); stall > kStallMilliseconds) {
            std::printf("%s page %2d: main-loop gap %.1f ms (settling took %.1f ms)\n", pass, i,
                        stall, settle);
        }
        if ((i + 1) % 10 == 0 || i + 1 == count) {
            std::printf("%s after page %2d: RSS %6.1f MiB, loaded pages %2zu, with a picture %2d\n",
                        pass, i + 1, statusMiB("VmRSS"), viewer.scrollviewList().size(),
                        picturesShown(viewer, count));
            std::fflush(stdout);
        }
    }
    gaps.stop();
    times.print(pass);
    double before = statusMiB("VmRSS");
    malloc_trim(0);
    std::printf("%s: RSS %.1f MiB, %.1f MiB after malloc_trim (what the allocator held free)\n",
                pass, before, statusMiB("VmRSS"));
    std::printf("%s: %s, %s\n", pass, memoryLine().c_str(), gaps.line().c_str());
    return times;
}

void measurePaging(const std::string& scratch, int count) {
    std::vector<PhotoFile> files;
    for (int i = 0; i < count; ++i) {
        files.push_back({"page-" + std::to_string(i) + ".jpg", QSize(4000, 3000),
                         1000u + static_cast<unsigned>(i)});
    }
    providePhotos(scratch, files);
    std::uintmax_t bytes = 0;
    for (const PhotoFile& file : files) {
        bytes += fs::file_size(kelvo::IZENTCommon::documentFolder() + "/" + file.name);
    }
    std::printf(
        "\n== 2. paging through %d photos (4000 x 3000 JPEG, %.1f MiB each on average) ==\n", count,
        bytes / 1048576.0 / count);
    resetPeak();
    std::printf("before: RSS %.1f MiB\n", statusMiB("VmRSS"));
    Screen screen;
    pageThrough(screen, files, "first pass ");
    screen.viewer().removeAllView();
    serve(0.2);
    std::printf("after removeAllView: RSS %.1f MiB\n", statusMiB("VmRSS"));
    resetPeak();
    pageThrough(screen, files, "second pass");
    screen.viewer().removeAllView();
    serve(0.2);
    std::printf("after removeAllView: RSS %.1f MiB\n", statusMiB("VmRSS"));
}

// Opens the document in a fresh viewer; the time to onLoaded and the gaps until its preview.
void openDocument(const std::string& label, const std::string& name) {
    Screen screen;
    serve(0.1);
    LoopGaps gaps;
    gaps.start();
    serve(0.05);
    Clock::time_point start = Clock::now();
    screen.viewer().addRecord(entry(name));
    auto* page = qobject_cast<kelvo::DocumentPage*>(screen.viewer().pageAt(0));
    if (!page) {
        std::printf("%s: no document page\n", label.c_str());
        return;
    }
    Clock::time_point loaded{};
    bool ok = false, previewed = false;
    page->onLoaded([&](bool result) {
        ok = result;
        loaded = Clock::now();
    });
    page->onPreview([&] { previewed = true; });
    waitFor([&] { return loaded != Clock::time_point{}; }, kOfficeWaitSeconds);
    LoopGaps::Summary untilLoaded = gaps.summary();
    waitFor([&] { return previewed; }, 10);
    gaps.stop();
    std::printf("%s: loaded %7.1f ms (%s, %d PDF pages), gap max %.1f ms until then\n",
                label.c_str(), msBetween(start, loaded), ok ? "ok" : "failed", page->pdfPageCount(),
                untilLoaded.max);
    std::printf("%s  until the preview is written: %s\n", std::string(label.size(), ' ').c_str(),
                gaps.line().c_str());
}

// A PDF of `pages` A4 pages, each with lines of text and a few shapes to draw.
void writeLongPdf(const std::string& path, int pages) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    const int line = writer.height() / 60;
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        for (int row = 0; row < 50; ++row) {
            painter.drawText(
                0, (row + 1) * line,
                QString("第 %1 页 第 %2 行: The quick brown fox jumps over the lazy dog")
                    .arg(page + 1)
                    .arg(row + 1));
        }
        for (int shape = 0; shape < 6; ++shape) {
            painter.drawEllipse(
                QRect(shape * writer.width() / 6, 52 * line, writer.width() / 7, 6 * line));
        }
    }
    painter.end();
}

void measurePdf() {
    std::printf("\n== 3. a long PDF ==\n");
    const std::string path = kelvo::IZENTCommon::documentFolder() + "/long.pdf";
    writeLongPdf(path, 300);
    std::printf("long.pdf: 300 pages, %.1f MiB\n",
                static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0));
    openDocument("long.pdf first ", "long.pdf");
    openDocument("long.pdf second", "long.pdf");
}

void measureOffice() {
    std::printf("\n== 4. office documents ==\n");
    if (QStandardPaths::findExecutable("soffice").isEmpty() &&
        QStandardPaths::findExecutable("libreoffice").isEmpty()) {
        std::printf("skipped: neither soffice nor libreoffice is on PATH\n");
        return;
    }
    std::string documents = kelvo::IZENTCommon::documentFolder();
    struct Document {
        std::string name;
        std::string bytes;
    };
    std::vector<Document> all = {{"demo.docx", kelvo::server::DemoDocuments::docx()},
                                 {"demo.xlsx", kelvo::server::DemoDocuments::xlsx()},
                                 {"demo.pptx", kelvo::server::DemoDocuments::pptx()}};
    for (const Document& document : all) {
        std::ofstream(documents + "/" + document.name, std::ios::binary) << document.bytes;
    }
    // the first conversion of a fresh home also makes LibreOffice's profile
    openDocument("demo.docx first, new profile", "demo.docx");
    fs::remove_all(documents + "/converted");
    for (const Document& document : all) {
        openDocument(document.name + " first (conversion)", document.name);
        openDocument(document.name + " second (kept PDF) ", document.name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--pages") {
            pages = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    std::string home = kelvo::bench::makeHome("kelvo-viewer-bench");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --single-process", 0);
    QApplication application(argc, argv);
    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();
    kelvo::IZENTCommon::userPath(std::string("bench"));
    fs::create_directories(kelvo::IZENTCommon::documentFolder());

    std::printf("viewer_bench: %u cores, Qt %s, home %s\n", std::thread::hardware_concurrency(),
                qVersion(), home.c_str());
    measureOpening(home + "/photos");
    measurePaging(home + "/photos", pages);
    measurePdf();
    measureOffice();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("\nwhole run: ru_maxrss %.1f MiB (includes making the photos)\n",
                usage.ru_maxrss / 1024.0);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
