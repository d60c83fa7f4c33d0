#pragma once

#include <optional>
#include <string>

#include "app/Presenter.h"

namespace kelvo {

// The presenter of the command line: messages and alerts go to standard error, questions
// are asked on the terminal. The last message shown is kept, since a failure of a service
// call reaches the user only as such a message.
class TerminalPresenter : public Presenter {
  public:
    void sampleLoading(const std::shared_ptr<Target>& owner,
                       const std::optional<std::string>& text) override;
    void unLoading(const std::optional<std::string>& text, int delay) override;
    void hudWasHidden() override {}
    void alert(const std::string& text) override;
    void ask(const std::string& title, const std::string& cancel,
             const std::vector<std::string>& buttons,
             std::function<void(bool cancelled)> answered) override;
    void askText(const std::string& title, const std::string& placeholder,
                 std::function<void(std::optional<std::string> text)> answered) override;

    // The last message since the last call, and forgets it.
    std::optional<std::string> takeMessage();

  private:
    void show(const std::string& text);

    std::optional<std::string> message_;
    std::string lastShown_;
};

}  // namespace kelvo
