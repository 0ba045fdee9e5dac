#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace meshdeck {

// A thin owner of an SQLite connection and its statements: errors as values carrying
// SQLite's (primary) result code, nothing else hidden.
struct sqliteError {
    int code = 0;  // SQLITE_CORRUPT, SQLITE_READONLY, …
    std::string text;
};

class SqliteStmt;

class SqliteDb {
  public:
    // Reading and writing (`create`: made when missing), or reading only.
    enum class Mode { create, write, read };
    static std::unique_ptr<SqliteDb> open(const std::string& path, Mode mode, sqliteError& err);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs one or more statements that answer no rows (or whose rows are not wanted).
    bool exec(std::string_view sql, sqliteError& err);
    // The first column of the first row of a query answering one integer.
    bool queryInt(std::string_view sql, std::int64_t& out, sqliteError& err);
    bool readOnly() const;
    std::int64_t lastInsertId() const;
    sqlite3* handle() const { return db_; }
    sqliteError lastError() const;

  private:
    explicit SqliteDb(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// A prepared statement: bind by position (from 1), step, read columns (from 0), reset.
class SqliteStmt {
  public:
    SqliteStmt(const SqliteDb& db, std::string_view sql, sqliteError& err);
    ~SqliteStmt();
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    SqliteStmt& bind(int index, std::int64_t value);
    SqliteStmt& bind(int index, std::string_view value);
    // True with a row to read; false when done or on an error (then `err` is set).
    bool step(sqliteError& err);
    // Runs it to the end, answering whether it succeeded; then it can be bound again.
    bool run(sqliteError& err);
    // Ready to be bound and stepped again.
    void reset();
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    // The same without a copy, valid until the next step or reset.
    std::string_view view(int column) const;

  private:
    const SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace meshdeck
