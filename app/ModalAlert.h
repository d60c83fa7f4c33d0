#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// The blocking question and the text prompt. They continue the caller's work when
// answered; the look is the installed presenter's.
class ModalAlert {
  public:
    // answered(true) when the cancel button was pressed, answered(false) for another.
    static void ask(const std::string& title, const std::string& cancel,
                    const std::vector<std::string>& buttons,
                    std::function<void(bool cancelled)> answered);
    // answered(the text) for "确定", answered(nullopt) for "取消".
    static void askWithTextPrompt(const std::string& title, const std::string& placeholder,
                                  std::function<void(std::optional<std::string>)> answered);
};

}  // namespace kelvo
