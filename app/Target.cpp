#include "app/Target.h"

namespace kelvo {

bool Target::hasHandler(const std::string& name) const {
    return handlers_.count(name) != 0;
}

bool Target::call(const std::string& name, const Value& argument) {
    auto found = handlers_.find(name);
    if (found == handlers_.end() || !acceptsCalls()) {
        return false;
    }
    // a copy, so that a handler may replace its own entry while it runs
    Handler handler = found->second;
    handler(argument);
    return true;
}

void Target::handle(const std::string& name, Handler handler) {
    handlers_[name] = std::move(handler);
}

}  // namespace kelvo
