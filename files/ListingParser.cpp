/*
 * Turns listing answers into records. parse strips a byte order mark and reads the text with
 * simdjson, falling back to the general JSON reader only on a number error, while records takes an
 * already-read Json. Every path ends in a recordsOf overload. It finds childList, checks each
 * entry with isAcceptableEntry, logs and drops refused ones, and stamps the rest with the parent
 * from parentOf. appendShown and printable keep logged reasons short and on one line.
 */
#include "files/ListingParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include <simdjson.h>

#include "app/JsonReader.h"
#include "app/Log.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

const char* kDropped = "出异常了...";
constexpr std::size_t kShownBytes = 80;

// for log lines: a name with NUL or control bytes stays on one line and readable
std::string printable(const std::string& text) {
    // Dumping the text as a JSON string quotes it and escapes control bytes. The replace handler
    // substitutes invalid UTF-8 instead of throwing.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The compact text of a value as far as its first kShownBytes bytes; it stops there, so a
// deeply nested value costs no more than what is shown.
void appendShown(const Json& value, std::string& out) {
    // The budget is checked before each element, not inside scalars. So the output can run past
    // kShownBytes by one scalar plus closing brackets, and isAcceptableEntry trims it afterwards.
    if (out.size() > kShownBytes) {
        return;
    }
    if (value.is_array()) {
        out += '[';
        for (auto item = value.begin(); item != value.end() && out.size() <= kShownBytes; ++item) {
            if (item != value.begin()) {
                out += ',';
            }
            appendShown(*item, out);
        }
        out += ']';
    } else if (value.is_object()) {
        out += '{';
        for (auto item = value.begin(); item != value.end() && out.size() <= kShownBytes; ++item) {
            if (item != value.begin()) {
                out += ',';
            }
            out += Json(item.key()).dump(-1, ' ', true, Json::error_handler_t::replace);
            out += ':';
            appendShown(item.value(), out);
        }
        out += '}';
    } else {
        out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
}

template <class Answer>
std::optional<Json> recordsOf(Answer&& answer, const std::string& folder) {
    if (!answer.is_object()) {
        Log::line(std::string(kDropped) + " 列表不是对象");
        return std::nullopt;
    }
    auto list = answer.find("childList");
    if (list == answer.end() || !list->is_array()) {
        Log::line(std::string(kDropped) + " 没有 childList 列表");
        return std::nullopt;
    }
    const std::string parent = ListingParser::parentOf(folder);
    Json records = Json::array();
    records.get_ref<Json::array_t&>().reserve(list->size());
    for (auto& entry : *list) {
        std::string why;
        if (!ListingParser::isAcceptableEntry(entry, &why)) {
            Log::line(std::string(kDropped) + " " + why);
            continue;
        }
        // A const or lvalue answer is copied from. Only an rvalue answer, as from records(Json&&)
        // or the general reader, gives up its entries by move.
        if constexpr (std::is_const_v<std::remove_reference_t<Answer>> ||
                      std::is_lvalue_reference_v<Answer>) {
            records.push_back(entry);
        } else {
            records.push_back(std::move(entry));
        }
        // parent is set after the check and overwrites any parent the entry carried.
        records.back()["parent"] = parent;
    }
    return records;
}

std::optional<Json> recordsOf(simdjson::dom::element answer, const std::string& folder) {
    simdjson::dom::object root;
    if (answer.get_object().get(root) != simdjson::SUCCESS) {
        Log::line(std::string(kDropped) + " 列表不是对象");
        return std::nullopt;
    }
    // the last "childList" counts, as with any repeated key
    simdjson::dom::array list;
    // All fields are walked, so a later childList replaces an earlier one. If the last one is not
    // an array, found ends false.
    bool found = false;
    for (simdjson::dom::key_value_pair field : root) {
        if (field.key == "childList") {
            found = field.value.get_array().get(list) == simdjson::SUCCESS;
        }
    }
    if (!found) {
        Log::line(std::string(kDropped) + " 没有 childList 列表");
        return std::nullopt;
    }
    const Json parent = ListingParser::parentOf(folder);
    Json records = Json::array();
    auto& items = records.get_ref<Json::array_t&>();
    items.reserve(list.size());
    for (simdjson::dom::element entry : list) {
        std::string why;
        simdjson::dom::object fields;
        if (entry.get_object().get(fields) != simdjson::SUCCESS) {
            // A non-object entry is converted only so that isAcceptableEntry can write the reason
            // shown in the log.
            ListingParser::isAcceptableEntry(JsonReader::valueOf(entry), &why);
            Log::line(std::string(kDropped) + " " + why);
            continue;
        }
        // Each entry is converted in place and checked there; a refused one is popped again.
        items.push_back(JsonReader::objectOf(fields, 1));
        if (!ListingParser::isAcceptableEntry(items.back(), &why)) {
            items.pop_back();
            Log::line(std::string(kDropped) + " " + why);
            continue;
        }
        items.back()["parent"] = parent;
    }
    return records;
}

// The general reader, for the one kind of answer the fast one refuses and it accepts:
// integers beyond 64 bits, which it reads as floating-point numbers.
std::optional<Json> recordsOfGeneralReading(std::string_view text, const std::string& folder) {
    // Depth is measured before parsing, so a deeply nested answer is refused without reaching the
    // parser.
    if (JsonReader::nestingDepth(text) > JsonReader::kMaxDepth) {
        Log::line(std::string(kDropped) + " 回答嵌套太深");
        return std::nullopt;
    }
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        Log::line(std::string(kDropped) + " 回答不是 JSON");
        return std::nullopt;
    }
    return recordsOf(std::move(answer), folder);
}

}  // namespace

std::optional<Json> ListingParser::records(const Json& answer, const std::string& folder) {
    return recordsOf(answer, folder);
}

std::optional<Json> ListingParser::records(Json&& answer, const std::string& folder) {
    return recordsOf(std::move(answer), folder);
}

std::optional<Json> ListingParser::parse(std::string_view text, const std::string& folder) {
    text = JsonReader::withoutByteOrderMark(text);
    // A parser per call: its buffers are several times the answer's size, and a client
    // that once listed a huge folder should not keep them.
    simdjson::dom::parser parser;
    simdjson::dom::element answer;
    simdjson::error_code error = parser.parse(text.data(), text.size()).get(answer);
    // Only a number error goes to the general reader; any other simdjson error means the text is
    // not JSON.
    if (error == simdjson::NUMBER_ERROR) {
        return recordsOfGeneralReading(text, folder);
    }
    if (error != simdjson::SUCCESS) {
        Log::line(std::string(kDropped) + " 回答不是 JSON");
        return std::nullopt;
    }
    return recordsOf(answer, folder);
}

std::string ListingParser::parentOf(const std::string& folder) {
    // Examples: "/a" gives "/a/", "/a/" is returned as it is, and an empty folder gives "/".
    if (!folder.empty() && folder.back() == '/') {
        return folder;
    }
    return folder + "/";
}

bool ListingParser::isAcceptableEntry(const Json& entry, std::string* why) {
    // The reason is written only when the caller passed a place for it. The lambda returns false
    // so that each check can return it directly.
    auto refuse = [why](std::string reason) {
        if (why) {
            *why = std::move(reason);
        }
        return false;
    };
    if (!entry.is_object()) {
        std::string shown;
        appendShown(entry, shown);
        // Example: an array of 50 numbers stops once the text passes 80 bytes, then is cut to its
        // first 80 bytes followed by "...".
        if (shown.size() > kShownBytes) {
            shown = shown.substr(0, kShownBytes) + "...";
        }
        return refuse("条目不是对象: " + shown);
    }
    auto name = entry.find("name");
    if (name == entry.end()) {
        return refuse("条目没有 name");
    }
    if (!name->is_string()) {
        return refuse("条目的 name 不是文本");
    }
    const std::string& text = name->get_ref<const std::string&>();
    if (!Paths::isSafeName(text)) {
        return refuse("条目的 name 不能作为文件名: " + printable(text));
    }
    return true;
}

}  // namespace kelvo
