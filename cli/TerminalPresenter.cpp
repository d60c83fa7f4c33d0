/*
 * Carries the presenter's calls to the terminal. Overlay text and alerts pass through one printer
 * that drops an exact repeat and keeps the text for takeMessage. Questions read one line of
 * standard input and hand the answer back through the main run loop.
 */
#include "cli/TerminalPresenter.h"

#include <iostream>

#include "app/RunLoop.h"

namespace kelvo {

void TerminalPresenter::sampleLoading(const std::shared_ptr<Target>&,
                                      const std::optional<std::string>&) {
    // a terminal shows no spinner; the command prints its result when it arrives
}

// The delay has no meaning on a terminal, and an absent or empty text prints nothing.
void TerminalPresenter::unLoading(const std::optional<std::string>& text, int) {
    if (text && !text->empty()) {
        show(*text);
    }
}

void TerminalPresenter::alert(const std::string& text) {
    show(text);
}

void TerminalPresenter::show(const std::string& text) {
    // a failure often comes as the overlay's message and as an alert at once: print it once
    if (text != lastShown_) {
        std::cerr << text << "\n";
    }
    // lastShown_ is not cleared by takeMessage, so a repeat stays suppressed after the message has
    // been taken.
    lastShown_ = text;
    message_ = text;
}

void TerminalPresenter::ask(const std::string& title, const std::string& cancel,
                            const std::vector<std::string>& buttons,
                            std::function<void(bool cancelled)> answered) {
    // With buttons {"merge"} the prompt reads "[merge/y, Cancel/N]", and "merge" or "y" confirms.
    // An empty line or end of input counts as cancelled.
    std::string choices = buttons.empty() ? "y" : buttons.front() + "/y";
    std::cerr << title << " [" << choices << ", " << cancel << "/N] " << std::flush;
    std::string line;
    std::getline(std::cin, line);
    bool confirmed = line == "y" || line == "Y" || line == "yes" ||
                     (!buttons.empty() && line == buttons.front());
    // Posted rather than called, so the callback runs on the run loop after ask has returned.
    RunLoop::main().post([answered = std::move(answered), confirmed] { answered(!confirmed); });
}

void TerminalPresenter::askText(const std::string& title, const std::string& placeholder,
                                std::function<void(std::optional<std::string>)> answered) {
    std::cerr << title << " (" << placeholder << "): " << std::flush;
    std::string line;
    std::optional<std::string> text;
    if (std::getline(std::cin, line)) {
        text = line;
    }
    RunLoop::main().post([answered = std::move(answered), text] { answered(text); });
}

std::optional<std::string> TerminalPresenter::takeMessage() {
    auto message = std::move(message_);
    message_.reset();
    return message;
}

}  // namespace kelvo
