/*
 * Starts one keyring daemon on a private bus per process and hands it out only once it answers.
 * shared() builds the object on first use and never deletes a started one, so the bus outlives
 * every client connection. start() gives the daemon home, data and runtime folders inside the
 * object's own temporary folder, then polls the Secret Service. enter() and leave() set and clear
 * the session bus variable around that polling and around a test's use.
 */
#include "support/PrivateKeyring.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/SecretService.h"
#include "support/Patience.h"

namespace kelvo::test {

PrivateKeyring* PrivateKeyring::shared() {
    // The static local is initialised once; after a failed start it stays nullptr, so later calls
    // do not try again.
    static PrivateKeyring* const keyring = [] {
        auto* made = new PrivateKeyring;
        if (!made->start()) {
            delete made;
            return static_cast<PrivateKeyring*>(nullptr);
        }
        return made;
    }();
    return keyring;
}

void PrivateKeyring::enter() const {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address().c_str(), 1);
}

void PrivateKeyring::leave() {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool PrivateKeyring::start() {
    if (!bus_.running()) {
        return false;
    }
    const std::string run = files_.path() + "/run";
    ::mkdir(run.c_str(), 0700);
    // --unlock reads the keyring's password from standard input and makes the keyring with it
    daemon_ = PrivateBus::spawn(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
        {"DBUS_SESSION_BUS_ADDRESS=" + address(), "HOME=" + files_.path(),
         "XDG_DATA_HOME=" + files_.path() + "/data", "XDG_RUNTIME_DIR=" + run},
        "kelvo-test-keyring");
    if (daemon_ <= 0) {
        return false;
    }
    enter();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
    bool answers = false;
    while (!answers && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A daemon that has already exited will never answer, so the wait ends now instead of at
        // the deadline.
        if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
            break;
        }
        std::string password;
        // Any answer other than Failed counts as the service being reachable on the bus.
        answers = SecretService::lookup(files_.path(), password, nullptr) !=
                  SecretService::Answer::Failed;
        if (!answers) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Cleared again so that tests which never call enter() keep finding no session bus.
    leave();
    return answers;
}

}  // namespace kelvo::test
