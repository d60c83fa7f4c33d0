#include "files/ListingParser.h"

#include <type_traits>

#include "app/Log.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

const char* kDropped = "出异常了...";
constexpr std::size_t kShownBytes = 80;

// for log lines: a name with NUL or control bytes stays on one line and readable
std::string printable(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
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
        if constexpr (std::is_const_v<std::remove_reference_t<Answer>> ||
                      std::is_lvalue_reference_v<Answer>) {
            records.push_back(entry);
        } else {
            records.push_back(std::move(entry));
        }
        records.back()["parent"] = parent;
    }
    return records;
}

}  // namespace

std::optional<Json> ListingParser::records(const Json& answer, const std::string& folder) {
    return recordsOf(answer, folder);
}

std::optional<Json> ListingParser::records(Json&& answer, const std::string& folder) {
    return recordsOf(std::move(answer), folder);
}

std::optional<Json> ListingParser::parse(std::string_view text, const std::string& folder) {
    Json answer = Json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        Log::line(std::string(kDropped) + " 回答不是 JSON");
        return std::nullopt;
    }
    return records(std::move(answer), folder);
}

std::string ListingParser::parentOf(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') {
        return folder;
    }
    return folder + "/";
}

bool ListingParser::isAcceptableEntry(const Json& entry, std::string* why) {
    auto refuse = [why](std::string reason) {
        if (why) {
            *why = std::move(reason);
        }
        return false;
    };
    if (!entry.is_object()) {
        std::string shown = entry.dump(-1, ' ', true, Json::error_handler_t::replace);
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
