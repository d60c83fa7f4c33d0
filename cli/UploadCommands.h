#pragma once

#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;

// kelvo put and kelvo backup.
class UploadCommands : public CommandGroup {
  public:
    explicit UploadCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

  private:
    CliSession& session_;
};

}  // namespace kelvo
