#include "cli/UploadCommands.h"

#include <CLI/CLI.hpp>

#include "cli/CliSession.h"

namespace kelvo {

void UploadCommands::addTo(CLI::App&) {}

std::optional<int> UploadCommands::run() {
    return std::nullopt;
}

}  // namespace kelvo
