/*
 * Builds a configuration as a flat map of "section.key" strings, starting from built-in defaults
 * and overlaying whatever an INI text sets, and keeps the process's copy in a global optional
 * under a mutex. load() picks the path (explicit, else the environment lookup), parses it or keeps
 * the defaults, and installs the result. current() loads lazily on first use, and install()
 * replaces the copy outright.
 */
#include "app/ConfigFile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "app/Paths.h"

namespace kelvo {

namespace {

std::mutex g_lock;
std::optional<ConfigFile> g_current;

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string withoutComment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A comment sign only counts at the line start or after a space or tab, so "a=b#c" keeps
        // "#c" in its value while "a=b #c" drops it.
        if ((line[i] == ';' || line[i] == '#') &&
            (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::optional<std::string> lookupPath() {
    if (const char* path = std::getenv("KELVO_CONFIG")) {
        // A set but empty KELVO_CONFIG returns none, meaning no file and defaults only, and skips
        // the XDG and HOME lookup.
        if (!*path) {
            return std::nullopt;
        }
        return std::string(path);
    }
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        configHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        configHome = std::string(home) + "/.config";
    } else {
        return std::nullopt;
    }
    std::string path = configHome + "/kelvo/kelvo.conf";
    // The default location is used only when it exists; its absence is not an error, unlike an
    // unreadable explicit path.
    if (!Paths::exists(path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

ConfigFile::ConfigFile() {
    set("app", "appSecret", "kelvo-local-app-secret");
    set("app", "MOX_APP", "1001");
    set("app", "DI", "kelvo-tablet");
    set("endpoints", "rest", "http://127.0.0.1:8580/");
    set("endpoints", "auth", "http://127.0.0.1:8580/");
    set("endpoints", "account_web", "http://127.0.0.1:8580/");
    set("endpoints", "ip_echo", "");
    set("endpoints", "feedback", "feedback@kelvo.invalid");
    set("device", "model", "");
    set("device", "album", "");
}

const ConfigFile& ConfigFile::current() {
    {
        std::lock_guard lock(g_lock);
        if (g_current) {
            return *g_current;
        }
    }
    // load() takes the global lock itself, so it runs only after the first guard has been
    // released.
    load(std::nullopt);
    std::lock_guard lock(g_lock);
    return *g_current;
}

bool ConfigFile::load(const std::optional<std::string>& explicitPath, std::string* error) {
    std::optional<std::string> path = explicitPath ? explicitPath : lookupPath();
    ConfigFile config;
    bool ok = true;
    if (path) {
        // any readable file will do, /dev/null included
        std::ifstream in(*path, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // parse() starts from a fresh default ConfigFile, so keys the file omits keep their
            // defaults.
            config = parse(text);
            config.sourcePath_ = *path;
        } else {
            ok = false;
            if (error) {
                *error = "无法读取配置文件 " + *path;
            }
        }
    }
    std::lock_guard lock(g_lock);
    // On a read failure the defaults are still installed, replacing any configuration loaded
    // earlier.
    g_current = config;
    return ok;
}

void ConfigFile::install(const ConfigFile& config) {
    std::lock_guard lock(g_lock);
    g_current = config;
}

ConfigFile ConfigFile::parse(const std::string& text) {
    ConfigFile config;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = trim(withoutComment(line));
        if (line.empty()) {
            continue;
        }
        // A line that both starts with "[" and ends with "]" is a section header; keys before any
        // header go into the empty section, stored as ".key".
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        // Only the first "=" splits, so "url = a=b" sets url to "a=b"; a repeated key overwrites
        // the earlier value.
        config.set(section, trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return config;
}

std::string ConfigFile::value(const std::string& section, const std::string& key) const {
    auto found = values_.find(section + "." + key);
    return found == values_.end() ? std::string() : found->second;
}

void ConfigFile::set(const std::string& section, const std::string& key, const std::string& value) {
    values_[section + "." + key] = value;
}

std::string ConfigFile::endpoint(const std::string& key) const {
    std::string address = value("endpoints", key);
    if (!address.empty() && address.back() != '/') {
        address.push_back('/');
    }
    return address;
}

}  // namespace kelvo
