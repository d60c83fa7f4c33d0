/*
 * Stores, finds and clears one password per home folder in the session's Secret Service through
 * libsecret's synchronous calls. Every entry uses one schema with a single string attribute
 * "home", so the folder is the key. takeError turns each GError into the caller's error text and
 * frees it.
 */
#include "app/SecretService.h"

#include <libsecret/secret.h>

#include <cstdlib>

#include "app/Paths.h"

namespace kelvo {

namespace {

// The label the store shows for each entry it creates.
constexpr const char* kLabel = "Kelvo 自动登录密码";

const SecretSchema* schema() {
    // Made once on first use and kept for the life of the process; nullptr ends the attribute
    // list.
    static const SecretSchema* const kSchema = secret_schema_new(
        "org.kelvo.Password", SECRET_SCHEMA_NONE, "home", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return kSchema;
}

// Hands the error's message over and frees it; true when there was one.
bool takeError(GError* failure, std::string* error) {
    if (failure == nullptr) {
        return false;
    }
    // A null `error` lets callers ignore the reason while the GError is still freed.
    if (error != nullptr) {
        *error = failure->message;
    }
    g_error_free(failure);
    return true;
}

}  // namespace

bool SecretService::reachable() {
    const char* choice = std::getenv("KELVO_PASSWORD_STORE");
    // Setting $KELVO_PASSWORD_STORE to "file" turns the Secret Service off even when a bus exists.
    if (choice != nullptr && std::string(choice) == "file") {
        return false;
    }
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a bus address, the user bus socket at $XDG_RUNTIME_DIR/bus counts, e.g.
    // /run/user/1000/bus.
    return runtime != nullptr && *runtime != '\0' && Paths::exists(std::string(runtime) + "/bus");
}

SecretService::Answer SecretService::lookup(const std::string& home, std::string& password,
                                            std::string* error) {
    GError* failure = nullptr;
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &failure, "home", home.c_str(), nullptr);
    // An error is checked before the result, because a failed lookup also returns null and would
    // otherwise look like Missing.
    if (takeError(failure, error)) {
        return Answer::Failed;
    }
    if (found == nullptr) {
        return Answer::Missing;
    }
    password = found;
    secret_password_free(found);
    return Answer::Found;
}

bool SecretService::store(const std::string& home, const std::string& password,
                          std::string* error) {
    GError* failure = nullptr;
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kLabel, password.c_str(),
                                   nullptr, &failure, "home", home.c_str(), nullptr);
    // Success needs both: no GError and a true return.
    return !takeError(failure, error) && stored;
}

bool SecretService::clear(const std::string& home, std::string* error) {
    GError* failure = nullptr;
    secret_password_clear_sync(schema(), nullptr, &failure, "home", home.c_str(), nullptr);
    return !takeError(failure, error);
}

}  // namespace kelvo
