#pragma once

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include <nlohmann/json.hpp>

namespace kelvo {

using Json = nlohmann::ordered_json;

// The one argument a callback carries: nothing, a text, a JSON value (record, list,
// map) or a shared object (FileInfo, UserInfo, a view).
class Value {
  public:
    enum class Kind { None, Text, Json, Object };

    Value() = default;
    Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    Value(const char* text) : kind_(Kind::Text), text_(text) {}
    Value(kelvo::Json json) : kind_(Kind::Json), json_(std::move(json)) {}
    template <class T>
    Value(std::shared_ptr<T> object)
        : kind_(object ? Kind::Object : Kind::None), object_(object), type_(typeid(T)) {}

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool isText() const { return kind_ == Kind::Text; }
    bool isJson() const { return kind_ == Kind::Json; }
    bool isObject() const { return kind_ == Kind::Object; }

    // Empty text / null JSON when the value is of another kind.
    const std::string& text() const { return text_; }
    const kelvo::Json& json() const { return json_; }

    // The object when it was stored as exactly this type, else null.
    template <class T>
    std::shared_ptr<T> object() const {
        if (kind_ != Kind::Object || type_ != std::type_index(typeid(T))) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(object_);
    }

    // For log lines: the text, the compact JSON, or the object's type.
    std::string describe() const;

  private:
    Kind kind_ = Kind::None;
    std::string text_;
    kelvo::Json json_;
    std::shared_ptr<void> object_;
    std::type_index type_ = std::type_index(typeid(void));
};

}  // namespace kelvo
