/*
 * Creates temporary folders and points the process's home variables at them. TempFolder names each
 * folder through mkdtemp and removes it recursively when destroyed. TempHome swaps KELVO_HOME for
 * its lifetime and clears the stored userPath on both entry and exit, so the document folder
 * follows the variable. isolateProcessHome keeps one folder for the whole run.
 */
#include "support/TempHome.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "app/IZENTCommon.h"

namespace kelvo::test {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Without a folder, no test built on it can run, so the program aborts instead of handing out
    // an empty path.
    if (::mkdtemp(name.data()) == nullptr) {
        std::abort();
    }
    path_ = name.data();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws, even when a test has already removed the
    // folder.
    std::filesystem::remove_all(path_, ignored);
}

TempHome::TempHome() : folder_("kelvo-home") {
    const char* previous = std::getenv("KELVO_HOME");
    previous_ = previous ? previous : "";
    ::setenv("KELVO_HOME", folder_.path().c_str(), 1);
    IZENTCommon::session().remove("userPath");
}

TempHome::~TempHome() {
    ::setenv("KELVO_HOME", previous_.c_str(), 1);
    IZENTCommon::session().remove("userPath");
}

std::string TempFolder::file(const std::string& name, const std::string& bytes) const {
    std::string path = path_ + "/" + name;
    writeFile(path, bytes);
    return path;
}

void isolateProcessHome() {
    static TempFolder processHome("kelvo-test-home");
    ::setenv("HOME", processHome.path().c_str(), 1);
    ::setenv("KELVO_HOME", processHome.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (processHome.path() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (processHome.path() + "/config").c_str(), 1);
    ::setenv("KELVO_CONFIG", "", 1);
    // no desktop session either: the remembered password never reaches the user's keyring
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string runtime = processHome.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Each 64-bit draw fills eight bytes, low byte first; for size 10, the second draw supplies
    // only two bytes and the rest is dropped.
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
            bytes[i + j] = static_cast<char>(word >> (8 * j));
        }
    }
    return bytes;
}

}  // namespace kelvo::test
