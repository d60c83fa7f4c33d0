#include "cli/TransferCommands.h"

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

namespace kelvo {

void TransferCommands::addTo(CLI::App&) {}

std::optional<int> TransferCommands::run() {
    return std::nullopt;
}

}  // namespace kelvo
