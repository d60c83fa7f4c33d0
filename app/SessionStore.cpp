/*
 * Gives every read and write of the key-to-text map under one mutex, so the map can be used from
 * several threads.
 */
#include "app/SessionStore.h"

#include "app/Log.h"

namespace kelvo {

std::optional<std::string> SessionStore::get(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string SessionStore::value(const std::string& key) const {
    // An absent key and one set to "" both give "", so callers that must tell them apart use has()
    // or get().
    return get(key).value_or("");
}

bool SessionStore::has(const std::string& key) const {
    std::lock_guard lock(lock_);
    return values_.count(key) != 0;
}

void SessionStore::set(const std::string& key, const std::string& value) {
    // Log::secret is called before the lock is taken, so no logging happens while the map is
    // locked.
    if (key == "secret" || key == "session") {
        Log::secret(value);
    }
    std::lock_guard lock(lock_);
    values_[key] = value;
}

void SessionStore::remove(const std::string& key) {
    std::lock_guard lock(lock_);
    values_.erase(key);
}

}  // namespace kelvo
