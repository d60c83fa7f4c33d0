/*
 * Records what the app asks a presenter to show and answers its questions by posting to the main
 * run loop, never inside the call itself. A callback therefore runs only when the test serves that
 * loop.
 */
#include "support/RecordingPresenter.h"

#include "app/RunLoop.h"
#include "app/Target.h"

namespace kelvo::test {

std::shared_ptr<RecordingPresenter> RecordingPresenter::install() {
    auto presenter = std::make_shared<RecordingPresenter>();
    Presenter::install(presenter);
    return presenter;
}

void RecordingPresenter::sampleLoading(const std::shared_ptr<Target>& owner,
                                       const std::optional<std::string>& text) {
    // A missing text is kept as an empty string, so the list holds one entry per overlay.
    loadings.push_back(text.value_or(""));
    if (owner && owner->isScreen()) {
        ++screenLoadings;
    }
}

void RecordingPresenter::unLoading(const std::optional<std::string>& text, int) {
    if (text && !text->empty()) {
        messages.push_back(*text);
    }
}

void RecordingPresenter::alert(const std::string& text) {
    alerts.push_back(text);
}

void RecordingPresenter::ask(const std::string&, const std::string&,
                             const std::vector<std::string>&,
                             std::function<void(bool cancelled)> answered) {
    // cancelled is taken from confirm when the question is asked; changing confirm afterwards does
    // not alter this answer.
    RunLoop::main().post(
        [answered = std::move(answered), cancelled = !confirm] { answered(cancelled); });
}

void RecordingPresenter::askText(const std::string&, const std::string&,
                                 std::function<void(std::optional<std::string> text)> answered) {
    RunLoop::main().post([answered = std::move(answered)] { answered(std::nullopt); });
}

}  // namespace kelvo::test
