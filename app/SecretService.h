#pragma once

#include <string>

namespace kelvo {

// The desktop's secret store: the Secret Service of the session's D-Bus (a keyring daemon),
// asked through libsecret. An entry is one password, found by the base folder it belongs
// to, so two homes on one desktop keep two passwords.
class SecretService {
  public:
    enum class Answer { Found, Missing, Failed };

    // Whether there is a session bus to ask: $DBUS_SESSION_BUS_ADDRESS or the user bus in
    // $XDG_RUNTIME_DIR, and $KELVO_PASSWORD_STORE is not "file". Without one nothing is asked,
    // so no bus is ever started only to ask.
    static bool reachable();

    // Failed (with the reason in `error`) when no Secret Service answers.
    static Answer lookup(const std::string& home, std::string& password, std::string* error);
    static bool store(const std::string& home, const std::string& password, std::string* error);
    // True when no entry is left for `home`, whether one was there or not.
    static bool clear(const std::string& home, std::string* error);
};

}  // namespace kelvo
