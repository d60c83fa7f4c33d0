#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"

namespace kelvo::server {

// Accounts, registered clients and sessions. Passwords are kept only as the Digest HA1,
// MD5("name:MOX Passport:password").
class Accounts {
  public:
    static constexpr const char* kRealm = "MOX Passport";
    static constexpr long long kDefaultCapacity = 10LL * 1024 * 1024 * 1024;
    static constexpr long long kSessionIdleSeconds = 30LL * 24 * 3600;

    struct User {
        long long id = 0;
        std::string name;
        std::string ha1;
        long long capacity = 0;
    };
    struct Session {
        std::string id;
        std::string secret;
        long long userId = 0;
    };
    struct Client {
        std::string id;
        std::string secret;
    };

    explicit Accounts(Database& db) : db_(db) {}

    static std::string ha1(const std::string& name, const std::string& password);
    // A name that can stand in a Digest exchange: 1 to 64 bytes, no control characters,
    // no ":", "\"" or "\\".
    static bool isValidName(const std::string& name);

    // Creates the account (with its root folders) or, when it exists, sets its password.
    bool addUser(const std::string& name, const std::string& password, std::string* error);
    std::optional<User> findUser(const std::string& name);
    std::optional<User> userById(long long id);
    bool setHa1(long long userId, const std::string& ha1);

    Client createClient(const std::string& device);
    bool clientExists(const std::string& id);

    Session createSession(long long userId, const std::string& client);
    // The live session with that id; using it extends its life.
    std::optional<Session> session(const std::string& id);
    void endSession(const std::string& id);
    // The ids of the account's live sessions.
    std::vector<std::string> sessionIds(long long userId);

  private:
    Database& db_;
};

}  // namespace kelvo::server
