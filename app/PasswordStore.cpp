/*
 * Chooses between the secret service and the file for the remembered password. read prefers a
 * password found in the secret store and then deletes the file copy; when the store has none it
 * tries to move the file's password in; otherwise the file's text is returned. write uses the
 * secret service when it is reachable and removes the file, else writes the file atomically; each
 * password read or written is registered with Log::secret.
 */
#include "app/PasswordStore.h"

#include <unistd.h>

#include "app/AtomicFile.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/SecretService.h"

namespace kelvo {

namespace {

bool removeFile(const std::string& path) {
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || !Paths::exists(path);
}

void noteUnanswered(const std::string& error) {
    Log::line("系统密钥环未应答(" + error + ")，记住的密码保存在文件 " + PasswordStore::path());
}

}  // namespace

std::string PasswordStore::path() {
    return Paths::baseFolder() + "/data/passWord.secret";
}

std::string PasswordStore::read() {
    std::string password;
    const bool inFile = AtomicFile::read(path(), password);
    if (SecretService::reachable()) {
        std::string kept;
        std::string error;
        // A password found in the store wins even when the file holds a different one.
        switch (SecretService::lookup(Paths::baseFolder(), kept, &error)) {
            case SecretService::Answer::Found:
                Log::secret(kept);
                if (inFile) {
                    removeFile(path());
                }
                return kept;
            case SecretService::Answer::Missing:
                // a password kept while the store did not answer moves over now
                if (inFile && SecretService::store(Paths::baseFolder(), password, &error)) {
                    removeFile(path());
                }
                // When storing fails the file stays, and its password is still returned below.
                break;
            case SecretService::Answer::Failed:
                break;
        }
    }
    if (!inFile) {
        return "";
    }
    Log::secret(password);
    return password;
}

bool PasswordStore::write(const std::string& password) {
    std::string error;
    const bool reachable = SecretService::reachable();
    if (password.empty()) {
        // An unreachable store counts as cleared; true only when the file is gone as well.
        const bool cleared = !reachable || SecretService::clear(Paths::baseFolder(), &error);
        if (!cleared) {
            Log::line("系统密钥环未能清除记住的密码: " + error);
        }
        return removeFile(path()) && cleared;
    }
    Log::secret(password);
    if (reachable) {
        if (SecretService::store(Paths::baseFolder(), password, &error)) {
            // Once stored, the result depends only on removing the old file copy.
            return removeFile(path());
        }
        // Falls through to the file below, so the password is kept even when the store refuses it.
        noteUnanswered(error);
    }
    // AtomicFile writes through a temporary made by mkstemp: 0600 from the start
    return Paths::ensureFolder(Paths::baseFolder() + "/data") &&
           AtomicFile::write(path(), password);
}

}  // namespace kelvo
