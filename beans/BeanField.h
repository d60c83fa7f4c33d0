#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo {

class BaseBean;

// One entry of a bean class's field table: the field's name, its kind and how to write it
// to (and read it from) the text that stands for it in the bean's JSON form. Only texts,
// 32-bit integers and longs are mapped; the other kinds are listed so that the mapping
// knows the field exists and skips it.
class BeanField {
  public:
    enum class Kind {
        Text,         // std::optional<std::string>; no text at all is written "(null)"
        Int,          // int32_t, "%d"
        Long,         // long, "%ld"
        Object,       // an object that is not a text: skipped silently
        Unsupported,  // a scalar of another kind (float, char, ...): skipped with a log line
    };

    template <class B>
    static BeanField text(std::string name, std::optional<std::string> B::*member) {
        BeanField field(std::move(name), Kind::Text, "");
        field.format_ = [member](const BaseBean& bean) {
            const auto& value = static_cast<const B&>(bean).*member;
            return value ? *value : std::string("(null)");
        };
        field.assign_ = [member](BaseBean& bean, const std::string& value) {
            static_cast<B&>(bean).*member = value;
        };
        return field;
    }

    template <class B>
    static BeanField int32(std::string name, int32_t B::*member) {
        BeanField field(std::move(name), Kind::Int, "");
        field.format_ = [member](const BaseBean& bean) {
            return std::to_string(static_cast<const B&>(bean).*member);
        };
        field.assign_ = [member](BaseBean& bean, const std::string& value) {
            static_cast<B&>(bean).*member = readInt32(value);
        };
        return field;
    }

    template <class B>
    static BeanField longInt(std::string name, long B::*member) {
        BeanField field(std::move(name), Kind::Long, "");
        field.format_ = [member](const BaseBean& bean) {
            return std::to_string(static_cast<const B&>(bean).*member);
        };
        field.assign_ = [member](BaseBean& bean, const std::string& value) {
            static_cast<B&>(bean).*member = readLong(value);
        };
        return field;
    }

    static BeanField object(std::string name) {
        return BeanField(std::move(name), Kind::Object, "");
    }
    // `kindName` names the kind in the log line, e.g. "float".
    static BeanField unsupported(std::string name, std::string kindName) {
        return BeanField(std::move(name), Kind::Unsupported, std::move(kindName));
    }

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    const std::string& kindName() const { return kindName_; }
    bool isMapped() const {
        return kind_ == Kind::Text || kind_ == Kind::Int || kind_ == Kind::Long;
    }
    // "string", "int", "longLong" or "".
    std::string typeName() const;

    // The field's value as it is written in the JSON form; "" for an unmapped field.
    std::string format(const BaseBean& bean) const;
    // Sets the field from a value text: a text as it is, a number read by the number rule.
    // Does nothing for an unmapped field.
    void assign(BaseBean& bean, const std::string& value) const;

    // The number rule: leading white space is skipped, an optional sign taken, then the
    // decimal digits up to the first other character; no digits give 0; a value out of
    // range gives the largest or smallest value of the kind.
    static long long readNumber(std::string_view text, long long smallest, long long largest);
    static int32_t readInt32(std::string_view text);
    static long readLong(std::string_view text);

  private:
    BeanField(std::string name, Kind kind, std::string kindName)
        : name_(std::move(name)), kind_(kind), kindName_(std::move(kindName)) {}

    std::string name_;
    Kind kind_;
    std::string kindName_;
    std::function<std::string(const BaseBean&)> format_;
    std::function<void(BaseBean&, const std::string&)> assign_;
};

}  // namespace kelvo
