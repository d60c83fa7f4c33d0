/*
 * Converts beans to and from JSON using only each class's field table. Writing formats every
 * mapped field and then the id, all as texts. Reading walks the members of a parsed object, finds
 * each field by name and assigns the member's value text. Values are reduced to texts in both
 * directions, so numbers and booleans travel as strings.
 */
#include "beans/Data2Json.h"

#include "app/Log.h"

namespace kelvo {

namespace {

std::string dump(const Json& value) {
    // invalid UTF-8 in a text becomes U+FFFD rather than failing the whole record
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void removeAll(std::string& text, const std::string& part) {
    // Searching again from the erase point removes every occurrence: "a<null>b<null>" becomes
    // "ab".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

// Only names the member in the "no found" log line: "userName" gives "setUserName".
std::string setterName(const std::string& member) {
    std::string name = member;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return "set" + name;
}

}  // namespace

Json Data2Json::bean2Dict(const BaseBean& bean) {
    Json dict = Json::object();
    for (const auto& field : bean.fields()) {
        // Unsupported fields are logged on every conversion; Object fields fail isMapped and are
        // left out silently.
        if (field.kind() == BeanField::Kind::Unsupported) {
            Log::line("不支持的字段类型!" + field.kindName());
            continue;
        }
        if (field.isMapped()) {
            dict[field.name()] = field.format(bean);
        }
    }
    dict["id"] = std::to_string(bean.id);
    return dict;
}

std::string Data2Json::bean2Json(const BaseBean& bean) {
    return dict2Json(bean2Dict(bean));
}

std::string Data2Json::list2Json(const BaseBean::List& beans) {
    std::string json = "[";
    bool first = true;
    for (const auto& bean : beans) {
        if (!bean) {
            continue;
        }
        if (!first) {
            json += ",";
        }
        json += bean2Json(*bean);
        first = false;
    }
    return json + "]";
}

std::string Data2Json::dict2Json(const Json& dict) {
    if (!dict.is_object()) {
        return "{}";
    }
    Json texts = Json::object();
    for (const auto& [name, value] : dict.items()) {
        // Every value becomes its text, so {"id":3,"ok":true} is written as {"id":"3","ok":"1"}.
        texts[name] = valueText(value);
    }
    return dump(texts);
}

Json Data2Json::json2Dict(const std::string& json) {
    Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return Json::object();
    }
    return parsed;
}

void Data2Json::fill(BaseBean& bean, const Json& dict) {
    if (!dict.is_object()) {
        // Anything but an object leaves the fields as they are and only resets id.
        bean.id = 0;
        return;
    }
    for (const auto& [name, value] : dict.items()) {
        // field() also finds "id", so an "id" member is assigned here and then read again below.
        const BeanField* field = bean.field(name);
        if (!field) {
            Log::line(bean.className() + " " + setterName(name) + " no found");
            continue;
        }
        std::string text = valueText(value);
        // "<null>" is dropped from every value: "<null>" assigns "" and "a<null>b" assigns "ab".
        removeAll(text, "<null>");
        field->assign(bean, text);
    }
    auto id = dict.find("id");
    if (id == dict.end()) {
        // A map without "id" gives id 0, even if the bean had an id before.
        bean.id = 0;
        return;
    }
    std::string text = valueText(*id);
    removeAll(text, "<null>");
    bean.id = BeanField::readInt32(text);
}

std::shared_ptr<BaseBean> Data2Json::dict2Bean(const Json& dict, const BaseBean& prototype) {
    auto bean = prototype.make();
    fill(*bean, dict);
    return bean;
}

std::shared_ptr<BaseBean> Data2Json::json2Bean(const std::string& json, const BaseBean& prototype) {
    return dict2Bean(json2Dict(json), prototype);
}

BaseBean::List Data2Json::json2Array(const std::string& json, const BaseBean& prototype) {
    std::string text = json;
    // JSON has no \' escape, so the backslash before each single quote is erased before parsing:
    // it\'s becomes it's. The ++at steps past the quote.
    for (auto at = text.find("\\'"); at != std::string::npos; at = text.find("\\'", at)) {
        text.erase(at, 1);
        ++at;
    }
    BaseBean::List beans;
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return beans;
    }
    for (const auto& element : parsed) {
        // An element that is not an object still yields a bean, with default fields and id 0.
        beans.push_back(dict2Bean(element, prototype));
    }
    return beans;
}

std::string Data2Json::getType(const BaseBean& bean, const std::string& field) {
    const BeanField* found = bean.field(field);
    return found ? found->typeName() : std::string();
}

std::string Data2Json::valueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return value.get<bool>() ? "1" : "0";
        case Json::value_t::null:
        case Json::value_t::discarded:
            return "";
        default:
            // Numbers, arrays and objects become compact JSON, so 1.5 gives "1.5".
            return dump(value);
    }
}

std::string Data2Json::quote(const std::string& text) {
    return dump(Json(text));
}

}  // namespace kelvo
