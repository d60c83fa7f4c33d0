/*
 * Stores accounts, registered clients and sessions in the database handed to the constructor,
 * using parameterized SQL throughout. An account keeps only its Digest HA1, so ha1 feeds both
 * addUser and the sign-in check that compares against User::ha1. A client gets a random id and
 * secret when it is created, and createSession copies that secret into each session it opens for
 * the client. A session is dropped from lookups after kSessionIdleSeconds without use, and each
 * successful lookup through session() pushes that limit forward.
 */
#include "server/Accounts.h"

#include <ctime>

#include "app/Md5.h"
#include "server/FileTree.h"
#include "server/Random.h"

namespace kelvo::server {

std::string Accounts::ha1(const std::string& name, const std::string& password) {
    // The realm sits between name and password, so changing kRealm makes every stored HA1 stop
    // matching.
    return Md5::of(name + ":" + kRealm + ":" + password);
}

bool Accounts::isValidName(const std::string& name) {
    // Size is counted in bytes, so a name of multibyte UTF-8 characters reaches the 64 limit
    // sooner; bytes from 0x80 up pass the loop below.
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == ':' || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

bool Accounts::addUser(const std::string& name, const std::string& password, std::string* error) {
    if (!isValidName(name)) {
        *error = "invalid account name";
        return false;
    }
    if (password.empty()) {
        *error = "empty password";
        return false;
    }
    // One timestamp serves both the users row and the root folders made for it.
    const long long now = std::time(nullptr);
    // Lookup, insert and root creation run inside db_.transaction, with the lambda's boolean as
    // its outcome.
    return db_.transaction(
        [&] {
            // An existing name only gets its HA1 replaced; its capacity and folders stay as they
            // are.
            if (auto user = findUser(name)) {
                return setHa1(user->id, ha1(name, password));
            }
            if (!db_.exec("INSERT INTO users (name, ha1, capacity, created) VALUES (?, ?, ?, ?)",
                          {name, ha1(name, password), kDefaultCapacity, now}, error)) {
                return false;
            }
            FileTree tree(db_);
            // lastInsertId is read right after the insert, with no other statement on db_ in
            // between, so it is the new users row.
            return tree.createRoots(db_.lastInsertId(), now);
        },
        error);
}

std::optional<Accounts::User> Accounts::findUser(const std::string& name) {
    // Names are matched exactly as stored; the columns come back as text, and the numeric ones are
    // converted with stoll.
    const auto rows = db_.query("SELECT id, name, ha1, capacity FROM users WHERE name = ?", {name});
    if (rows.empty()) {
        return std::nullopt;
    }
    return User{std::stoll(rows[0][0]), rows[0][1], rows[0][2], std::stoll(rows[0][3])};
}

std::optional<Accounts::User> Accounts::userById(long long id) {
    const auto rows = db_.query("SELECT id, name, ha1, capacity FROM users WHERE id = ?", {id});
    if (rows.empty()) {
        return std::nullopt;
    }
    return User{std::stoll(rows[0][0]), rows[0][1], rows[0][2], std::stoll(rows[0][3])};
}

bool Accounts::setHa1(long long userId, const std::string& ha1) {
    return db_.exec("UPDATE users SET ha1 = ? WHERE id = ?", {ha1, userId});
}

Accounts::Client Accounts::createClient(const std::string& device) {
    Client client{Random::hexOrDie(16), Random::hexOrDie(16)};
    db_.exec("INSERT INTO clients (id, secret, device, created) VALUES (?, ?, ?, ?)",
             {client.id, client.secret, device, static_cast<long long>(std::time(nullptr))});
    return client;
}

bool Accounts::clientExists(const std::string& id) {
    return !db_.query("SELECT 1 FROM clients WHERE id = ?", {id}).empty();
}

Accounts::Session Accounts::createSession(long long userId, const std::string& client) {
    // a session signs with its client's secret: a client that signs in again later with a
    // remembered session knows only the secret it was registered with
    const auto rows = db_.query("SELECT secret FROM clients WHERE id = ?", {client});
    // An unknown client still gets a session, signed with a fresh random secret.
    std::string secret = rows.empty() ? Random::hexOrDie(16) : rows[0][0];
    Session session{Random::hexOrDie(16), secret, userId};
    const long long now = std::time(nullptr);
    db_.exec(
        "INSERT INTO sessions (id, user_id, secret, client, created, last_used) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {session.id, userId, session.secret, client, now, now});
    return session;
}

std::optional<Accounts::Session> Accounts::session(const std::string& id) {
    if (id.empty()) {
        return std::nullopt;
    }
    const long long now = std::time(nullptr);
    // A session is live while last_used is within kSessionIdleSeconds (2592000 s) of now; e.g.
    // last used at t, it is found until t + 2592000 - 1.
    const auto rows =
        db_.query("SELECT id, secret, user_id FROM sessions WHERE id = ? AND last_used > ?",
                  {id, now - kSessionIdleSeconds});
    if (rows.empty()) {
        return std::nullopt;
    }
    // Updating last_used here is what extends the life; an idle row is not deleted, only no longer
    // found.
    db_.exec("UPDATE sessions SET last_used = ? WHERE id = ?", {now, id});
    return Session{rows[0][0], rows[0][1], std::stoll(rows[0][2])};
}

void Accounts::endSession(const std::string& id) {
    db_.exec("DELETE FROM sessions WHERE id = ?", {id});
}

std::vector<std::string> Accounts::sessionIds(long long userId) {
    std::vector<std::string> ids;
    // Every row for the user is returned, whatever its last_used.
    for (const auto& row : db_.query("SELECT id FROM sessions WHERE user_id = ?", {userId})) {
        ids.push_back(row[0]);
    }
    return ids;
}

}  // namespace kelvo::server
