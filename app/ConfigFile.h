#pragma once

#include <map>
#include <optional>
#include <string>

namespace kelvo {

// kelvo.conf: an INI file shared by the client programs and kelvo-server. A missing key
// takes its built-in default. Looked up as --config FILE, then $KELVO_CONFIG, then
// $XDG_CONFIG_HOME/kelvo/kelvo.conf (an empty $KELVO_CONFIG means the defaults alone).
class ConfigFile {
  public:
    // The built-in defaults.
    ConfigFile();

    // The configuration of the process, loaded from the lookup order on first use.
    static const ConfigFile& current();
    // Loads the process's configuration: from `explicitPath` when given (--config), else
    // from the lookup order. False with `error` set when a file named cannot be read;
    // the defaults then stay in force.
    static bool load(const std::optional<std::string>& explicitPath, std::string* error = nullptr);
    // Replaces the process's configuration (tests).
    static void install(const ConfigFile& config);

    // Parses INI text over the defaults: "[section]", "key = value", comments after ";"
    // or "#" at the start of a line or after white space.
    static ConfigFile parse(const std::string& text);
    // The path that was read, "" for the defaults alone.
    const std::string& sourcePath() const { return sourcePath_; }

    std::string value(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, const std::string& value);

    std::string appSecret() const { return value("app", "appSecret"); }
    std::string moxApp() const { return value("app", "MOX_APP"); }
    std::string di() const { return value("app", "DI"); }
    // Endpoint addresses always end with "/".
    std::string rest() const { return endpoint("rest"); }
    std::string auth() const { return endpoint("auth"); }
    std::string accountWeb() const { return endpoint("account_web"); }
    std::string ipEcho() const { return endpoint("ip_echo"); }
    std::string feedback() const { return value("endpoints", "feedback"); }
    std::string model() const { return value("device", "model"); }
    std::string album() const { return value("device", "album"); }

  private:
    std::string endpoint(const std::string& key) const;

    std::map<std::string, std::string> values_;  // "section.key" -> value
    std::string sourcePath_;
};

}  // namespace kelvo
