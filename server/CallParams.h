#pragma once

#include <map>
#include <optional>
#include <string>

namespace kelvo::server {

// The parameters of a call, read from the raw query text of its address.
//
// The client sends values unescaped where they hold "&", "=" or "+", so the query is split only
// at an "&" that is followed by a parameter name the protocol knows and "="; "+" stays "+"
// (it is never read as a space). Percent escapes are decoded as UTF-8 bytes.
class CallParams {
  public:
    // None with `error` set when a parameter appears twice (its signature would be ambiguous).
    static std::optional<CallParams> parse(const std::string& query, std::string* error);
    static std::string percentDecode(const std::string& text);
    // The query part of a request target ("" when there is none).
    static std::string queryOf(const std::string& target);
    static bool isKnownName(const std::string& name);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::string get(const std::string& name) const;
    const std::map<std::string, std::string>& values() const { return values_; }
    void set(const std::string& name, const std::string& value) { values_[name] = value; }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace kelvo::server
