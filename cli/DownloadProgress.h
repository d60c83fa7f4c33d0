#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo {

// The progress line of a download on a terminal, made from samples of the partial file's
// size: a bar, the share done, the speed and the time left.
class DownloadProgress {
  public:
    // `total` is the record's size; `startBytes` what the partial file held at the start.
    DownloadProgress(int64_t total, int64_t startBytes);

    // The partial file holds `bytes` at `seconds` after the start.
    void sample(int64_t bytes, double seconds);

    // Bytes per second, smoothed over the recent samples; 0 before two samples.
    double speed() const { return speed_; }
    // None while the speed is unknown.
    std::optional<double> etaSeconds() const;
    double share() const;
    // "[##########----------]  50.0%  12.3 MiB/s  ETA 0:42"
    std::string line(int barWidth = 30) const;

    // "512 B", "12.3 KiB", "4.5 MiB", "1.2 GiB"
    static std::string bytesText(double bytes);
    // "0:42", "12:03", "1:02:03"
    static std::string durationText(double seconds);

  private:
    int64_t total_;
    int64_t bytes_;
    double seconds_ = 0;
    double speed_ = 0;
    bool sampled_ = false;
};

}  // namespace kelvo
