/*
 * Wraps one SQLite connection shared by every thread. open() creates the file with mode 0600 and
 * opens it in serialized mode, then turns on WAL, FULL syncing and foreign keys before migrate()
 * creates missing tables and adds later columns. exec(), query() and scalar() each prepare a
 * statement, bind Value parameters by position and finalize it in the same call. Every public
 * method takes the recursive mutex, so a transaction() body can call exec() and query() on the
 * same thread or nest further transaction() calls, which depth_ turns into savepoints.
 */
#include "server/Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

namespace kelvo::server {

namespace {

// Every statement is IF NOT EXISTS, so the whole script runs again on each open; columns added
// later are handled in migrate().
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, ha1 TEXT NOT NULL,
    capacity INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS clients (
    id TEXT PRIMARY KEY, secret TEXT NOT NULL, device TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), secret TEXT NOT NULL,
    client TEXT NOT NULL, created INTEGER NOT NULL, last_used INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS entries (
    id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),
    path TEXT NOT NULL, parent TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0, md5 TEXT NOT NULL DEFAULT '',
    create_time INTEGER NOT NULL, modify_time INTEGER NOT NULL, attrs TEXT NOT NULL DEFAULT '{}',
    UNIQUE (user_id, path));
CREATE INDEX IF NOT EXISTS entries_parent ON entries (user_id, parent);
CREATE INDEX IF NOT EXISTS entries_md5 ON entries (md5);
CREATE TABLE IF NOT EXISTS trash (
    id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, path TEXT NOT NULL, type TEXT NOT NULL,
    size INTEGER NOT NULL, md5 TEXT NOT NULL, deleted INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS upauths (
    tstr TEXT PRIMARY KEY, user_id INTEGER NOT NULL, secret TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS uploads (
    user_id INTEGER NOT NULL, fid TEXT NOT NULL, fsize INTEGER NOT NULL,
    received INTEGER NOT NULL, updated INTEGER NOT NULL, PRIMARY KEY (user_id, fid, fsize));
CREATE TABLE IF NOT EXISTS grants (
    user_id INTEGER NOT NULL, md5 TEXT NOT NULL, size INTEGER NOT NULL,
    PRIMARY KEY (user_id, md5, size));
CREATE INDEX IF NOT EXISTS grants_md5 ON grants (md5);
CREATE INDEX IF NOT EXISTS trash_md5 ON trash (md5);
)SQL";

// Binds params[i] to placeholder i + 1, since SQLite counts from 1, according to the alternative
// held. SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the statement.
// Stops at the first bind that fails.
bool bindAll(sqlite3_stmt* stmt, const std::vector<Database::Value>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(params[i])) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* n = std::get_if<long long>(&params[i])) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else {
            const std::string& text = std::get<std::string>(params[i]);
            rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

Database::~Database() {
    if (db_) {
        sqlite3_close_v2(db_);
    }
}

bool Database::open(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    // Made 0600 before SQLite opens it: SQLite gives its -wal and -shm files the database's
    // own mode, whatever the process's umask. An older database gets the same modes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The open above uses O_NOFOLLOW, which refuses a symbolic link at the path, and fchmod
    // narrows a file that already existed with wider modes.
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // Fails harmlessly when a file is absent; only files left from an earlier run can exist at
    // this point.
    for (const char* suffix : {"-wal", "-shm"}) {
        ::chmod((path + suffix).c_str(), 0600);
    }
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) {
            *error = "cannot open database " + path + ": " + sqlite3_errmsg(db_);
        }
        return false;
    }
    // A statement waits up to 5000 ms for a lock held by another connection before it fails as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    return exec("PRAGMA journal_mode=WAL", {}, error) &&
           exec("PRAGMA synchronous=FULL", {}, error) &&
           exec("PRAGMA foreign_keys=ON", {}, error) && migrate(error);
}

bool Database::migrate(std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) {
            *error = std::string("cannot create tables: ") + (message ? message : "");
        }
        sqlite3_free(message);
        return false;
    }
    // Grants have a time since uploads that are never named expire: a database made before
    // that gets the column, its grants counted from now.
    sqlite3_stmt* stmt = nullptr;
    bool hasCreated = false;
    // Looks the column up in the table's metadata; a failed prepare leaves hasCreated false.
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info('grants') WHERE name = 'created'",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        hasCreated = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    // Both statements run in one sqlite3_exec call, and rows that already exist get the current
    // Unix time.
    if (!hasCreated &&
        sqlite3_exec(db_,
                     "ALTER TABLE grants ADD COLUMN created INTEGER NOT NULL DEFAULT 0;"
                     "UPDATE grants SET created = CAST(strftime('%s', 'now') AS INTEGER);",
                     nullptr, nullptr, &message) != SQLITE_OK) {
        if (error) {
            *error = std::string("cannot add grants.created: ") + (message ? message : "");
        }
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::vector<Database::Row> Database::query(const std::string& sql, const std::vector<Value>& params,
                                           std::string* error) {
    std::lock_guard lock(mutex_);
    std::vector<Row> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK ||
        !bindAll(stmt, params)) {
        if (error) {
            *error = sqlite3_errmsg(db_);
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    int rc = SQLITE_ROW;
    // Rows read before a failing step are still returned, with error set. A failed prepare or bind
    // returns no rows at all, so a caller that must tell an empty result from a failure passes
    // error.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // Read after sqlite3_column_text, so the byte count is that of the text form, which
            // keeps embedded NUL bytes; integers come back as decimal text.
            const int size = sqlite3_column_bytes(stmt, c);
            row.emplace_back(text ? std::string(text, static_cast<std::size_t>(size)) : "");
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE && error) {
        *error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(stmt);
    return rows;
}

bool Database::exec(const std::string& sql, const std::vector<Value>& params, std::string* error) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
              bindAll(stmt, params);
    if (ok) {
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    if (!ok && error) {
        *error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(stmt);
    return ok;
}

bool Database::execProgress(const std::string& sql, const std::vector<Value>& params,
                            std::string* error) {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) {
        return exec(sql, params, error);  // inside a transaction, whose commit decides
    }
    // The recursive mutex is held across all three statements, so no other thread's statement runs
    // while synchronous is NORMAL.
    exec("PRAGMA synchronous=NORMAL");
    const bool ok = exec(sql, params, error);
    exec("PRAGMA synchronous=FULL");
    return ok;
}

// Errors are not reported here: a failed query also yields fallback, while a NULL first column
// yields "" rather than fallback.
std::string Database::scalar(const std::string& sql, const std::vector<Value>& params,
                             const std::string& fallback) {
    const auto rows = query(sql, params);
    if (rows.empty() || rows.front().empty()) {
        return fallback;
    }
    return rows.front().front();
}

// Both values belong to the connection, so another thread's statement can change them between a
// write and this call unless both run inside one transaction(), whose lock is held throughout.
long long Database::lastInsertId() {
    std::lock_guard lock(mutex_);
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() {
    std::lock_guard lock(mutex_);
    return sqlite3_changes(db_);
}

bool Database::transaction(const std::function<bool()>& body, std::string* error) {
    std::lock_guard lock(mutex_);
    // A transaction inside another is a savepoint: its failure undoes only its own work.
    const std::string savepoint = "nested" + std::to_string(depth_);
    // Savepoints are named by depth so that each level has its own; the first nested call runs
    // with depth_ 1 and so uses nested1.
    const bool outer = depth_ == 0;
    // BEGIN IMMEDIATE takes the write lock at the start, so statements in the body do not have to
    // upgrade the lock later.
    if (!exec(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT " + savepoint, {}, error)) {
        return false;
    }
    ++depth_;
    const bool ok = body();
    --depth_;
    if (!ok) {
        exec(outer ? "ROLLBACK" : "ROLLBACK TO " + savepoint);
        if (!outer) {
            // ROLLBACK TO leaves the savepoint open; RELEASE then removes it so the enclosing
            // level carries on without it.
            exec("RELEASE " + savepoint);
        }
        return false;
    }
    if (!exec(outer ? "COMMIT" : "RELEASE " + savepoint, {}, error)) {
        // A failed COMMIT or RELEASE is undone here; this exec gets no error pointer, so *error
        // keeps the commit's message.
        exec(outer ? "ROLLBACK" : "ROLLBACK TO " + savepoint);
        return false;
    }
    return true;
}

}  // namespace kelvo::server
