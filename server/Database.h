#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace kelvo::server {

// The server's SQLite database: accounts, clients, sessions, folder entries, attributes and
// upload state. One connection serves every request thread; a recursive lock makes each
// statement, and each transaction as a whole, run alone.
class Database {
  public:
    using Value = std::variant<std::nullptr_t, long long, std::string>;
    // Every column as text; NULL reads as "".
    using Row = std::vector<std::string>;

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when absent) the file and brings its tables up to date.
    bool open(const std::string& path, std::string* error);

    bool exec(const std::string& sql, const std::vector<Value>& params = {},
              std::string* error = nullptr);
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {},
                           std::string* error = nullptr);
    // The first column of the first row, or `fallback` when there is no row.
    std::string scalar(const std::string& sql, const std::vector<Value>& params,
                       const std::string& fallback = "");
    // exec() of a record of progress that is checked again before it is relied on (an
    // upload's received bytes), or of one whose loss only fails the request it serves (an
    // upload ticket): committed without waiting for the disk (synchronous=NORMAL for this
    // statement alone). A killed server keeps it; a power loss may take it back to an
    // earlier value, never corrupt it. Everything else stays synchronous=FULL.
    bool execProgress(const std::string& sql, const std::vector<Value>& params = {},
                      std::string* error = nullptr);
    long long lastInsertId();
    int changes();

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; a false return (or a failed commit)
    // rolls everything back. The lock is held throughout, so no other request interleaves.
    bool transaction(const std::function<bool()>& body, std::string* error = nullptr);

  private:
    bool migrate(std::string* error);

    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    int depth_ = 0;
};

}  // namespace kelvo::server
