#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/TerminalPresenter.h"
#include "cli/Waiter.h"

namespace kelvo {

// What every command shares: the terminal presenter, the signed-in state restored from the
// settings record as the tablet restores it at start, and the save of the listing cache
// before the process ends.
class CliSession {
  public:
    CliSession();
    // The log goes to standard error when verbose; a refusal of the service that reaches
    // no handler is shown as a message either way.
    void setVerbose(bool verbose) { *verbose_ = verbose; }

    // Copies a registered client's id and secret into the session store; with a remembered
    // session also the session id and the account's folder. True when signed in.
    bool restore();
    bool signedIn() const { return signedIn_; }
    // Prints "未登录..." and gives false when nobody is signed in.
    bool requireSignedIn() const;

    std::shared_ptr<Waiter> waiter(const std::vector<std::string>& handlers);
    TerminalPresenter& presenter() { return *presenter_; }

    // Writes "chahe.data" when an account's folder is in use, as going to the background does.
    void saveChahe() const;

  private:
    std::shared_ptr<TerminalPresenter> presenter_;
    std::shared_ptr<bool> verbose_ = std::make_shared<bool>(false);
    bool signedIn_ = false;
};

}  // namespace kelvo
