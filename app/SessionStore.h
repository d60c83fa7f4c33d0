#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo {

// The process-wide session store: "client", "secret", "session", "userPath",
// "deviceIPAdress". Written on the main thread; read from the thumbnail workers too,
// so every access takes the lock.
class SessionStore {
  public:
    std::optional<std::string> get(const std::string& key) const;
    // The stored text, or "" when the key is absent.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);

  private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> values_;
};

}  // namespace kelvo
