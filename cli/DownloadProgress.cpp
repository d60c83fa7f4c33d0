/*
 * Tracks a download from successive sizes of the partial file. sample() stores the byte count and
 * turns the growth since the last timed sample into a smoothed speed. share() and etaSeconds() are
 * derived from the stored bytes and speed, and line() joins bar, percent, speed and time left into
 * one text. A sample at the same time or earlier updates the bytes but not the speed.
 */
#include "cli/DownloadProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo {

namespace {

// weight of the newest sample in the smoothed speed
constexpr double kSmoothing = 0.3;

}  // namespace

// A negative start is clamped to 0.
DownloadProgress::DownloadProgress(int64_t total, int64_t startBytes)
    : total_(total), bytes_(std::max<int64_t>(startBytes, 0)) {}

void DownloadProgress::sample(int64_t bytes, double seconds) {
    bytes = std::max<int64_t>(bytes, 0);
    double elapsed = seconds - seconds_;
    // Only a later time yields a rate. The first one is measured from time 0 and the start bytes.
    if (elapsed > 0) {
        // a partial file started over shrinks: that is no negative speed
        double now = static_cast<double>(std::max<int64_t>(bytes - bytes_, 0)) / elapsed;
        // Example: a previous speed of 10 MB/s and a new rate of 20 gives 0.3·20 + 0.7·10 = 13
        // MB/s. The first rate is taken as it is.
        speed_ = sampled_ ? kSmoothing * now + (1 - kSmoothing) * speed_ : now;
        sampled_ = true;
        seconds_ = seconds;
    }
    bytes_ = bytes;
}

double DownloadProgress::share() const {
    // A zero or negative total shows as complete.
    if (total_ <= 0) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(bytes_) / static_cast<double>(total_), 0.0, 1.0);
}

std::optional<double> DownloadProgress::etaSeconds() const {
    if (!sampled_ || speed_ <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(std::max<int64_t>(total_ - bytes_, 0)) / speed_;
}

std::string DownloadProgress::bytesText(double bytes) {
    static const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Scaling stops at TiB. For example, 1536 bytes gives "1.5 KiB".
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    }
    return text;
}

std::string DownloadProgress::durationText(double seconds) {
    // Negative values become 0, then the value is rounded to whole seconds. For example, 3723
    // gives 1 h, 2 min, 3 s, shown as "1:02:03".
    long long whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    long long hours = whole / 3600;
    long long minutes = whole / 60 % 60;
    long long rest = whole % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    }
    return text;
}

std::string DownloadProgress::line(int barWidth) const {
    // Truncation decides the fill. For example, a share of 0.5 with width 30 gives 15 '#' and 15
    // '-'.
    int filled = static_cast<int>(share() * barWidth);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(barWidth - filled), '-') + "]";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%5.1f%%", share() * 100);
    auto eta = etaSeconds();
    return bar + " " + percent + "  " + bytesText(speed_) + "/s  ETA " +
           (eta ? durationText(*eta) : std::string("--:--"));
}

}  // namespace kelvo
