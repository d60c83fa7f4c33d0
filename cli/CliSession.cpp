/*
 * Sets up what every command shares. The constructor installs a terminal presenter and routes log
 * lines to it. restore() copies credentials from the settings record into the session store, and
 * saveChahe() writes the listing cache. The log sink reads the verbose flag through a shared
 * pointer, so a later setVerbose still changes what it prints. A line that starts with the file
 * manager's refusal prefix or the account failure prefix ends the presenter's loading with that
 * message. That is how a waiting command learns of a failure that no handler reports.
 */
#include "cli/CliSession.h"

#include <iostream>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "beans/Config.h"
#include "files/FileManager.h"
#include "service/ServiceRequest.h"
#include "service/UserInfo.h"

namespace kelvo {

namespace {

// A value counts only when present, non-empty and not the text "(null)". For example, a session
// stored as "(null)" leaves the user signed out.
bool usable(const std::optional<std::string>& value) {
    return value && !value->empty() && *value != "(null)";
}

}  // namespace

CliSession::CliSession() : presenter_(std::make_shared<TerminalPresenter>()) {
    Presenter::install(presenter_);
    const std::string refused = FileManager::kRefusedLog;
    const std::string accountFailed = UserInfo::kFailedLog;
    auto presenter = presenter_;
    // The sink holds copies of the prefixes and shared pointers to the presenter and the flag, and
    // no reference to the session itself.
    Log::setSink([verbose = verbose_, refused, accountFailed, presenter](const std::string& line) {
        if (*verbose) {
            std::cerr << line << "\n";
        }
        // rfind(prefix, 0) == 0 tests that the line starts with the prefix. The text after the
        // prefix becomes the message shown.
        if (line.rfind(refused, 0) == 0) {
            // the sink runs on the run loop here: every refusal is logged by the file manager
            presenter->unLoading(line.substr(refused.size()), 0);
        } else if (line.rfind(accountFailed, 0) == 0) {
            // the account calls report no failure; a command waiting for one must not hang
            presenter->unLoading(ServiceRequest::failureMessage(line.substr(accountFailed.size())),
                                 0);
        }
    });
}

bool CliSession::restore() {
    auto config = Config::config();
    SessionStore& session = IZENTCommon::session();
    // Both values are copied as soon as either the id or the secret is longer than nine
    // characters. Otherwise the store is left as it was.
    if (config->client.value_or("").size() > 9 || config->secret.value_or("").size() > 9) {
        session.set("secret", config->secret.value_or(""));
        session.set("client", config->client.value_or(""));
    }
    // Signing in needs auto-login set to exactly 1 plus a usable session and user name. Without
    // them the store's session is not touched.
    signedIn_ = config->isAutoLogin == 1 && usable(config->session) && usable(config->userName);
    if (signedIn_) {
        session.set("session", *config->session);
        IZENTCommon::userPath(*config->userName);
    }
    return signedIn_;
}

bool CliSession::requireSignedIn() const {
    if (!signedIn_) {
        std::cerr << "未登录, 请先运行 kelvo login\n";
    }
    return signedIn_;
}

std::shared_ptr<Waiter> CliSession::waiter(const std::vector<std::string>& handlers) {
    return std::make_shared<Waiter>(handlers, *presenter_);
}

void CliSession::saveChahe() const {
    // Nothing is written unless an account folder was set, as restore() does for a remembered
    // session.
    if (IZENTCommon::userPath()) {
        FileManager::manager(nullptr)->saveChahe();
    }
}

}  // namespace kelvo
