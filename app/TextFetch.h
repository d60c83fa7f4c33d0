#pragma once

#include <optional>
#include <string>

namespace kelvo {

// One blocking GET of a small text page, for the few look-ups that happen before any
// service object exists (the public address). Not for service calls.
class TextFetch {
  public:
    static std::optional<std::string> get(const std::string& url, double timeoutSeconds);
};

}  // namespace kelvo
