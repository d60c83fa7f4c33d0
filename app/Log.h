#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelvo {

// Free-text log lines, informational only. They go to standard error unless a sink is
// installed (tests install one to read them).
class Log {
  public:
    using Sink = std::function<void(const std::string& line)>;

    static void line(const std::string& text);
    // A value no log line may show (a session, a secret, a password, a Digest response):
    // from now on it is written as kMasked wherever a line holds it. Values shorter than
    // kShortestSecret are not secrets of this program and are ignored.
    static void secret(const std::string& value);
    static constexpr const char* kMasked = "***";
    static constexpr std::size_t kShortestSecret = 6;
    // Returns the sink it replaces; an empty sink restores standard error.
    static Sink setSink(Sink sink);
    // Standard error output can be silenced (the command line does so unless asked).
    static void setQuiet(bool quiet);
};

}  // namespace kelvo
