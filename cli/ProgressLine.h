#pragma once

#include <string>

namespace kelvo {

// The status line of an upload on standard error, which a terminal redraws in place: the
// step it is at, or a bar and the share of the blocks sent. Nothing is written when standard
// error is no terminal, so that scripts read only the results.
class ProgressLine {
  public:
    ProgressLine();
    ~ProgressLine() { end(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `step`: the status names a step, even "0" (the upload's start, not a percentage).
    void show(const std::string& label, const std::string& status, bool step);
    // Clears the line, so that the next output starts on a clean one.
    void end();

    // Whether an upload status is a share of the blocks sent, in whole percent.
    static bool isPercentage(const std::string& status);
    // What a status says while the upload runs; "" for a percentage or the end.
    static std::string stepText(const std::string& status);

  private:
    bool tty_;
    bool shown_ = false;
};

}  // namespace kelvo
