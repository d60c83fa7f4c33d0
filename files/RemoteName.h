#pragma once

#include <functional>
#include <string>

namespace kelvo {

// The names a put gives entries of the service: which the service takes, and the free name
// under which a new entry stands beside one of the same name.
class RemoteName {
  public:
    // Whether the service takes `name` as one entry: a safe name (Paths::isSafeName) of at
    // most 255 bytes of UTF-8 without control characters.
    static bool accepts(const std::string& name);
    // `name` with " (1)", " (2)", ... before its extension, whichever `taken` refuses first;
    // a name without a dot, or whose only dot leads it, gets the number at its end.
    static std::string freeName(const std::string& name,
                                const std::function<bool(const std::string&)>& taken);
    // Whether an entry under a free name can be renamed to `name`: the service's rename keeps
    // the file's last extension, so what stands before it must itself be a safe name.
    static bool renamable(const std::string& name);
    // What a rename is given to reach `name`: the name without its last extension.
    static std::string stem(const std::string& name);
};

}  // namespace kelvo
