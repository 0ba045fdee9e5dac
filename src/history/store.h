#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "history/runs.h"
#include "history/sqlite.h"
#include "verdict/expiry.h"

namespace meshdeck {

inline constexpr Millis kRunsKeptMs = 400 * kDayMs;
inline constexpr Millis kFetchHoursKeptMs = 90 * kDayMs;

// The history file: runs of equal verdicts and each fetch's duration per service per
// hour. Used by one thread, the recorder's.
class HistoryStore {
  public:
    // The schema this build writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 5;

    // What opening found: the store (none: history is off), and a line for the window
    // when something is worth saying (a file set aside, history off and why).
    struct Opened {
        std::unique_ptr<HistoryStore> store;
        std::string notice;
    };
    // Opens or makes the file (its folder private), upgrading an older schema. A file that
    // is not a database or is damaged is renamed aside ("….corrupt-YYYYMMDD-HHMMSS", the
    // time `now` in UTC) and a new one made; one that cannot be written, or was written by
    // a newer schema, or is being written by another process, is left as it is and history
    // is off.
    static Opened open(const std::string& path, Millis now);
    // Opens the file only to read it, while a window may be writing it: no lock taken,
    // nothing made, upgraded, pruned or written. A missing file, one of a newer schema or
    // one that is not a database answers no store and why.
    static Opened openToRead(const std::string& path);
    // Only the schema steps up to `version` (tests make older files with it).
    static bool migrate(SqliteDb& db, int version, sqliteError& err);

    // The runs of a service that end at or after `since` and began by `now`, oldest first.
    // Rows out of range (an unknown tone, a run ending before it starts, a time outside
    // 1970–9999) are not read, and
    // labels and reasons are cut to their limits.
    bool runsSince(int service, Millis since, Millis now, std::vector<historyRun>& out,
                   sqliteError& err);
    // The same handed to `each` one at a time, held nowhere (a range of any length).
    bool eachRunSince(int service, Millis since, Millis now,
                      const std::function<void(historyRun&&)>& each, sqliteError& err);
    // Writes a run: a new one (its id then set) or the open one extended.
    bool save(historyRun& run, sqliteError& err);
    // A Cloudflare tunnel's runs (by its id) that end at or after `since` and began by
    // `now`, oldest first, handed to `each` (their service 0); none in a file from before.
    bool eachTunnelRunSince(const std::string& tunnel, Millis since, Millis now,
                            const std::function<void(historyRun&&)>& each, sqliteError& err);
    // Writes a reading's tunnels' runs at once: each a new one (its id then set) or the
    // open one extended.
    bool saveTunnelRuns(std::vector<std::pair<std::string, historyRun*>>& runs, sqliteError& err);
    // Adds a fetch's duration to its service's hour.
    bool addFetch(int service, Millis at, Millis tookMs, sqliteError& err);
    // Drops runs that ended more than 400 days ago and hours older than 90 days.
    bool prune(Millis now, sqliteError& err);

    // What was kept of dates read now and then, of one kind (a row of another's making is
    // read within its limits: a key and a name cut to 256 bytes, no time outside 1970–9999).
    bool keptExpiries(expiryKind kind, std::vector<keptExpiry>& out, sqliteError& err);
    // Keeps a read, replacing what was kept under its key; forgets keys.
    bool keepExpiry(expiryKind kind, const keptExpiry& read, sqliteError& err);
    bool forgetExpiries(expiryKind kind, const std::vector<std::string>& keys, sqliteError& err);

    // What was kept of the zones' reads of their tunnel records, by zone (read within the
    // same limits); keeping a zone's read replaces what was kept of it.
    bool keptTunnelRecords(std::vector<keptZoneRecords>& out, sqliteError& err);
    bool keepTunnelRecords(const keptZoneRecords& read, sqliteError& err);
    bool forgetTunnelRecords(const std::vector<std::string>& zones, sqliteError& err);

    // `lockFd` -1: opened only to read.
    HistoryStore(std::unique_ptr<SqliteDb> db, int lockFd, int version = kSchemaVersion)
        : db_(std::move(db)), lockFd_(lockFd), version_(version) {}
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

  private:
    static Opened openLocked(const std::string& path, Millis now, int lock);
    std::unique_ptr<SqliteDb> db_;
    int lockFd_;  // "….lock", held while the store is open: one writer per file
    int version_;  // the file's schema: an older one read as it is has fewer tables
    std::unique_ptr<SqliteStmt> insertRun_, updateRun_, addFetch_, keepExpiry_, keepRecord_;
    std::unique_ptr<SqliteStmt> insertTunnelRun_, updateTunnelRun_;
};

}  // namespace meshdeck
