#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelvo {

class TerminalPresenter;

// How long a command serves the run loop for something before it gives up, and what it then
// says. An answer limit counts from the start of the wait; a silence limit counts from the
// last sign of progress, so that a long transfer that keeps moving is never cut off.
class WaitLimit {
  public:
    // One answer of the service. The HTTP client gives up on a silent call only after 300 s,
    // which is longer than a person at a terminal waits for a listing.
    static constexpr double kAnswerSeconds = 60;
    // A download that writes no byte.
    static constexpr double kDownloadSilenceSeconds = 60;
    // An upload reports once per block (2 MiB, up to 32 MiB when a server asks for more): room
    // for one block on a slow line.
    static constexpr double kUploadSilenceSeconds = 180;
    // Hashing says nothing until its digest is back: room for reading the content this fast
    // from a slow disk.
    static constexpr double kHashBytesPerSecond = 20.0 * 1024 * 1024;
    // Seconds that replace every limit, so that tests and scripts need not wait out the
    // defaults.
    static constexpr const char* kVariable = "KELVO_WAIT_LIMIT";

    // What the wait watches; only `done` is required.
    struct Watch {
        std::function<bool()> done = nullptr;
        // A number that changes while the work goes on (silence limits only).
        std::function<int64_t()> progress = nullptr;
        // A failure the work stays busy with without showing it.
        std::function<std::optional<std::string>()> stuck = nullptr;
    };
    struct Ending {
        bool done = false;
        bool expired = false;
        // The message shown instead of what was awaited (the limit's own text when it ran out).
        std::optional<std::string> failure;
    };

    // `what` names what is awaited, as the expiry message says it: "服务返回 /Netdisk 的列表".
    static WaitLimit answer(std::string what);
    // `hashedBytes`: content the work hashes before it moves on, which earns extra time.
    static WaitLimit silence(std::string what, double seconds, int64_t hashedBytes = 0);

    double seconds() const { return seconds_; }
    // "等待<what>超时: N 秒没有应答" (or "没有进展" for a silence limit).
    std::string expiredText() const;

    // Serves the run loop until `done` holds, a message is shown instead, the work is stuck,
    // or the limit runs out; then the limit's text is shown as a message.
    Ending serve(TerminalPresenter& presenter, const Watch& watch) const;

  private:
    WaitLimit(std::string what, double seconds, bool silence);

    std::string what_;
    double seconds_;
    bool silence_;
};

}  // namespace kelvo
