/*
 * Bounds how long a command serves the main run loop while it waits. serve() runs the loop in
 * quarter-second slices and checks five things each time, in this order: the watched condition, a
 * message from the presenter, a stuck failure, a change of progress and the deadline. A silence
 * limit moves its deadline forward whenever the progress number changes; an answer limit keeps the
 * deadline fixed from the start. The environment variable, when it holds a positive finite number,
 * replaces every limit's seconds at construction.
 */
#include "cli/WaitLimit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/RunLoop.h"
#include "cli/TerminalPresenter.h"

namespace kelvo {

namespace {

using Clock = std::chrono::steady_clock;

// The loop is asked again this often, so a deadline moved by progress is kept without
// relying on how often the loop looks at the condition.
constexpr double kSliceSeconds = 0.25;

// Gives nothing when the variable is unset or empty, has characters after the number, is not
// finite, or is zero or less. For example "5" gives 5.0, "0.5" gives 0.5, and "5s", "0" or "inf"
// give nothing.
std::optional<double> overridden() {
    const char* text = std::getenv(WaitLimit::kVariable);
    if (!text || !*text) {
        return std::nullopt;
    }
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    return seconds;
}

// Turns fractional seconds into the steady clock's duration and adds it to now. The steady clock
// does not move when the wall clock is set, so a deadline is not shifted by that.
Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The override replaces the whole figure, including any hashing time that silence() added.
WaitLimit::WaitLimit(std::string what, double seconds, bool silence)
    : what_(std::move(what)), seconds_(overridden().value_or(seconds)), silence_(silence) {}

WaitLimit WaitLimit::answer(std::string what) {
    return WaitLimit(std::move(what), kAnswerSeconds, false);
}

WaitLimit WaitLimit::silence(std::string what, double seconds, int64_t hashedBytes) {
    // Hashing adds one second for each 20 MiB. For example, 60 s with 41943040 bytes hashed gives
    // 60 + 2 = 62 s. A count of zero or less adds nothing.
    const double hashing =
        hashedBytes > 0 ? static_cast<double>(hashedBytes) / kHashBytesPerSecond : 0.0;
    return WaitLimit(std::move(what), seconds + hashing, true);
}

std::string WaitLimit::expiredText() const {
    char seconds[32];
    // With %g, 60 prints as "60" and 0.25 prints as "0.25".
    std::snprintf(seconds, sizeof seconds, "%g", seconds_);
    return "等待" + what_ + "超时: " + seconds + (silence_ ? " 秒没有进展" : " 秒没有应答");
}

WaitLimit::Ending WaitLimit::serve(TerminalPresenter& presenter, const Watch& watch) const {
    // Any message already waiting is taken here, before the wait begins, so it is not counted as
    // this wait's failure.
    presenter.takeMessage();
    Ending ending;
    // Progress is followed only by a silence limit that was given a progress function. In every
    // other case the deadline stays where it was set at the start.
    const bool watchProgress = silence_ && watch.progress;
    int64_t progress = watchProgress ? watch.progress() : 0;
    Clock::time_point deadline = after(seconds_);
    auto settled = [&] {
        // Done is checked first, so work that has finished counts as done even if a message came
        // in the same slice.
        if (watch.done()) {
            ending.done = true;
            return true;
        }
        ending.failure = presenter.takeMessage();
        if (!ending.failure && watch.stuck) {
            if (auto stuck = watch.stuck()) {
                presenter.unLoading(*stuck, 0);
                ending.failure = *stuck;
                // The message that unLoading() just raised is taken away at once, so the next wait
                // does not pick it up.
                presenter.takeMessage();
            }
        }
        if (ending.failure) {
            return true;
        }
        if (watchProgress) {
            const int64_t now = watch.progress();
            // Any change of the number restarts the full limit from now, whether the number went
            // up or down.
            if (now != progress) {
                progress = now;
                deadline = after(seconds_);
            }
        }
        ending.expired = Clock::now() >= deadline;
        return ending.expired;
    };
    // The loop has an empty body and keeps running while runUntil() returns false. Each slice ends
    // and the loop starts another, so settled() is called again at least every 0.25 s. The loop
    // ends only when settled() reports true.
    while (!RunLoop::main().runUntil(settled, kSliceSeconds)) {
    }
    if (ending.expired) {
        // On expiry, the failure is the limit's own text. It is shown and then taken straight
        // back, in the same way as a stuck failure.
        ending.failure = expiredText();
        presenter.unLoading(ending.failure, 0);
        presenter.takeMessage();
    }
    return ending;
}

}  // namespace kelvo
