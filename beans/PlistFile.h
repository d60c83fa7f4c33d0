#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/Value.h"

namespace kelvo {

// XML property lists as JSON values: dict <-> object, array <-> array, string <-> string,
// integer <-> integer, real <-> number, true/false <-> boolean. A JSON null is written as
// an empty string; <date> and <data> read back as their text.
class PlistFile {
public:
    static std::string toXml(const Json& value);
    // None when the text is not a property list.
    static std::optional<Json> fromXml(std::string_view xml);
    // None when the file is absent, unreadable or not a property list.
    static std::optional<Json> read(const std::string& path);
    // Replaces the file atomically; false (old file kept) on failure.
    static bool write(const std::string& path, const Json& value);
};

}  // namespace kelvo
