#include "app/PasswordStore.h"

#include <unistd.h>

#include "app/AtomicFile.h"
#include "app/Log.h"
#include "app/Paths.h"

namespace kelvo {

std::string PasswordStore::path() {
    return Paths::baseFolder() + "/data/passWord.secret";
}

std::string PasswordStore::read() {
    std::string password;
    if (!AtomicFile::read(path(), password)) {
        return "";
    }
    Log::secret(password);
    return password;
}

bool PasswordStore::write(const std::string& password) {
    if (password.empty()) {
        return ::unlink(path().c_str()) == 0 || !Paths::exists(path());
    }
    Log::secret(password);
    // AtomicFile writes through a temporary made by mkstemp: 0600 from the start
    return Paths::ensureFolder(Paths::baseFolder() + "/data") &&
           AtomicFile::write(path(), password);
}

}  // namespace kelvo
