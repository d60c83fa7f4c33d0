#include "app/JsonReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <unordered_map>

namespace kelvo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// an entry of a listing has about ten keys; past this many, repeated keys are found by
// hashing, so that one object of a million keys costs no more than a million entries
constexpr std::size_t kFewKeys = 32;

// lengths first: most keys of an object differ in length, and compare() would not look
bool sameKey(const std::string& key, std::string_view other) {
    return key.size() == other.size() && std::memcmp(key.data(), other.data(), key.size()) == 0;
}

}  // namespace

std::string_view JsonReader::withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    return text;
}

std::optional<Json> JsonReader::parse(std::string_view text, std::size_t maxDepth) {
    text = withoutByteOrderMark(text);
    maxDepth = std::min(maxDepth, kMaxDepth);
    // A parser per call: its buffers are several times the text's size, and a client that
    // once read a huge answer should not keep them.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::error_code error = parser.allocate(std::max<std::size_t>(text.size(), 64), maxDepth);
    if (error == simdjson::SUCCESS) {
        error = parser.parse(text.data(), text.size()).get(root);
    }
    if (error == simdjson::SUCCESS) {
        return valueOf(root);
    }
    if (error != simdjson::NUMBER_ERROR || nestingDepth(text) > maxDepth) {
        return std::nullopt;
    }
    // integers beyond 64 bits, which simdjson refuses: the general parser reads them
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

Json JsonReader::valueOf(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
        case Type::OBJECT:
            return objectOf(element.get_object().value_unsafe(), 1);
        case Type::ARRAY: {
            simdjson::dom::array array = element.get_array().value_unsafe();
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(array.size());
            for (simdjson::dom::element item : array) {
                items.push_back(valueOf(item));
            }
            return out;
        }
        case Type::STRING: {
            std::string_view text = element.get_string().value_unsafe();
            return Json(Json::string_t(text));
        }
        case Type::INT64: {
            std::int64_t number = element.get_int64().value_unsafe();
            if (number >= 0) {
                return Json(static_cast<std::uint64_t>(number));
            }
            return Json(number);
        }
        case Type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case Type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case Type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case Type::NULL_VALUE:
            break;
    }
    return Json();
}

Json JsonReader::objectOf(simdjson::dom::object object, std::size_t spare) {
    Json out = Json::object();
    auto& fields = out.get_ref<Json::object_t&>();
    const std::size_t count = object.size();
    fields.reserve(count + spare);
    if (count > kFewKeys) {
        addManyFields(object, fields);
        return out;
    }
    for (simdjson::dom::key_value_pair field : object) {
        auto same = fields.begin();
        while (same != fields.end() && !sameKey(same->first, field.key)) {
            ++same;
        }
        if (same != fields.end()) {
            same->second = valueOf(field.value);
        } else {
            fields.emplace_back(std::piecewise_construct, std::forward_as_tuple(field.key),
                                std::forward_as_tuple(valueOf(field.value)));
        }
    }
    return out;
}

void JsonReader::addManyFields(simdjson::dom::object object, Json::object_t& fields) {
    // the keys stay in the parser's document for as long as this runs
    std::unordered_map<std::string_view, std::size_t> places;
    places.reserve(object.size());
    for (simdjson::dom::key_value_pair field : object) {
        auto [place, added] = places.try_emplace(field.key, fields.size());
        if (!added) {
            std::next(fields.begin(), place->second)->second = valueOf(field.value);
        } else {
            fields.emplace_back(std::piecewise_construct, std::forward_as_tuple(field.key),
                                std::forward_as_tuple(valueOf(field.value)));
        }
    }
}

std::size_t JsonReader::nestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inText = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (inText) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace kelvo
