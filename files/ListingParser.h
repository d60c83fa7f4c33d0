#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/Value.h"

namespace kelvo {

// Turns a listing answer into file records. This is where listing entries enter the
// client, so every record that leaves here is a map whose "name" is a text that can stand
// as one folder entry (Paths::isSafeName); other entries are dropped and logged.
class ListingParser {
  public:
    // The records of the answer's "childList", each a copy of its entry with "parent" set
    // to parentOf(folder). None (logged) when the answer has no "childList" array.
    static std::optional<Json> records(const Json& answer, const std::string& folder);
    // The same, taking the answer's entries instead of copying them.
    static std::optional<Json> records(Json&& answer, const std::string& folder);
    // A JSON text of a listing answer; none (logged) when it is not JSON or has no list.
    static std::optional<Json> parse(std::string_view text, const std::string& folder);

    // The folder followed by "/" unless it already ends with one.
    static std::string parentOf(const std::string& folder);
    // Whether an entry may become a record; `why` receives the reason when it may not.
    static bool isAcceptableEntry(const Json& entry, std::string* why = nullptr);
};

}  // namespace kelvo
