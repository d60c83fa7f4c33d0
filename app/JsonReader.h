#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <simdjson.h>

#include "app/Value.h"

namespace kelvo {

// Reads JSON texts into Json values with simdjson, whose validating parser is several times
// faster than the general one, building each value once in its place: no second tree is
// made and copied. Keys and numbers end up as the general parser (Json::parse) leaves
// them: a repeated key keeps its first place and its last value, integers that are not
// negative are unsigned, integers beyond 64 bits become floating-point numbers.
class JsonReader {
  public:
    // Deeper texts are refused: making the values recurses.
    static constexpr std::size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

    // None when the text is not JSON (a leading byte-order mark is allowed) or nests deeper
    // than `maxDepth` (at most kMaxDepth).
    static std::optional<Json> parse(std::string_view text, std::size_t maxDepth = kMaxDepth);

    // Objects keep room for one more key: records get their "parent" added in place.
    static Json valueOf(simdjson::dom::element element);
    // `spare` places are reserved for keys the caller adds.
    static Json objectOf(simdjson::dom::object object, std::size_t spare = 0);
    // How deep arrays and objects nest in a JSON text, counted without parsing it.
    static std::size_t nestingDepth(std::string_view text);
    static std::string_view withoutByteOrderMark(std::string_view text);

  private:
    static void addManyFields(simdjson::dom::object object, Json::object_t& fields);
};

}  // namespace kelvo
