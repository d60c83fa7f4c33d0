/*
 * Implements Presenter with Qt widgets: a ProgressHud overlay for loading and messages, and
 * AlertView dialogs for alerts and questions. hud_ is a QPointer, so it reads null once the
 * overlay is deleted, and every new overlay first drops the old one through hudWasHidden. Loading
 * shows the overlay, unLoading turns it into a picture with optional text and hides it after the
 * delay, and showMessage creates an overlay first when none is showing. Dialogs are made without a
 * parent and report the pressed button's index to a callback.
 */
#include "ui/kit/adapters/QtPresenter.h"

#include "ui/kit/pictures/Images.h"
#include "ui/kit/views/AlertView.h"
#include "ui/kit/views/DeviceWindow.h"
#include "ui/kit/views/ProgressHud.h"
#include "ui/kit/views/ViewController.h"

namespace kelvo {

std::shared_ptr<QtPresenter> QtPresenter::install() {
    auto presenter = std::make_shared<QtPresenter>();
    Presenter::install(presenter);
    return presenter;
}

QtPresenter* QtPresenter::installed() {
    // The cast yields null when the installed presenter is some other Presenter subclass.
    return dynamic_cast<QtPresenter*>(&Presenter::current());
}

QWidget* QtPresenter::viewOf(const std::shared_ptr<Target>& owner) {
    // A null owner, or an owner whose screen is not a ViewController, falls through to the device
    // window's root screen.
    if (auto screen = std::dynamic_pointer_cast<ViewController>(owner ? owner->screen() : owner)) {
        return screen->view();
    }
    DeviceWindow* window = DeviceWindow::current();
    if (window && window->rootViewController()) {
        return window->rootViewController()->view();
    }
    // Without a root controller the window itself is covered; without a window this is null and no
    // overlay is shown.
    return window;
}

void QtPresenter::sampleLoading(const std::shared_ptr<Target>& owner,
                                const std::optional<std::string>& text) {
    sampleLoadingOver(viewOf(owner), text);
}

void QtPresenter::sampleLoadingOver(QWidget* view, const std::optional<std::string>& text) {
    // The old overlay is dropped before the view check, so calling with a null view still removes
    // it.
    hudWasHidden();
    if (!view) {
        return;
    }
    hud_ = new ProgressHud(view);
    if (text) {
        hud_->setLabelText(QString::fromStdString(*text));
    }
    hud_->show(true);
}

void QtPresenter::showMessage(const std::string& text, int delay) {
    // an overlay that was hidden is kept until the next one replaces it: it shows nothing
    if (!hud_ || !hud_->isShowing()) {
        // The new overlay covers the root screen (or the window) and is converted to a message
        // straight away by unLoading.
        sampleLoadingOver(viewOf(nullptr), std::nullopt);
    }
    unLoading(text, delay);
}

void QtPresenter::unLoading(const std::optional<std::string>& text, int delay) {
    // With no overlay, the text is not shown at all.
    if (!hud_) {
        return;
    }
    if (text) {
        hud_->setLabelText(QString::fromStdString(*text));
    }
    hud_->setCustomView(Images::loadImage(kMessagePicture));
    hud_->setMode(ProgressHud::Mode::CustomView);
    // The overlay hides after the delay but stays in hud_ until the next overlay replaces it or
    // hudWasHidden drops it.
    hud_->hide(true, delay);
}

void QtPresenter::hudWasHidden() {
    if (hud_) {
        // Hides, detaches and defers deletion, then clears hud_ at once so hud() reports no
        // overlay before the deferred delete runs.
        hud_->hide(false);
        hud_->setParent(nullptr);
        hud_->deleteLater();
        hud_ = nullptr;
    }
}

void QtPresenter::alert(const std::string& text) {
    // An untitled alert with one button and no callback.
    auto* alert = new AlertView("", QString::fromStdString(text), {kAlertButton}, nullptr);
    alert->show();
}

void QtPresenter::ask(const std::string& title, const std::string& cancel,
                      const std::vector<std::string>& buttons,
                      std::function<void(bool cancelled)> answered) {
    // The cancel title goes first, at index 0. With cancel "No" and buttons {"Yes"}, the titles
    // are [No, Yes], and pressing Yes gives index 1, so answered(false).
    std::vector<QString> titles{QString::fromStdString(cancel)};
    for (const auto& button : buttons) {
        titles.push_back(QString::fromStdString(button));
    }
    auto* alert = new AlertView(QString::fromStdString(title), "", titles,
                                [answered = std::move(answered)](int index, const QString&) {
                                    if (answered) {
                                        // Any index other than 0 counts as not cancelled,
                                        // whichever of the other buttons was pressed.
                                        answered(index == 0);
                                    }
                                });
    alert->show();
}

void QtPresenter::askText(const std::string& title, const std::string& placeholder,
                          std::function<void(std::optional<std::string> text)> answered) {
    // The first button, at index 0, answers nullopt; the second passes the text field's contents.
    auto* alert = new AlertView(QString::fromStdString(title), "\n", {"取消", "确定"},
                                [answered = std::move(answered)](int index, const QString& text) {
                                    if (!answered) {
                                        return;
                                    }
                                    if (index == 0) {
                                        answered(std::nullopt);
                                    } else {
                                        answered(text.toStdString());
                                    }
                                });
    // The field is added before show() so it is present when the alert appears.
    alert->addTextField(QString::fromStdString(placeholder));
    alert->show();
}

}  // namespace kelvo
