#pragma once

#include <optional>
#include <string>

namespace kelvo {

// The home directory and the checks every name passes before it becomes a path.
class Paths {
  public:
    // $KELVO_HOME, else $XDG_DATA_HOME/kelvo-tablet, else ~/.local/share/kelvo-tablet.
    static std::string home();
    // The home directory joined with "Library/Caches/ZENT".
    static std::string baseFolder();

    // A name that can stand as one entry of a folder: not empty, not "." or "..", and
    // without "/", "\\" or NUL. Names from the service or the user must pass it.
    static bool isSafeName(const std::string& name);
    // folder + "/" + name when the name is safe.
    static std::optional<std::string> join(const std::string& folder, const std::string& name);
    // A name made safe to stand as one folder entry: "/", "\\", NUL and control characters
    // become "_", and a name that is empty, "." or ".." gets a leading "_".
    static std::string neutralise(const std::string& name);

    // Creates the folder and its missing parents, the new ones with mode 0700.
    static bool ensureFolder(const std::string& path, std::string* error = nullptr);
    static bool exists(const std::string& path);
    static bool isFolder(const std::string& path);
    // The file's size, or -1 when it is absent or not a regular file.
    static long long fileSize(const std::string& path);
    // The last component of a "/"-separated path and what stands before it.
    static std::string lastComponent(const std::string& path);
    static std::string deletingLastComponent(const std::string& path);
};

}  // namespace kelvo
