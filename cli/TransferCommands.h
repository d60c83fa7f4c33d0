#pragma once

#include "cli/CommandGroup.h"

namespace kelvo {

class CliSession;

// kelvo get and kelvo transfers.
class TransferCommands : public CommandGroup {
  public:
    explicit TransferCommands(CliSession& session) : session_(session) {}
    void addTo(CLI::App& app) override;
    std::optional<int> run() override;

  private:
    CliSession& session_;
};

}  // namespace kelvo
