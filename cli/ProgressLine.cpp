/*
 * Draws one status line on standard error, and only when standard error is a terminal. show builds
 * the label plus either a 30-column bar with the percent or the text for a known step, clears the
 * line with a carriage return and erase-to-end, then writes it. end clears the line again, but
 * only if something was shown.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/TerminalText.h"

namespace kelvo {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressLine::ProgressLine() : tty_(::isatty(STDERR_FILENO) == 1) {}

bool ProgressLine::isPercentage(const std::string& status) {
    return !status.empty() && status.find_first_not_of("0123456789") == std::string::npos;
}

std::string ProgressLine::stepText(const std::string& status) {
    if (status == "-1") {
        return "请求授权";
    }
    if (status == "0") {
        return "校验并开始上传";
    }
    if (status == "102") {
        return "核对已上传的部分";
    }
    if (status == "101") {
        return "创建文件";
    }
    return "";
}

void ProgressLine::show(const std::string& label, const std::string& status, bool step) {
    if (!tty_) {
        return;
    }
    std::string line = label + "  ";
    if (!step && stepText(status).empty() && isPercentage(status)) {
        // At 45 the bar gets 45 * 30 / 100 = 13 marks and 17 dots; the min keeps a status above
        // 100 from overfilling the bar, though the raw status is still printed.
        const int percent = std::min(100, std::stoi(status));
        const int filled = percent * kBarWidth / 100;
        line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
                status + "%";
    } else {
        line += stepText(status);
    }
    TerminalText::control(std::cerr, "\r\033[K");
    std::cerr << line << std::flush;
    shown_ = true;
}

void ProgressLine::end() {
    if (shown_) {
        TerminalText::control(std::cerr, "\r\033[K");
        std::cerr << std::flush;
        shown_ = false;
    }
}

}  // namespace kelvo
