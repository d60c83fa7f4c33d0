#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

class Target;

// How the core shows busy overlays, messages, alerts and questions. The tablet installs
// its Qt presenter, the command line a terminal one, tests a recording one. A target that
// is a screen is handed over as the owner of the overlay; the presenter finds its view.
//
// Questions continue the caller's work when answered (a continuation), never through a
// nested loop, so that an answer never arrives inside another handler's nested loop.
class Presenter {
  public:
    virtual ~Presenter() = default;

    // Shows a busy overlay over the owner's view; an existing overlay is dropped first.
    virtual void sampleLoading(const std::shared_ptr<Target>& owner,
                               const std::optional<std::string>& text) = 0;
    // Turns the current overlay into a message and hides it after `delay` seconds
    // (at once when 0 or less). Nothing happens without an overlay.
    virtual void unLoading(const std::optional<std::string>& text, int delay) = 0;
    // Shows the text as a passing message for `delay` seconds: in the current overlay, else
    // in one of its own, so that a failure is seen also when nothing was shown busy.
    virtual void showMessage(const std::string& text, int delay) { unLoading(text, delay); }
    // Detaches and drops the current overlay.
    virtual void hudWasHidden() = 0;
    // A one-button alert "知道了".
    virtual void alert(const std::string& text) = 0;
    // answered(true) when the cancel button was pressed, answered(false) for another one.
    virtual void ask(const std::string& title, const std::string& cancel,
                     const std::vector<std::string>& buttons,
                     std::function<void(bool cancelled)> answered) = 0;
    // answered(text) for "确定", answered(nullopt) for "取消".
    virtual void askText(const std::string& title, const std::string& placeholder,
                         std::function<void(std::optional<std::string> text)> answered) = 0;

    // The installed presenter; a logging one until something is installed.
    static Presenter& current();
    static void install(std::shared_ptr<Presenter> presenter);
};

// Writes what would be shown to the log and answers every question with cancel.
class LogPresenter : public Presenter {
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
};

}  // namespace kelvo
