#pragma once

#include <memory>

#include <QPointer>

#include "app/Presenter.h"
#include "ui/kit/views/ProgressHud.h"

class QWidget;

namespace kelvo {

// The core's overlays, alerts and questions on the device window. At most one overlay
// exists; it covers the view of the screen that asked, or the root screen's view, or the
// view a screen names with sampleLoadingOver.
class QtPresenter : public Presenter {
  public:
    static constexpr const char* kAlertButton = "知道了";
    static constexpr const char* kMessagePicture = "Blankmark";

    // Makes a QtPresenter the process's presenter.
    static std::shared_ptr<QtPresenter> install();
    // The process's presenter when it is a QtPresenter, else null (a terminal or a
    // recording one).
    static QtPresenter* installed();

    void sampleLoading(const std::shared_ptr<Target>& owner,
                       const std::optional<std::string>& text) override;
    // As sampleLoading, over `view` alone (a part of a screen, such as its content area),
    // leaving the rest of the screen usable. It is the one overlay: unLoading and
    // hudWasHidden act on it, and the next overlay replaces it. Without a view the current
    // overlay is dropped and none is shown.
    void sampleLoadingOver(QWidget* view, const std::optional<std::string>& text);
    void unLoading(const std::optional<std::string>& text, int delay) override;
    void showMessage(const std::string& text, int delay) override;
    void hudWasHidden() override;
    void alert(const std::string& text) override;
    void ask(const std::string& title, const std::string& cancel,
             const std::vector<std::string>& buttons,
             std::function<void(bool cancelled)> answered) override;
    void askText(const std::string& title, const std::string& placeholder,
                 std::function<void(std::optional<std::string> text)> answered) override;

    // The current overlay, null when none was shown or it was dropped.
    ProgressHud* hud() const { return hud_; }

  private:
    static QWidget* viewOf(const std::shared_ptr<Target>& owner);

    QPointer<ProgressHud> hud_;
};

}  // namespace kelvo
