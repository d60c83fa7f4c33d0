#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Log.h"
#include "app/Value.h"
#include "beans/BaseBean.h"

namespace kelvo::test {

// Collects the log lines written while it lives.
struct LogCapture {
    LogCapture() {
        previous = Log::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { Log::setSink(previous); }
    bool contains(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
    Log::Sink previous;
};

// A bean with every mapped kind of field, "pid" included, and an object field.
class Sample : public BaseBean {
  public:
    std::string className() const override { return "Sample"; }
    const std::vector<BeanField>& fields() const override {
        static const std::vector<BeanField> table = {
            BeanField::text("name", &Sample::name),
            BeanField::int32("pid", &Sample::pid),
            BeanField::longInt("size", &Sample::size),
            BeanField::object("owner"),
        };
        return table;
    }
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<Sample>(); }

    std::optional<std::string> name;
    int32_t pid = 0;
    long size = 0;
};

// A bean with a field of a kind the mapping does not carry.
class Odd : public BaseBean {
  public:
    std::string className() const override { return "Odd"; }
    const std::vector<BeanField>& fields() const override {
        static const std::vector<BeanField> table = {
            BeanField::unsupported("ratio", "float"),
            BeanField::text("label", &Odd::label),
        };
        return table;
    }
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<Odd>(); }

    float ratio = 0;
    std::optional<std::string> label;
};

inline std::shared_ptr<Sample> sample(const std::string& name, int32_t id = 0, int32_t pid = 0) {
    auto bean = std::make_shared<Sample>();
    bean->name = name;
    bean->id = id;
    bean->pid = pid;
    return bean;
}

// Equality of JSON values whatever the order of object members.
inline bool sameJson(const Json& a, const Json& b) {
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Runs a command and returns what it printed on standard output.
inline std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    ::pclose(pipe);
    return output;
}

// The file as read by Python's plistlib, written back as JSON; null when it failed.
inline Json readWithPlistlib(const std::string& path) {
    std::string out = runCommand(
        "python3 -c 'import json,plistlib,sys; "
        "print(json.dumps(plistlib.load(open(sys.argv[1],\"rb\"))))' '" +
        path + "' 2>/dev/null");
    Json parsed = Json::parse(out, nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

}  // namespace kelvo::test
