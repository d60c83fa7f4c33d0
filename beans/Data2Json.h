#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Value.h"
#include "beans/BaseBean.h"

namespace kelvo {

// Turns beans into JSON objects of texts and back, working only from each class's field
// table. The JSON written is compact; strings escape only the double quote, the backslash
// and control characters and carry "/" and every other character as UTF-8 text.
// A bean class is named by a prototype bean of it (`make()` creates the new ones) or by the
// template argument.
class Data2Json {
  public:
    // The mapped own fields in declaration order, then "id".
    static Json bean2Dict(const BaseBean& bean);
    static std::string bean2Json(const BaseBean& bean);
    static std::string list2Json(const BaseBean::List& beans);
    // Every value becomes a JSON string of its value text; anything but an object gives "{}".
    static std::string dict2Json(const Json& dict);
    // An empty object when the text is not a JSON object.
    static Json json2Dict(const std::string& json);

    static std::shared_ptr<BaseBean> dict2Bean(const Json& dict, const BaseBean& prototype);
    static std::shared_ptr<BaseBean> json2Bean(const std::string& json, const BaseBean& prototype);
    static BaseBean::List json2Array(const std::string& json, const BaseBean& prototype);

    template <class T>
    static std::shared_ptr<T> dict2Bean(const Json& dict) {
        auto bean = std::make_shared<T>();
        fill(*bean, dict);
        return bean;
    }
    template <class T>
    static std::shared_ptr<T> json2Bean(const std::string& json) {
        return dict2Bean<T>(json2Dict(json));
    }

    // Sets the bean's fields from the members of a map (see dict2Bean).
    static void fill(BaseBean& bean, const Json& dict);
    // "string", "int", "longLong" or "".
    static std::string getType(const BaseBean& bean, const std::string& field);
    // A member's value as text: a string as it is, a number as its decimal text, true and
    // false as "1" and "0", null as "", a list or map as its compact JSON.
    static std::string valueText(const Json& value);
    // A JSON string literal of the text (quotes included).
    static std::string quote(const std::string& text);
};

}  // namespace kelvo
