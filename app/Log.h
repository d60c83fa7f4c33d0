#pragma once

#include <functional>
#include <string>

namespace kelvo {

// Free-text log lines, informational only. They go to standard error unless a sink is
// installed (tests install one to read them).
class Log {
  public:
    using Sink = std::function<void(const std::string& line)>;

    static void line(const std::string& text);
    // Returns the sink it replaces; an empty sink restores standard error.
    static Sink setSink(Sink sink);
    // Standard error output can be silenced (the command line does so unless asked).
    static void setQuiet(bool quiet);
};

}  // namespace kelvo
