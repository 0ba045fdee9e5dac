/*
 * Keeps history in an SQLite file: runs of verdicts for services and tunnels, fetch durations by
 * hour, and the expiry dates and zone records a restart resumes from. Opening to write takes a
 * lock beside the file, brings the schema up to date and prunes old rows; a damaged file is moved
 * aside and a new one started. Opening to read changes no schema, so reads of later tables look at
 * the file's version first. Writes go through statements prepared on first use and kept, and
 * changes of several rows that belong together share a transaction. Rows are checked and texts cut
 * as they are read.
 */
#include "history/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "config/state.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

// Each step takes the schema one version up; a file at version N has had the first N.
constexpr const char* kMigrations[] = {
    // 1: runs of equal verdicts.
    "CREATE TABLE runs("
    "  id INTEGER PRIMARY KEY,"
    "  service INTEGER NOT NULL,"
    "  tone INTEGER NOT NULL,"
    "  label TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  first_seen INTEGER NOT NULL,"
    "  last_seen INTEGER NOT NULL,"
    "  polls INTEGER NOT NULL);"
    "CREATE INDEX runs_by_end ON runs(service, last_seen);"
    "CREATE INDEX runs_by_start ON runs(service, first_seen);",
    // 2: each fetch's duration, per service per hour.
    "CREATE TABLE fetch_hours("
    "  service INTEGER NOT NULL,"
    "  hour INTEGER NOT NULL,"
    "  count INTEGER NOT NULL,"
    "  sum_ms INTEGER NOT NULL,"
    "  max_ms INTEGER NOT NULL,"
    "  PRIMARY KEY(service, hour)) WITHOUT ROWID;",
    // 3: dates read now and then (zones' certificates), so that a restart resumes.
    "CREATE TABLE kept_expiries("
    "  kind INTEGER NOT NULL,"
    "  key TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  expires_at INTEGER NOT NULL,"
    "  read_at INTEGER NOT NULL,"
    "  due_at INTEGER NOT NULL,"
    "  PRIMARY KEY(kind, key)) WITHOUT ROWID;",
    // 4: each Cloudflare tunnel's runs, by its id, beside the services' (which stay as
    // they were).
    "CREATE TABLE tunnel_runs("
    "  id INTEGER PRIMARY KEY,"
    "  tunnel TEXT NOT NULL,"
    "  tone INTEGER NOT NULL,"
    "  label TEXT NOT NULL,"
    "  reason TEXT NOT NULL,"
    "  first_seen INTEGER NOT NULL,"
    "  last_seen INTEGER NOT NULL,"
    "  polls INTEGER NOT NULL);"
    "CREATE INDEX tunnel_runs_by_end ON tunnel_runs(tunnel, last_seen);",
    // 5: each zone's last read of its records that route to tunnels (a row per zone read,
    // with none when it found none), so that a restart resumes.
    "CREATE TABLE kept_zone_records("
    "  zone TEXT NOT NULL,"
    "  zone_name TEXT NOT NULL,"
    "  read_at INTEGER NOT NULL,"
    "  due_at INTEGER NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  id TEXT,"
    "  name TEXT,"
    "  type TEXT,"
    "  content TEXT,"
    "  proxied INTEGER,"
    "  PRIMARY KEY(zone, seq)) WITHOUT ROWID;",
};
// Adding a migration without raising kSchemaVersion, or the reverse, stops the build; otherwise
// migrate() would skip the new step or index past the end of the array.
static_assert(std::size(kMigrations) == HistoryStore::kSchemaVersion);

constexpr std::int64_t kHourMs = 3600 * 1000;

// Just these two codes let openLocked() move the file aside. Other failures, such as a full disk
// or a busy file, say nothing against its content, so it stays where it is and history is off.
bool damaged(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string fileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// "history.db.corrupt-20261216-193000"
std::string asidePath(const std::string& path, Millis now) {
    // The stamp is in UTC and whole seconds. It depends on nothing but the path and `now`, so
    // calling this again with the same arguments gives the same name, which openLocked() relies on
    // for its notice.
    const std::time_t t = static_cast<std::time_t>(now / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return path + ".corrupt-" + stamp;
}

// The connection's settings, then the schema brought up to date.
bool prepare(SqliteDb& db, sqliteError& err, bool& newer) {
    // The version is read before anything is changed: a file from a newer schema is turned down
    // with its journal mode and tables as they were. `newer` tells that case from an error, since
    // err then holds none.
    std::int64_t version = 0;
    if (!db.queryInt("PRAGMA user_version", version, err)) return false;
    if (version > HistoryStore::kSchemaVersion) {
        newer = true;
        return false;
    }
    // WAL: readers never wait for the writer, and a kill loses at most the last write.
    std::int64_t unused = 0;
    return db.queryInt("PRAGMA journal_mode=WAL", unused, err) &&
           db.exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-512;", err) &&
           HistoryStore::migrate(db, HistoryStore::kSchemaVersion, err);
}

// The file (made when missing) and its journals, private and none of them a link: the
// journals take the file's mode when SQLite makes them.
std::optional<std::string> keepFilesPrivate(const std::string& path) {
    // The descriptor is closed at once: this open makes or checks the file before SQLite opens it
    // by name. It has to come before SqliteDb::open(), which would otherwise create a missing file
    // with its own default mode.
    const auto db = openPrivateFile(path);
    if (!db) return db.error().text;
    ::close(*db);
    for (const char* journal : {"-wal", "-shm"})
        if (auto kept = keepPrivate(path + journal); !kept) return kept.error().text;
    return std::nullopt;
}

}  // namespace

bool HistoryStore::migrate(SqliteDb& db, int version, sqliteError& err) {
    std::int64_t at = 0;
    if (!db.queryInt("PRAGMA user_version", at, err)) return false;
    // A file at version 3 brought to 5 runs kMigrations[3] and then kMigrations[4], becoming
    // version 4 and then 5. A file already at `version` or beyond runs no step.
    for (int step = static_cast<int>(at); step < version; ++step) {
        // The new version number is committed together with the step's tables, so an interrupted
        // or failed step leaves the file at the version before it and the next start runs that
        // step again from its beginning. Steps that already committed stay.
        const std::string sql = std::string("BEGIN;") + kMigrations[step] +
                                "PRAGMA user_version=" + std::to_string(step + 1) + ";COMMIT;";
        if (!db.exec(sql, err)) {
            sqliteError ignored;
            // A failing script stops before its COMMIT and can leave the transaction open on this
            // connection. The rollback's own error goes to a separate variable so that err still
            // tells why the step failed.
            db.exec("ROLLBACK", ignored);
            return false;
        }
    }
    return true;
}

HistoryStore::~HistoryStore() {
    // The statements go before their connection, and the connection before the lock.
    insertRun_.reset();
    updateRun_.reset();
    addFetch_.reset();
    keepExpiry_.reset();
    keepRecord_.reset();
    insertTunnelRun_.reset();
    updateTunnelRun_.reset();
    db_.reset();
    // Closing the descriptor releases the flock, letting another process become the writer. A
    // store opened to read holds -1 and has nothing to release.
    if (lockFd_ >= 0) ::close(lockFd_);
}

// Takes no lock and runs no migration, so it can be used while another process writes. The file
// may therefore be at an older schema; its version is handed to the store, whose reads of tables
// added later answer nothing when it is too low.
HistoryStore::Opened HistoryStore::openToRead(const std::string& path) {
    // Asked before SQLite opens it by name, reading only: a named pipe would hold that
    // open until someone wrote it. (The folder is the user's own, private: nobody else can
    // put one there between the two.)
    if (isOtherThanFile(path)) return {nullptr, fileName(path) + " is not a regular file"};
    sqliteError err;
    auto db = SqliteDb::open(path, SqliteDb::Mode::read, err);
    if (!db) return {nullptr, fileName(path) + ": " + err.text};
    std::int64_t version = 0;
    if (!db->queryInt("PRAGMA user_version", version, err))
        return {nullptr, fileName(path) + ": " + err.text};
    if (version > kSchemaVersion)
        return {nullptr, fileName(path) + " is from a newer version"};
    // SQLite gives a database whose user_version was never set the value 0, so an empty database,
    // or one made for something else without setting it, ends here rather than failing on a table
    // it does not have.
    if (version < 1) return {nullptr, fileName(path) + " holds no history"};
    return {std::make_unique<HistoryStore>(std::move(db), -1, static_cast<int>(version)), ""};
}

// The lock is taken before the database is touched and is kept for the store's lifetime. It is on
// a file of its own, so it still holds when openLocked() renames the database and starts a new one
// under the old name.
HistoryStore::Opened HistoryStore::open(const std::string& path, Millis now) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (auto made = makePrivateFolder(dir); !made)
        return {nullptr, "History is off: " + made.error().text};
    // Another Meshdeck (of another session) may have the file: it stays the only writer.
    const auto locked = openPrivateFile(path + ".lock");
    if (!locked) return {nullptr, "History is off: " + locked.error().text};
    const int lock = *locked;
    // LOCK_NB makes a second instance fail at once instead of waiting for the first to exit.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return {nullptr, "History is off: another Meshdeck is writing " + fileName(path)};
    }
    auto opened = openLocked(path, now, lock);
    // The descriptor passes to the store only when one is made, and its destructor then closes it.
    // On failure it is still owned here.
    if (!opened.store) ::close(lock);
    return opened;
}

HistoryStore::Opened HistoryStore::openLocked(const std::string& path, Millis now, int lock) {
    // The second round runs only after a damaged file was moved away, and then finds no file and
    // makes one. If that fails too, history is off, whatever the error, so a damaged result cannot
    // lead to renaming over and over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto err = keepFilesPrivate(path))
            return {nullptr, "History is off: " + *err};
        sqliteError err;
        bool newer = false;
        auto db = SqliteDb::open(path, SqliteDb::Mode::create, err);
        // Checked ahead of prepare(), which has to write: it sets the journal mode and may
        // migrate. This way the user is told that the file is read-only rather than shown the
        // error of a failed write.
        if (db && db->readOnly())
            return {nullptr, "History is off: " + fileName(path) + " is read-only"};
        if (db && prepare(*db, err, newer)) {
            auto store = std::make_unique<HistoryStore>(std::move(db), lock);
            // Pruning has an error of its own that is not looked at: old rows left in place do not
            // keep the store from opening.
            sqliteError pruned;
            store->prune(now, pruned);
            return {std::move(store), attempt ? "History was unreadable and was set aside as " +
                                                    fileName(asidePath(path, now))
                                              : ""};
        }
        if (newer)
            return {nullptr, "History is off: " + fileName(path) + " is from a newer version"};
        // The connection is closed before the renames, so that SQLite no longer has the file or
        // its journals open while they move.
        db.reset();
        if (attempt || !damaged(err.code)) return {nullptr, "History is off: " + err.text};
        // Not a database, or a damaged one: kept aside, with its journal, for whoever
        // wants to look; a new file takes its place.
        const std::string aside = asidePath(path, now);
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            return {nullptr,
                    "History is off: " + fileName(path) + " is damaged and cannot be moved"};
        // The results are ignored because a journal need not exist. The journals are moved along
        // since SQLite finds them by the database's name: one left behind would sit beside the new
        // database, and the one set aside would lack its latest writes.
        for (const char* suffix : {"-wal", "-shm"})
            std::rename((path + suffix).c_str(), (aside + suffix).c_str());
    }
    return {nullptr, "History is off"};
}

// What a row may hold to be read: a known tone, times from 1970 to the end of 9999 that run
// forwards (a file may have been written by anyone, and a time outside those years could
// not be printed). Its texts are cut to their limits as they are taken.
namespace {

// SQL: `column` holds a time within the plausible years.
std::string plausible(const char* column) {
    // The column name goes into the SQL as it stands, so it must be a name written in the code,
    // not outside text.
    return std::string(column) + " BETWEEN 0 AND " + std::to_string(kLatestPlausibleMillis);
}

// The tones are compared as numbers: a tone added to the enum outside toneOK to toneNeutral would
// be saved but filtered out when read. The text ends with a space because queries append ORDER BY
// straight after it.
const std::string kSaneRun = "tone BETWEEN " + std::to_string(toneOK) + " AND " +
                             std::to_string(toneNeutral) + " AND " + plausible("first_seen") +
                             " AND " + plausible("last_seen") + " AND first_seen <= last_seen ";
}  // namespace

bool HistoryStore::runsSince(int service, Millis since, Millis now, std::vector<historyRun>& out,
                             sqliteError& err) {
    // Runs are appended to `out`, which is not cleared first, and those read before an error stay
    // in it.
    return eachRunSince(
        service, since, now, [&](historyRun&& r) { out.push_back(std::move(r)); }, err);
}

bool HistoryStore::eachRunSince(int service, Millis since, Millis now,
                                const std::function<void(historyRun&&)>& each, sqliteError& err) {
    // A service's runs follow one another: none that began before the last one to begin by
    // `since` reaches it, so the index is read from there on, not from the first run.
    SqliteStmt q(*db_,
                 "SELECT id, tone, label, reason, first_seen, last_seen, polls FROM runs "
                 "WHERE service = ?1 AND "
                 "first_seen >= coalesce((SELECT max(first_seen) FROM runs WHERE service = ?1 "
                 "AND first_seen <= ?2), ?2) AND last_seen >= ?2 AND first_seen <= ?3 AND " +
                     kSaneRun + "ORDER BY first_seen, id",
                 err);
    // With `since` at 100 and runs beginning at 80, 95 and 120, the subquery answers 95, so
    // reading starts there; the run from 95 is still dropped if it ended before 100. When no run
    // began by `since`, coalesce falls back to `since` itself.
    if (!q.ok()) return false;
    q.bind(1, std::int64_t{service}).bind(2, since).bind(3, now);
    while (q.step(err))
        each({q.integer(0), service, static_cast<healthTone>(q.integer(1)), cutLabel(q.view(2)),
              cutReason(q.view(3)), q.integer(4), q.integer(5), q.integer(6)});
    // The loop ends both after the last row and on an error, and the code alone tells them apart.
    // Nothing in this function clears err, so callers should pass one that holds no earlier error.
    return err.code == 0;
}

// An id of 0 means the run has no row yet: it is inserted and given its row's id, so saving the
// same run again updates that row instead of adding another. Callers must therefore keep the run
// object, or its id, between saves.
bool HistoryStore::save(historyRun& run, sqliteError& err) {
    if (run.id == 0) {
        if (!insertRun_)
            insertRun_ = std::make_unique<SqliteStmt>(
                *db_,
                "INSERT INTO runs(service, tone, label, reason, first_seen, last_seen, polls) "
                "VALUES(?, ?, ?, ?, ?, ?, ?)",
                err);
        SqliteStmt& q = *insertRun_;
        if (!q.ok()) return false;
        q.bind(1, std::int64_t{run.service}).bind(2, std::int64_t{run.tone}).bind(3, run.label);
        q.bind(4, run.reason).bind(5, run.first).bind(6, run.last).bind(7, run.polls);
        if (!q.run(err)) return false;
        run.id = db_->lastInsertId();
        return true;
    }
    // Service, tone, label and first time are left out because they stay the same while a run is
    // extended: another tone or label opens a new run. The reason may change within a run, and the
    // latest one saved replaces the one before.
    if (!updateRun_)
        updateRun_ = std::make_unique<SqliteStmt>(
            *db_, "UPDATE runs SET last_seen = ?, polls = ?, reason = ? WHERE id = ?", err);
    SqliteStmt& q = *updateRun_;
    if (!q.ok()) return false;
    q.bind(1, run.last).bind(2, run.polls).bind(3, run.reason).bind(4, run.id);
    return q.run(err);
}

// Gives the runs that overlap the span from `since` to `now`, both ends included, oldest first. A
// tunnel is known by its text id, so the service field of these runs is just filled with 0 and
// means nothing.
bool HistoryStore::eachTunnelRunSince(const std::string& tunnel, Millis since, Millis now,
                                      const std::function<void(historyRun&&)>& each,
                                      sqliteError& err) {
    if (version_ < 4) return true;  // a file from before tunnels were kept: none
    SqliteStmt q(*db_,
                 "SELECT id, tone, label, reason, first_seen, last_seen, polls FROM tunnel_runs "
                 "WHERE tunnel = ?1 AND last_seen >= ?2 AND first_seen <= ?3 AND " +
                     kSaneRun + "ORDER BY first_seen, id",
                 err);
    if (!q.ok()) return false;
    q.bind(1, tunnel).bind(2, since).bind(3, now);
    while (q.step(err))
        each({q.integer(0), 0, static_cast<healthTone>(q.integer(1)), cutLabel(q.view(2)),
              cutReason(q.view(3)), q.integer(4), q.integer(5), q.integer(6)});
    return err.code == 0;
}

// The runs stay the caller's: the pointers must be valid for the call, and an inserted run gets
// its row's id written back, as in save(). New and already stored runs can be mixed in one list.
bool HistoryStore::saveTunnelRuns(std::vector<std::pair<std::string, historyRun*>>& runs,
                                  sqliteError& err) {
    if (runs.empty()) return true;
    if (!insertTunnelRun_)
        insertTunnelRun_ = std::make_unique<SqliteStmt>(
            *db_,
            "INSERT INTO tunnel_runs(tunnel, tone, label, reason, first_seen, last_seen, polls) "
            "VALUES(?, ?, ?, ?, ?, ?, ?)",
            err);
    if (!updateTunnelRun_)
        updateTunnelRun_ = std::make_unique<SqliteStmt>(
            *db_, "UPDATE tunnel_runs SET last_seen = ?, polls = ?, reason = ? WHERE id = ?", err);
    // Both statements are checked before BEGIN, even if the list needs just one of them, so that a
    // failed preparation returns with no transaction open.
    if (!insertTunnelRun_->ok() || !updateTunnelRun_->ok()) return false;
    // One transaction for a reading's tunnels: a thousand of them are one write.
    if (!db_->exec("BEGIN", err)) return false;
    for (auto& [tunnel, run] : runs) {
        if (run->id == 0) {
            SqliteStmt& q = *insertTunnelRun_;
            q.bind(1, tunnel).bind(2, std::int64_t{run->tone}).bind(3, run->label);
            q.bind(4, run->reason).bind(5, run->first).bind(6, run->last).bind(7, run->polls);
            if (!q.run(err)) break;
            run->id = db_->lastInsertId();
        } else {
            SqliteStmt& q = *updateTunnelRun_;
            q.bind(1, run->last).bind(2, run->polls).bind(3, run->reason).bind(4, run->id);
            if (!q.run(err)) break;
        }
    }
    // A failed row breaks out of the loop with its code in err, and the whole reading is undone
    // rather than kept for some tunnels only. An err that came in with a code would also end here.
    if (err.code != 0) {
        sqliteError ignored;
        db_->exec("ROLLBACK", ignored);
        return false;
    }
    return db_->exec("COMMIT", err);
}

// Adds one fetch to its service's row for that hour. Two fetches of 200 and 500 ms in the same
// hour leave count 2, sum_ms 700 and max_ms 500, from which a mean of 350 ms follows without
// keeping each fetch.
bool HistoryStore::addFetch(int service, Millis at, Millis tookMs, sqliteError& err) {
    if (!addFetch_)
        addFetch_ = std::make_unique<SqliteStmt>(
            *db_,
            "INSERT INTO fetch_hours(service, hour, count, sum_ms, max_ms) VALUES(?, ?, 1, ?, ?) "
            "ON CONFLICT(service, hour) DO UPDATE SET count = count + 1, "
            "sum_ms = sum_ms + excluded.sum_ms, max_ms = MAX(max_ms, excluded.max_ms)",
            err);
    SqliteStmt& q = *addFetch_;
    if (!q.ok()) return false;
    // The hour is stored as the time it starts: 7,300,000 leaves 100,000 over a whole hour, so it
    // is filed under 7,200,000. The duration is bound twice, as the first sum and as the first
    // maximum.
    q.bind(1, std::int64_t{service}).bind(2, at - at % kHourMs).bind(3, tookMs).bind(4, tookMs);
    return q.run(err);
}

namespace {

constexpr std::size_t kKeptKeyLimit = 256;

// An unset time is stored as 0 and timeOf() turns 0 back into an unset one, so it survives a
// restart. 0 also passes the lower bound in plausible(), so rows with an unset time are still
// read.
Millis millisOf(const Time& t) {
    return t.isZero() ? 0 : unixMillis(t);
}

Time timeOf(Millis ms) {
    return ms <= 0 ? Time{} : fromUnixMillis(ms);
}

}  // namespace

bool HistoryStore::keptExpiries(expiryKind kind, std::vector<keptExpiry>& out, sqliteError& err) {
    if (version_ < 3) return true;  // a file from before dates were kept: none
    // The text is cut twice because substr counts characters and clipText bytes: 256 characters of
    // three bytes each come out of SQLite as 768 bytes and are then clipped to 256. The first cut
    // keeps an oversized value in the file from being copied whole.
    const std::string cut = std::to_string(kKeptKeyLimit);
    SqliteStmt q(*db_,
                 "SELECT substr(key, 1, " + cut + "), substr(name, 1, " + cut +
                     "), expires_at, read_at, due_at FROM kept_expiries WHERE kind = ? AND " +
                     plausible("expires_at") + " AND " + plausible("read_at") + " AND " +
                     plausible("due_at") + " ORDER BY key",
                 err);
    if (!q.ok()) return false;
    q.bind(1, static_cast<std::int64_t>(kind));
    while (q.step(err))
        out.push_back({clipText(q.text(0), kKeptKeyLimit), clipText(q.text(1), kKeptKeyLimit),
                       timeOf(q.integer(2)), timeOf(q.integer(3)), timeOf(q.integer(4))});
    return err.code == 0;
}

// The primary key is the kind and key together, so a newer read of the same key replaces the row
// instead of adding one. Keys are cut before binding, hence two that share their first 256 bytes
// share a row.
bool HistoryStore::keepExpiry(expiryKind kind, const keptExpiry& read, sqliteError& err) {
    if (!keepExpiry_)
        keepExpiry_ = std::make_unique<SqliteStmt>(
            *db_,
            "INSERT OR REPLACE INTO kept_expiries(kind, key, name, expires_at, read_at, due_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            err);
    SqliteStmt& q = *keepExpiry_;
    if (!q.ok()) return false;
    q.bind(1, static_cast<std::int64_t>(kind)).bind(2, clipText(read.key, kKeptKeyLimit));
    q.bind(3, clipText(read.name, kKeptKeyLimit)).bind(4, millisOf(read.at));
    q.bind(5, millisOf(read.readAt)).bind(6, millisOf(read.dueAt));
    return q.run(err);
}

bool HistoryStore::forgetExpiries(expiryKind kind, const std::vector<std::string>& keys,
                                  sqliteError& err) {
    SqliteStmt q(*db_, "DELETE FROM kept_expiries WHERE kind = ? AND key = ?", err);
    // BEGIN runs only once the statement is ready, so this return leaves no transaction open. The
    // keys are then forgotten all together or not at all, and a key without a row is no error.
    if (!q.ok() || !db_->exec("BEGIN", err)) return false;
    for (const std::string& key : keys)
        if (!q.bind(1, static_cast<std::int64_t>(kind)).bind(2, key).run(err)) {
            sqliteError ignored;
            db_->exec("ROLLBACK", ignored);
            return false;
        }
    return db_->exec("COMMIT", err);
}

bool HistoryStore::keptTunnelRecords(std::vector<keptZoneRecords>& out, sqliteError& err) {
    if (version_ < 5) return true;  // a file from before the records were kept: none
    const std::string cut = std::to_string(kKeptKeyLimit);
    auto column = [&](const char* name) {
        return "substr(coalesce(" + std::string(name) + ", ''), 1, " + cut + ")";
    };
    SqliteStmt q(*db_,
                 "SELECT " + column("zone") + ", " + column("zone_name") +
                     ", read_at, due_at, seq, " + column("id") + ", " + column("name") + ", " +
                     column("type") + ", " + column("content") +
                     ", coalesce(proxied, 0) FROM kept_zone_records WHERE " + plausible("read_at") +
                     " AND " + plausible("due_at") + " ORDER BY zone, seq",
                 err);
    if (!q.ok()) return false;
    while (q.step(err)) {
        std::string zone = clipText(q.text(0), kKeptKeyLimit);
        // The rows come ordered by zone and then seq, so a zone's rows are adjacent and comparing
        // with the last entry is enough to group them. `out` should come in empty, or a zone equal
        // to its last entry would be added to that one.
        if (out.empty() || out.back().zone != zone)
            out.push_back({std::move(zone),
                           clipText(q.text(1), kKeptKeyLimit),
                           timeOf(q.integer(2)),
                           timeOf(q.integer(3)),
                           {}});
        if (q.integer(4) < 0) continue;  // the zone's row: it had no records
        out.back().records.push_back({clipText(q.text(5), kKeptKeyLimit),
                                      clipText(q.text(6), kKeptKeyLimit),
                                      clipText(q.text(7), kKeptKeyLimit),
                                      clipText(q.text(8), kKeptKeyLimit), q.integer(9) != 0});
    }
    return err.code == 0;
}

// Replaces what is kept of the zone as a whole. The old rows are deleted and the new ones inserted
// in one transaction, so a record that has gone from the zone does not linger, and a failure
// leaves the previous read in place.
bool HistoryStore::keepTunnelRecords(const keptZoneRecords& read, sqliteError& err) {
    if (!keepRecord_)
        keepRecord_ = std::make_unique<SqliteStmt>(
            *db_,
            "INSERT INTO kept_zone_records(zone, zone_name, read_at, due_at, seq, id, name, "
            "type, content, proxied) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            err);
    SqliteStmt& q = *keepRecord_;
    if (!q.ok()) return false;
    SqliteStmt drop(*db_, "DELETE FROM kept_zone_records WHERE zone = ?", err);
    if (!drop.ok() || !db_->exec("BEGIN", err)) return false;
    const std::string zone = clipText(read.zone, kKeptKeyLimit);
    auto row = [&](std::int64_t seq, const keptRecord& r) {
        q.bind(1, zone).bind(2, clipText(read.name, kKeptKeyLimit)).bind(3, millisOf(read.readAt));
        q.bind(4, millisOf(read.dueAt)).bind(5, seq).bind(6, clipText(r.id, kKeptKeyLimit));
        q.bind(7, clipText(r.name, kKeptKeyLimit)).bind(8, clipText(r.type, kKeptKeyLimit));
        q.bind(9, clipText(r.content, kKeptKeyLimit)).bind(10, std::int64_t{r.proxied});
        return q.run(err);
    };
    // Row -1 is written for each zone kept, with or without records, and carries its name and
    // times. A zone with two records has rows -1, 0 and 1; one with none has row -1 alone, and so
    // still reads back as a zone that was looked at.
    bool ok = drop.bind(1, zone).run(err) && row(-1, {});
    for (std::size_t i = 0; ok && i < read.records.size(); ++i)
        ok = row(static_cast<std::int64_t>(i), read.records[i]);
    if (!ok) {
        sqliteError ignored;
        db_->exec("ROLLBACK", ignored);
        return false;
    }
    return db_->exec("COMMIT", err);
}

// Row -1 goes too, so a forgotten zone is absent from the next keptTunnelRecords(), unlike a zone
// kept with an empty list.
bool HistoryStore::forgetTunnelRecords(const std::vector<std::string>& zones, sqliteError& err) {
    SqliteStmt q(*db_, "DELETE FROM kept_zone_records WHERE zone = ?", err);
    if (!q.ok() || !db_->exec("BEGIN", err)) return false;
    for (const std::string& zone : zones)
        if (!q.bind(1, zone).run(err)) {
            sqliteError ignored;
            db_->exec("ROLLBACK", ignored);
            return false;
        }
    return db_->exec("COMMIT", err);
}

// Runs are judged by their last reading, so a long run is kept whole, with its early start, while
// its end is recent enough. The deletes are separate statements without a transaction of their own
// here: if a later one fails, the earlier ones are not undone, and the next prune goes on from
// there.
bool HistoryStore::prune(Millis now, sqliteError& err) {
    SqliteStmt runs(*db_, "DELETE FROM runs WHERE last_seen < ?", err);
    if (!runs.ok() || !runs.bind(1, now - kRunsKeptMs).run(err)) return false;
    if (version_ >= 4) {
        SqliteStmt tunnels(*db_, "DELETE FROM tunnel_runs WHERE last_seen < ?", err);
        if (!tunnels.ok() || !tunnels.bind(1, now - kRunsKeptMs).run(err)) return false;
    }
    SqliteStmt hours(*db_, "DELETE FROM fetch_hours WHERE hour < ?", err);
    return hours.ok() && hours.bind(1, now - kFetchHoursKeptMs).run(err);
}

}  // namespace meshdeck
