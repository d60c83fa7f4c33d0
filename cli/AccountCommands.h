#pragma once

#include <optional>
#include <string>

#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;

// kelvo login, logout and whoami. Each returns the process's exit code.
class AccountCommands : public CommandGroup {
  public:
    struct LoginOptions {
        std::optional<std::string> user;
        std::optional<std::string> passwordFile;
        std::optional<bool> remember;  // none: as the settings record says
    };

    explicit AccountCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

    int login(const LoginOptions& options);
    int logout();
    int whoami(bool json);

    // The capacity texts of the settings page: total, used and free share.
    struct Capacity {
        std::string total;
        std::string used;
        std::string freeShare;
    };
    static Capacity capacity(const std::string& spacecapacity, const std::string& spaceextcapacity,
                             const std::string& usedspacecapacity);

  private:
    bool registerClient();
    std::optional<std::string> readPassword(const LoginOptions& options) const;

    CliSession& session_;
    CLI::App* login_ = nullptr;
    CLI::App* logout_ = nullptr;
    CLI::App* whoami_ = nullptr;
    LoginOptions loginOptions_;
    bool remember_ = false;
    bool forget_ = false;
    bool json_ = false;
};

}  // namespace kelvo
