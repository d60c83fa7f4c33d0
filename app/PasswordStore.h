#pragma once

#include <string>

namespace kelvo {

// The remembered password for automatic sign-in, shared by the tablet and the command line.
// It is kept in the desktop's secret store (SecretService) where one answers, else in a file
// of its own beside the stores ("<base folder>/data/passWord.secret", mode 0600). A password
// left in the file while no secret store answered moves into the store once one does.
class PasswordStore {
  public:
    // The file kept when no secret store answers.
    static std::string path();
    // The remembered password, "" when none is kept.
    static std::string read();
    // Keeps `password`; an empty one forgets it in both places. False when it could be kept
    // nowhere.
    static bool write(const std::string& password);
};

}  // namespace kelvo
