/*
 * Forwards both questions, callback included, to Presenter::current(), so how and when the answer
 * arrives is decided by the presenter.
 */
#include "app/ModalAlert.h"

#include "app/Presenter.h"

namespace kelvo {

void ModalAlert::ask(const std::string& title, const std::string& cancel,
                     const std::vector<std::string>& buttons,
                     std::function<void(bool cancelled)> answered) {
    Presenter::current().ask(title, cancel, buttons, std::move(answered));
}

void ModalAlert::askWithTextPrompt(const std::string& title, const std::string& placeholder,
                                   std::function<void(std::optional<std::string>)> answered) {
    Presenter::current().askText(title, placeholder, std::move(answered));
}

}  // namespace kelvo
