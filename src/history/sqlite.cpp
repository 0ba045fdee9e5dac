/*
 * Wraps an SQLite connection and its prepared statements so that each releases itself and failures
 * come back as values. A caller opens a SqliteDb, prepares a SqliteStmt on it, checks ok(), binds,
 * then steps and reads columns until step answers false. That false means either the end or an
 * error, told apart by err.code, which is 0 at the end. Codes are masked to SQLite's primary
 * result before they are handed out.
 */
#include "history/sqlite.h"

#include <sqlite3.h>

namespace meshdeck {

std::unique_ptr<SqliteDb> SqliteDb::open(const std::string& path, Mode mode, sqliteError& err) {
    sqlite3* db = nullptr;
    // A symbolic link planted in the file's place is refused, not written through.
    const int flags = (mode == Mode::read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                      (mode == Mode::create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and the message belongs
        // to it, so it is read before the close. The low byte is the primary code: 1550, a refused
        // link, becomes 14 (SQLITE_CANTOPEN).
        err = {rc & 0xff, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<SqliteDb>(new SqliteDb(db));
}

SqliteDb::~SqliteDb() {
    // Closed once its last statement is finalised, should one outlive it.
    sqlite3_close_v2(db_);
}

sqliteError SqliteDb::lastError() const {
    return {sqlite3_errcode(db_) & 0xff, sqlite3_errmsg(db_)};
}

bool SqliteDb::exec(std::string_view sql, sqliteError& err) {
    // sqlite3_exec wants a terminating zero, which a view need not have.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    err = lastError();
    return false;
}

bool SqliteDb::queryInt(std::string_view sql, std::int64_t& out, sqliteError& err) {
    SqliteStmt stmt(*this, sql, err);
    if (!stmt.ok()) return false;
    // No row and no error answers 0 and succeeds.
    if (!stmt.step(err)) return err.code == 0 ? (out = 0, true) : false;
    out = stmt.integer(0);
    return true;
}

bool SqliteDb::readOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

std::int64_t SqliteDb::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

SqliteStmt::SqliteStmt(const SqliteDb& db, std::string_view sql, sqliteError& err) : db_(db) {
    if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                           nullptr) != SQLITE_OK) {
        err = db.lastError();
        stmt_ = nullptr;
    }
}

SqliteStmt::~SqliteStmt() {
    sqlite3_finalize(stmt_);
}

SqliteStmt& SqliteStmt::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStmt& SqliteStmt::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStmt::step(sqliteError& err) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    err = rc == SQLITE_DONE ? sqliteError{} : db_.lastError();
    return false;
}

bool SqliteStmt::run(sqliteError& err) {
    while (step(err)) {
    }
    // The reset keeps the bindings, and `err` was already set by the last step.
    sqlite3_reset(stmt_);
    return err.code == 0;
}

void SqliteStmt::reset() {
    sqlite3_reset(stmt_);
}

std::int64_t SqliteStmt::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string_view SqliteStmt::view(int column) const {
    // The text is asked for before its size, since the call may convert the column; NULL reads as
    // empty.
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string_view(reinterpret_cast<const char*>(p),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string_view();
}

std::string SqliteStmt::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

}  // namespace meshdeck
