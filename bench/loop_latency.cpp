// How late the run loop serves a 10 ms repeating timer while `kelvo get` of one file runs at
// full speed in the same process: the lateness a screen would see in its own timers and
// input during a download. The home must be signed in already (bench/download_compare.sh
// does that); the local copy and its partial file are removed first.
//
//   loop_latency REMOTE_PATH
//
// Prints the number of ticks, the lateness's median, 99th percentile and worst in ms, the
// share of the download's time the loop's thread spent working (its CPU time: what a screen
// would have to share), and the download's speed.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ConfigFile.h"
#include "app/Paths.h"
#include "app/RunLoop.h"
#include "cli/CliSession.h"
#include "cli/TransferCommands.h"
#include "files/LocalStore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickSeconds = 0.010;

// A timer that posts itself again each time it runs and keeps how late each run was.
class LatencyProbe : public std::enable_shared_from_this<LatencyProbe> {
  public:
    void start() { schedule(); }
    void stop() { stopped_ = true; }
    std::vector<double> lateness() const { return lateness_; }

  private:
    void schedule() {
        due_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(kTickSeconds));
        kelvo::RunLoop::main().postDelayed(kTickSeconds, [self = shared_from_this()] {
            if (self->stopped_) {
                return;
            }
            std::chrono::duration<double, std::milli> late = Clock::now() - self->due_;
            self->lateness_.push_back(std::max(late.count(), 0.0));
            self->schedule();
        });
    }

    Clock::time_point due_;
    std::vector<double> lateness_;
    bool stopped_ = false;
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvo;
    if (argc != 2) {
        std::fprintf(stderr, "usage: loop_latency REMOTE_PATH\n");
        return 2;
    }
    std::string error;
    if (!ConfigFile::load(std::nullopt, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    CliSession session;
    if (!session.restore()) {
        std::fprintf(stderr, "not signed in\n");
        return 2;
    }
    std::string remote = argv[1];
    std::string name = remote.substr(remote.rfind('/') + 1);
    LocalStore store = LocalStore::current();
    for (const auto& path : {store.completeFile(name), store.partialFile(name)}) {
        if (path) {
            ::unlink(path->c_str());
        }
    }

    TransferCommands transfers(session);
    auto probe = std::make_shared<LatencyProbe>();
    probe->start();
    Clock::time_point started = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    int code = transfers.get(remote, std::nullopt);
    const double loopCpu = threadCpuSeconds() - cpuBefore;
    std::chrono::duration<double> elapsed = Clock::now() - started;
    probe->stop();
    if (code != 0) {
        return code;
    }
    auto complete = store.completeFile(name);
    double mib = static_cast<double>(complete ? Paths::fileSize(*complete) : 0) / (1 << 20);
    std::vector<double> lateness = probe->lateness();
    std::printf(
        "ticks %zu, lateness p50 %.2f ms, p99 %.2f ms, worst %.2f ms; loop thread busy %.0f %%; "
        "%.1f MiB/s\n",
        lateness.size(), percentile(lateness, 0.5), percentile(lateness, 0.99),
        lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end()),
        100.0 * loopCpu / elapsed.count(), mib / elapsed.count());
    return 0;
}
