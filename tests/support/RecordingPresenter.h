#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Presenter.h"

namespace kelvo::test {

// A presenter for tests: it keeps every overlay, message and alert it is asked to show and
// answers questions as told (cancel unless `confirm` is set). install() makes one and makes
// it the process's presenter.
class RecordingPresenter : public Presenter {
  public:
    static std::shared_ptr<RecordingPresenter> install();
    ~RecordingPresenter() override = default;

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

    // The busy overlays' texts, in order.
    std::vector<std::string> loadings;
    // The overlays of screens: how many were shown over a target that is a screen.
    int screenLoadings = 0;
    // The messages (unLoading with a text) and alerts, in order.
    std::vector<std::string> messages;
    std::vector<std::string> alerts;
    bool confirm = false;
};

}  // namespace kelvo::test
