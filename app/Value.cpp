/*
 * Renders a value for log lines; JSON is dumped compact, with invalid UTF-8 replaced instead of
 * throwing.
 */
#include "app/Value.h"

namespace kelvo {

std::string Value::describe() const {
    switch (kind_) {
        case Kind::None:
            return "(null)";
        case Kind::Text:
            return text_;
        case Kind::Json:
            return json_.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Kind::Object:
            return std::string("<") + type_.name() + ">";
    }
    return {};
}

}  // namespace kelvo
