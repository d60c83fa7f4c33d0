#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// Text put into markup stays text: the one escaping of the client's property lists and of
// the local service's web pages.
class XmlEscape {
  public:
    // For XML element content: &, < and > as entities; NUL dropped (XML cannot carry it);
    // the other control characters but tab and line feed as numeric references, so that a
    // raw CR does not come back as LF.
    static void appendText(std::string& out, std::string_view text);
    // For HTML: &, <, >, " and ' as entities, safe in element content and in quoted
    // attribute values.
    static std::string html(std::string_view text);
};

}  // namespace kelvo
