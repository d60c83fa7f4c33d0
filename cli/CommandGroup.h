#pragma once

#include <optional>

namespace CLI {
class App;
}

namespace kelvo {

// A family of kelvo's subcommands: it declares them on the command line and runs the one
// that was given.
class CommandGroup {
  public:
    virtual ~CommandGroup() = default;
    // Declares the subcommands, their options and their help.
    virtual void addTo(CLI::App& app) = 0;
    // The exit code when one of this group's subcommands was given, else none.
    virtual std::optional<int> run() = 0;
};

}  // namespace kelvo
