// Measures the album section of the main screen on Qt's offscreen platform, in a home of its
// own under /tmp, against a kelvo-server on a loopback port (the demo account):
//   1. the album grid of 5,000 and of 20,000 photos of 640 x 480: time from the section button
//      to the first frame of the grid, time until every thumbnail in view is shown, the
//      longest gap of the main loop (a 5 ms timer's lateness) from the tap until then and
//      while scrolling to the bottom, resident memory (now and peak) and the widgets made;
//   2. a backup of 100 files of 4 MiB with picture names through the screen (select all,
//      start, until "上传完成."), against `kelvo backup DIR` of the same folder run by the
//      command-line client in a home of its own against a second kelvo-server (a service
//      that holds the bytes already skips their blocks): photos per second and peak memory.
// It prints labelled lines and asserts nothing.
//
//   album_bench [--skip-grid] [--skip-backup]
// When KELVO_BENCH_DIR names a folder the generated pictures are kept there and reused by
// later runs; otherwise they are made in the home each run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "app/ConfigFile.h"
#include "app/RunLoop.h"
#include "bench/LoopGaps.h"
#include "bench/ScreenBench.h"
#include "support/RecordingTarget.h"
#include "support/ServerProcess.h"
#include "support/SignedInServer.h"
#include "transfer/BackupFolder.h"
#include "ui/kit/adapters/QtPresenter.h"
#include "ui/kit/adapters/QtRunLoop.h"
#include "ui/kit/views/Button.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/main/AlbumSection.h"
#include "ui/main/ImageTopView.h"
#include "ui/main/MyKelvoLayout.h"
#include "ui/main/MyKelvoViewController.h"

namespace {

using kelvo::AlbumSection;
using kelvo::MyKelvoLayout;
using kelvo::MyKelvoViewController;
using kelvo::bench::Clock;
using kelvo::bench::LoopGaps;
using kelvo::bench::msBetween;
using kelvo::bench::resetPeak;
using kelvo::bench::serve;
using kelvo::bench::statusMiB;
namespace fs = std::filesystem;

constexpr double kWaitSeconds = 600;
constexpr int kScrollStep = 120;
constexpr int kBackupPhotos = 100;
constexpr std::size_t kBackupBytes = 4u << 20;

bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds) {
    return kelvo::RunLoop::main().runUntil(done, seconds);
}

// Smooth colours under a little noise, different for every seed: compresses like a photo.
QImage picture(unsigned seed) {
    QImage image(640, 480, QImage::Format_RGB32);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(kelvo::bench::nextNoise(state) & 15);
            line[x] = qRgb((x + seed * 7) % 256, (y + seed * 3) % 256, (x + y + noise) % 256);
        }
    }
    return image;
}

// `count` JPEGs of 640 x 480 in `folder`, made once.
void makePictures(const std::string& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
        if (!fs::exists(folder + name)) {
            picture(static_cast<unsigned>(i))
                .save(QString::fromStdString(folder + name), "JPEG", 85);
        }
    }
}

// `count` files of random bytes with picture names.
void makeBigFiles(const std::string& folder, int count, std::size_t bytes) {
    fs::create_directories(folder);
    std::mt19937_64 random(42);
    std::string data(bytes, '\0');
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/BIG_%03d.jpg", i);
        if (fs::exists(folder + name) && fs::file_size(folder + name) == bytes) {
            continue;
        }
        for (std::size_t at = 0; at + 8 <= bytes; at += 8) {
            const std::uint64_t word = random();
            std::copy_n(reinterpret_cast<const char*>(&word), 8,
                        data.begin() + static_cast<long>(at));
        }
        std::ofstream(folder + name, std::ios::binary).write(data.data(), static_cast<long>(bytes));
    }
}

void useAlbum(const std::string& folder) {
    kelvo::ConfigFile config = kelvo::ConfigFile::current();
    config.set("device", "album", folder);
    kelvo::ConfigFile::install(config);
}

QString hudText() {
    kelvo::ProgressHud* hud = kelvo::QtPresenter::installed()->hud();
    return hud && hud->isShowing() ? hud->labelText() : QString();
}

// The main screen in a window on its side.
class Screen {
  public:
    Screen() : controller_(std::make_shared<MyKelvoViewController>()) {
        window_.resize(1024, 748);
        controller_->setCurrent(3);
        controller_->view()->setParent(&window_);
        window_.show();
        serve(0.3);
    }
    ~Screen() { controller_.reset(); }
    QWidget* root() { return controller_->view(); }
    AlbumSection& album() { return *controller_->albumSection(); }
    void openAlbum() { controller_->btnClick(MyKelvoLayout::button(root(), 103)); }
    QWidget& window() { return window_; }

  private:
    QWidget window_;
    std::shared_ptr<MyKelvoViewController> controller_;
};

// Every cell in the scrolling view's sight shows its thumbnail.
bool thumbnailsInView(AlbumSection& album, kelvo::ScrollView* area) {
    const QRect sight(area->contentOffset(), area->size());
    const auto cells = album.grid().cells();
    if (cells.empty()) {
        return false;
    }
    for (QWidget* cell : cells) {
        if (!cell->geometry().intersects(sight)) {
            continue;
        }
        auto* button = cell->findChild<kelvo::Button*>();
        if (button && button->backgroundImage(kelvo::Button::State::Normal).isNull() &&
            !album.grid().hasNoPreview(
                cell->property(kelvo::AlbumGrid::kAddressProperty).toString().toStdString())) {
            return false;
        }
    }
    return true;
}

void measureGrid(const std::string& folder, int count) {
    useAlbum(folder);
    resetPeak();
    const double before = statusMiB("VmRSS");
    Screen screen;
    LoopGaps gaps;
    gaps.start();
    serve(0.05);
    gaps.takeMax();
    kelvo::ScrollView* area = MyKelvoLayout::photoContent(screen.root());
    const Clock::time_point tap = Clock::now();
    screen.openAlbum();
    waitFor([&] { return !screen.album().grid().cells().empty(); });
    screen.window().repaint();
    const double firstFrame = msBetween(tap, Clock::now());
    waitFor([&] { return thumbnailsInView(screen.album(), area) && hudText().isEmpty(); });
    const double thumbnails = msBetween(tap, Clock::now());
    const double gapOpening = gaps.takeMax();
    const double rss = statusMiB("VmRSS");
    const double peak = statusMiB("VmHWM");
    const auto widgets = screen.window().findChildren<QWidget*>().size();

    const Clock::time_point scrolling = Clock::now();
    for (int y = 0; y <= area->maximumContentOffset().y(); y += kScrollStep) {
        area->setContentOffset(QPoint(0, y));
        screen.window().repaint();
        serve(0.005);
    }
    const double scrollMs = msBetween(scrolling, Clock::now());
    const double gapScrolling = gaps.takeMax();
    const Clock::time_point stopped = Clock::now();
    waitFor([&] { return thumbnailsInView(screen.album(), area); });
    const double thumbnailsAfter = msBetween(stopped, Clock::now());
    // a fling back to the top: every row passes by without the loop waiting between frames
    for (int y = area->maximumContentOffset().y(); y >= 0; y -= kScrollStep) {
        area->setContentOffset(QPoint(0, y));
        screen.window().repaint();
        QApplication::processEvents();
    }
    area->setContentOffset(QPoint(0, 0));
    const Clock::time_point flung = Clock::now();
    waitFor([&] { return thumbnailsInView(screen.album(), area); });
    const double thumbnailsAfterFling = msBetween(flung, Clock::now());
    serve(0.3);
    std::printf(
        "grid %5d: first frame %7.1f ms, thumbnails in view %7.1f ms, loop gap max %6.1f ms "
        "(tap until the thumbnails)\n",
        count, firstFrame, thumbnails, gapOpening);
    std::printf(
        "grid %5d: scroll to the bottom in %d-point steps %7.1f ms, loop gap max %6.1f ms; "
        "thumbnails in view %.1f ms after it; widgets %zu, after the scroll %zu\n",
        count, kScrollStep, scrollMs, gapScrolling, thumbnailsAfter,
        static_cast<std::size_t>(widgets),
        static_cast<std::size_t>(screen.window().findChildren<QWidget*>().size()));
    std::printf("grid %5d: a fling back to the top, then the thumbnails in view in %.1f ms\n",
                count, thumbnailsAfterFling);
    std::printf(
        "grid %5d: RSS %.1f MiB before, %.1f MiB (peak %.1f) with the grid, %.1f MiB (peak "
        "%.1f) after the scroll\n",
        count, before, rss, peak, statusMiB("VmRSS"), statusMiB("VmHWM"));
    std::fflush(stdout);
}

void measureScreenBackup(const std::string& folder) {
    useAlbum(folder);
    Screen screen;
    screen.openAlbum();
    waitFor([&] {
        return screen.album().grid().photos().size() == kBackupPhotos && hudText().isEmpty();
    });
    screen.album().doPhoto(kelvo::ImageTopView::kSelectAllTag);
    serve(0.2);
    resetPeak();
    const Clock::time_point start = Clock::now();
    screen.album().doPhoto(kelvo::ImageTopView::kStartTag);
    waitFor([&] { return hudText() == AlbumSection::kFinished || !hudText().startsWith("正在"); });
    const double seconds = msBetween(start, Clock::now()) / 1000;
    std::printf(
        "backup screen: %d photos of %zu MiB in %.2f s, %.2f photos/s, peak RSS %.1f MiB "
        "(%s)\n",
        kBackupPhotos, kBackupBytes >> 20, seconds, kBackupPhotos / seconds, statusMiB("VmHWM"),
        hudText().toStdString().c_str());
    std::fflush(stdout);
}

// `kelvo login` and `kelvo backup DIR` in a home of their own; the seconds of the backup and
// its peak resident memory.
void measureCliBackup(const std::string& home, const std::string& address,
                      const std::string& folder) {
    const std::string cliHome = home + "/cli";
    fs::create_directories(cliHome);
    const std::string config = cliHome + "/client.conf";
    std::ofstream(config) << "[endpoints]\nrest = " << address << "\nauth = " << address
                          << "\naccount_web = " << address << "\n";
    std::ofstream(cliHome + "/password") << "demo123\n";
    const std::string kelvo = KELVO_BINARY_DIR "/cli/kelvo";
    auto run = [&](std::vector<std::string> args, rusage* usage) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("KELVO_HOME", cliHome.c_str(), 1);
            ::setenv("KELVO_CONFIG", config.c_str(), 1);
            if (!std::freopen("/dev/null", "w", stdout)) {
                std::_Exit(126);
            }
            std::vector<char*> argv;
            for (auto& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(kelvo.c_str(), argv.data());
            std::_Exit(127);
        }
        int status = 0;
        ::wait4(child, &status, 0, usage);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    rusage usage{};
    run({kelvo, "login", "demo", "--password-file", cliHome + "/password", "--remember"}, &usage);
    const Clock::time_point start = Clock::now();
    const int status = run({kelvo, "backup", folder}, &usage);
    const double seconds = msBetween(start, Clock::now()) / 1000;
    std::printf(
        "backup cli:    %d photos of %zu MiB in %.2f s, %.2f photos/s, peak RSS %.1f MiB "
        "(exit %d)\n",
        kBackupPhotos, kBackupBytes >> 20, seconds, kBackupPhotos / seconds,
        usage.ru_maxrss / 1024.0, status);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool grid = true;
    bool backup = true;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        grid = grid && option != "--skip-grid";
        backup = backup && option != "--skip-backup";
    }
    const char* kept = std::getenv("KELVO_BENCH_DIR");
    std::string home = kelvo::bench::makeHome("kelvo-album-bench");
    const std::string pictures = kept && *kept ? std::string(kept) : home + "/pictures";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    kelvo::QtRunLoop::install();
    kelvo::QtPresenter::install();
    std::printf("album_bench: %u cores, Qt %s, window 1024x748, home %s, pictures %s\n",
                std::thread::hardware_concurrency(), qVersion(), home.c_str(), pictures.c_str());
    std::fflush(stdout);

    fs::create_directories(home + "/server");
    kelvo::test::SignedInServer server(home + "/server", {"--demo"}, "demo", "demo123");
    if (!server.signedIn()) {
        std::fprintf(stderr, "album_bench: no signed-in kelvo-server\n");
        return 1;
    }
    if (grid) {
        for (int count : {5000, 20000}) {
            const std::string album = pictures + "/album" + std::to_string(count);
            makePictures(album, count);
            measureGrid(album, count);
        }
    }
    if (backup) {
        // sign-in through the login screen makes the backup folder; this one did not
        auto answer =
            std::make_shared<kelvo::test::RecordingTarget>(std::vector<std::string>{"folder:"});
        std::make_shared<kelvo::BackupFolder>(answer, "folder")->ensure();
        if (!answer->waitForCalls(1) || answer->calls[0].value.text() != "YES") {
            std::fprintf(stderr, "album_bench: no backup folder\n");
            return 1;
        }
        const std::string big = pictures + "/backup100";
        makeBigFiles(big, kBackupPhotos, kBackupBytes);
        measureScreenBackup(big);
        // a service of its own: one that holds the bytes already takes them without the blocks
        fs::create_directories(home + "/server2");
        kelvo::test::ServerProcess second(home + "/server2", {"--demo"});
        measureCliBackup(home, second.address(), big);
    }
    std::error_code ignored;
    if (!kept || !*kept) {
        fs::remove_all(pictures, ignored);
    }
    fs::remove_all(home, ignored);
    return 0;
}
