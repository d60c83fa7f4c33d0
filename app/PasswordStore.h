#pragma once

#include <string>

namespace kelvo {

// The remembered password for automatic sign-in, kept out of the settings record in a file
// of its own beside the stores ("<base folder>/data/passWord.secret", mode 0600), shared by
// the tablet and the command line.
class PasswordStore {
  public:
    static std::string path();
    // The remembered password, "" when none is kept.
    static std::string read();
    // Keeps `password`; an empty one removes the file. False when it cannot be written.
    static bool write(const std::string& password);
};

}  // namespace kelvo
