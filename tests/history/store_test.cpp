// The history file: what survives a restart, retention, migrations, and the files and
// disks it must not trip over.
#include "history/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "history/recorder.h"
#include "platform/clock.h"
#include "support/scratch.h"

namespace meshdeck {
namespace {

using testing::TempDir;

constexpr Millis kMin = 60 * 1000;

class History : public ::testing::Test {
  protected:
    std::string path() const { return dir.file("state/history.db"); }
    Millis at() const { return unixMillis(now()); }
    observation reading(int service, healthTone tone, std::string label, Millis at) {
        return {service, tone, std::move(label), "reason", at, 250};
    }
    std::vector<historyRun> storedRuns(int service) {
        auto opened = HistoryStore::open(path(), at());
        std::vector<historyRun> runs;
        sqliteError err;
        EXPECT_TRUE(opened.store && opened.store->runsSince(service, 0, at(), runs, err))
            << err.text;
        return runs;
    }
    TempDir dir;
};

TEST_F(History, ReadingsBecomeRunsThatOutliveTheProcess) {
    const Millis t = at() - 10 * kMin;
    {
        HistoryRecorder rec(path(), kServices.size(), nullptr);
        rec.record(reading(0, toneOK, "✓ Connected", t));
        rec.record(reading(0, toneBad, "× Error", t + 5000));
        rec.record(reading(0, toneBad, "× Error", t + 10000));
        rec.record(reading(2, toneOK, "✓ OK", t + 10000));
        rec.flush();
        const auto view = rec.view();
        EXPECT_EQ(view->notice, "");
        EXPECT_EQ(view->services[0].incidents.size(), 1u);
        EXPECT_TRUE(view->services[0].incidents[0].open);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.file("state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto runs = storedRuns(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].label, "× Error");
    EXPECT_EQ(runs[1].polls, 2);
    EXPECT_EQ(runs[1].last, t + 10000);

    // After a restart the open run goes on, and the summary is there before any reading.
    {
        HistoryRecorder again(path(), kServices.size(), nullptr);
        again.flush();
        EXPECT_EQ(again.view()->services[0].incidents.size(), 1u);
        again.record(reading(0, toneBad, "× Error", t + 15000));
        again.record(reading(0, toneOK, "✓ Connected", t + 20000));
        again.flush();
        const incident& back = again.view()->services[0].incidents[0];
        EXPECT_FALSE(back.open);
        EXPECT_EQ(back.end - back.first, 15000);
    }
    EXPECT_EQ(storedRuns(0).size(), 3u);
}

// Dates read now and then (zones' certificates) are kept for the next start: replaced by
// key, forgotten when asked, read back within their limits, each kind apart.
TEST_F(History, KeptDatesOutliveTheProcess) {
    const Time t = *parseRFC3339("2026-12-16T06:00:00Z");
    const keptExpiry a{"zone-a", "a.example", *parseRFC3339("2027-02-01T00:00:00Z"), t,
                       addDuration(t, std::chrono::hours(12))};
    const keptExpiry none{"zone-b", "b.example", {}, t, addDuration(t, std::chrono::hours(12))};
    const keptExpiry failed{"zone-c", "c.example", {}, {}, addDuration(t, std::chrono::hours(1))};
    {
        HistoryRecorder rec(path(), kServices.size(), nullptr);
        rec.keep(expiryKind::certificate, {"zone-a", "old name", {}, {}, {}});
        rec.keep(expiryKind::certificate, a);  // replaces it
        rec.keep(expiryKind::certificate, none);
        rec.keep(expiryKind::certificate, failed);
        rec.keep(expiryKind::certificate, {"zone-d", "d.example", {}, t, t});
        rec.forget(expiryKind::certificate, {"zone-d", "never-kept"});
        rec.keep(expiryKind::domain, {"zone-a", "a domain", {}, t, t});
        rec.flush();
        EXPECT_EQ(rec.kept(expiryKind::certificate),
                  (std::vector<keptExpiry>{a, none, failed}));
    }
    HistoryRecorder again(path(), kServices.size(), nullptr);
    again.flush();  // the file is open
    EXPECT_EQ(again.kept(expiryKind::certificate), (std::vector<keptExpiry>{a, none, failed}));

    // A row of anyone's making: texts cut, a time before 1970 not read.
    {
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::write, err);
        ASSERT_TRUE(db->exec("INSERT INTO kept_expiries VALUES(2, 'zone-e', '" +
                                 std::string(5000, 'n') + "', 0, 0, 0),"
                                 "(2, 'zone-f', 'f', -5, 0, 0),"
                                 // The first millisecond of year 10000, and the last of all.
                                 "(2, 'zone-g', 'g', 253402300800000, 0, 0),"
                                 "(2, 'zone-h', 'h', 9223372036854775807, 0, 0),"
                                 "(2, 'zone-i', 'i', 0, 9223372036854775807, 0),"
                                 "(2, 'zone-j', 'j', 0, 0, 253402300800000),"
                                 "(2, 'zone-k', 'k', 253402300799999, 0, 0)",
                             err))
            << err.text;
    }
    auto opened = HistoryStore::openToRead(path());
    ASSERT_TRUE(opened.store) << opened.notice;
    std::vector<keptExpiry> rows;
    sqliteError err;
    ASSERT_TRUE(opened.store->keptExpiries(expiryKind::certificate, rows, err)) << err.text;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3].key, "zone-e");
    EXPECT_LE(rows[3].name.size(), 256u);
    EXPECT_EQ(rows[4].key, "zone-k");  // the last millisecond of 9999
    EXPECT_EQ(formatRFC3339(rows[4].at), "9999-12-31T23:59:59.999Z");
}

// Opened only to read, as the headless modes do while a window writes it: what the
// writer committed is read, nothing is written, and a file it cannot use says why.
TEST_F(History, TheFileIsReadWhileAWindowWritesIt) {
    const Time t = now();
    HistoryRecorder rec(path(), kServices.size(), nullptr);
    rec.record(reading(1, toneBad, "× Error", at()));
    rec.keep(expiryKind::certificate, {"zone-a", "a.example", t, t, t});
    rec.flush();
    {
        auto opened = HistoryStore::openToRead(path());
        ASSERT_TRUE(opened.store) << opened.notice;
        std::vector<historyRun> runs;
        std::vector<keptExpiry> kept;
        sqliteError err;
        ASSERT_TRUE(opened.store->runsSince(1, 0, at(), runs, err)) << err.text;
        ASSERT_TRUE(opened.store->keptExpiries(expiryKind::certificate, kept, err)) << err.text;
        EXPECT_EQ(runs.size(), 1u);
        EXPECT_EQ(kept.size(), 1u);
        historyRun more = runs[0];
        more.id = 0;
        EXPECT_FALSE(opened.store->save(more, err));  // read only
    }
    rec.record(reading(1, toneOK, "✓ OK", at()));  // the writer goes on meanwhile
    rec.flush();
    {
        auto opened = HistoryStore::openToRead(path());
        std::vector<historyRun> runs;
        sqliteError err;
        ASSERT_TRUE(opened.store && opened.store->runsSince(1, 0, at(), runs, err)) << err.text;
        EXPECT_EQ(runs.size(), 2u);
    }

    struct Case {
        std::string file, content, notice;
    } cases[] = {
        {"missing.db", "", "missing.db: unable to open database file"},
        {"text.db", "not a database", "text.db: file is not a database"},
    };
    for (const auto& c : cases) {
        if (!c.content.empty()) dir.write("state/" + c.file, c.content);
        auto opened = HistoryStore::openToRead(dir.file("state/" + c.file));
        EXPECT_FALSE(opened.store);
        EXPECT_EQ(opened.notice, c.notice);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("state/missing.db")));
}

// A range beyond what memory holds is asked of the writer thread, which reads the file a
// run at a time and publishes its summary; the day's incidents expanded come from memory;
// back to the plain day, the range is dropped.
TEST_F(History, TheWriterAnswersARangeRequest) {
    const Millis t = at();
    {
        auto opened = HistoryStore::open(path(), t);
        ASSERT_TRUE(opened.store);
        sqliteError err;
        for (int day = 40; day >= 1; --day) {  // each day healthy, failed for 10 min at its end
            historyRun ok{0, 0, toneOK, "✓ Connected", "", t - day * kDayMs, t - day * kDayMs + 60 * kMin, 700};
            historyRun bad{0, 0, toneBad, "× Error", "down", ok.last + 5000, ok.last + 10 * kMin, 100};
            ASSERT_TRUE(opened.store->save(ok, err) && opened.store->save(bad, err)) << err.text;
        }
    }
    int told = 0;
    HistoryRecorder rec(path(), kServices.size(), [&] { ++told; });
    for (int i = 0; i < 8; ++i) rec.record(reading(0, i % 2 ? toneOK : toneBad, i % 2 ? "✓ Connected" : "× Error", t - 60 * kMin + i * kMin));
    rec.flush();
    EXPECT_FALSE(rec.view()->ranges[0]);
    // The stored days' incidents that reach into a range, and the four of the last hour.
    auto inRange = [&](historyRange r) {
        int n = 4;
        for (int day = 40; day >= 1; --day)
            n += t - day * kDayMs + 70 * kMin >= rangeStart(r, t) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(rec.view()->services[0].incidentCount, inRange(historyRange::day));  // from memory

    const int before = told;
    rec.show(0, historyRange::month, false);
    rec.flush();
    const auto& month = rec.view()->ranges[0];
    ASSERT_TRUE(month);
    EXPECT_GT(told, before);  // the window is told
    EXPECT_EQ(month->range, historyRange::month);
    EXPECT_EQ(month->buckets.size(), 60u);
    EXPECT_EQ(month->incidentCount, inRange(historyRange::month));  // from the file
    ASSERT_EQ(month->incidents.size(), kIncidentsShown);
    EXPECT_EQ(month->incidents[0].label, "× Error");
    ASSERT_TRUE(month->share);
    EXPECT_LT(*month->share, 1.0);

    rec.show(0, historyRange::day, true);
    rec.flush();
    ASSERT_TRUE(rec.view()->ranges[0]);
    EXPECT_TRUE(rec.view()->ranges[0]->expanded);
    EXPECT_EQ(static_cast<int>(rec.view()->ranges[0]->incidents.size()), inRange(historyRange::day));
    rec.show(0, historyRange::day, false);
    rec.flush();
    EXPECT_FALSE(rec.view()->ranges[0]);
    EXPECT_FALSE(rec.view()->ranges[1]);  // each service its own
}

TEST_F(History, RetentionDropsOldRunsAndHours) {
    const Millis t = at();
    {
        auto opened = HistoryStore::open(path(), t);
        ASSERT_TRUE(opened.store);
        sqliteError err;
        historyRun old{0, 1, toneOK, "✓ OK", "", t - 401 * kDayMs, t - 401 * kDayMs, 1};
        historyRun kept{0, 1, toneBad, "× Error", "", t - 399 * kDayMs, t - 399 * kDayMs, 1};
        ASSERT_TRUE(opened.store->save(old, err) && opened.store->save(kept, err)) << err.text;
        ASSERT_TRUE(opened.store->addFetch(1, t - 91 * kDayMs, 300, err));
        ASSERT_TRUE(opened.store->addFetch(1, t - kDayMs, 300, err));
        ASSERT_TRUE(opened.store->addFetch(1, t - kDayMs, 500, err));
        ASSERT_TRUE(opened.store->prune(t, err));
    }
    auto runs = storedRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].label, "× Error");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*), sum(count), sum(sum_ms), max(max_ms) FROM fetch_hours",
                       -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);  // one hour kept, holding two fetches
    EXPECT_EQ(sqlite3_column_int(q, 1), 2);
    EXPECT_EQ(sqlite3_column_int(q, 2), 800);
    EXPECT_EQ(sqlite3_column_int(q, 3), 500);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

TEST_F(History, AnOlderSchemaIsUpgradedAndItsRunsKept) {
    // One time for the row's both ends: two calls, in whichever order the compiler makes them,
    // can be a millisecond apart and give a run that ends before it begins.
    const Millis t = at();
    for (int from = 0; from < HistoryStore::kSchemaVersion; ++from) {
        std::filesystem::remove_all(dir.file("state"));
        std::filesystem::create_directories(dir.file("state"));
        {
            sqliteError err;
            auto db = SqliteDb::open(path(), SqliteDb::Mode::create, err);
            ASSERT_TRUE(db && HistoryStore::migrate(*db, from, err)) << err.text;
            if (from >= 1) {
                ASSERT_TRUE(
                    db->exec("INSERT INTO runs(service, tone, label, reason, first_seen, "
                             "last_seen, polls) VALUES(0, 2, '× Error', '', " +
                                 std::to_string(t) + ", " + std::to_string(t) + ", 2)",
                             err))
                    << err.text;
            }
        }
        auto opened = HistoryStore::open(path(), at());
        ASSERT_TRUE(opened.store) << from << ": " << opened.notice;
        sqliteError err;
        EXPECT_TRUE(opened.store->addFetch(0, at(), 100, err)) << from << ": " << err.text;
        std::vector<historyRun> runs;
        ASSERT_TRUE(opened.store->runsSince(0, 0, at(), runs, err));
        EXPECT_EQ(runs.size(), from >= 1 ? 1u : 0u) << from;
    }
}

// A file of the version before the zones' tunnel records were kept: read as it is, it has
// none; opened to write, it gains their table and keeps its tunnels' runs; what is kept
// then outlives the process, a zone's read replacing its last.
TEST_F(History, TheZonesTunnelRecordsAreAddedToAnOlderFileAndOutliveTheProcess) {
    const Millis t = at();
    std::filesystem::create_directories(dir.file("state"));
    {
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::create, err);
        ASSERT_TRUE(db && HistoryStore::migrate(*db, 4, err)) << err.text;
        ASSERT_TRUE(
            db->exec("INSERT INTO tunnel_runs(tunnel, tone, label, reason, first_seen, "
                     "last_seen, polls) VALUES('office', 2, '× down', '', " +
                         std::to_string(t) + ", " + std::to_string(t) + ", 2)",
                     err))
            << err.text;
    }
    {
        auto read = HistoryStore::openToRead(path());
        ASSERT_TRUE(read.store) << read.notice;
        std::vector<keptZoneRecords> none;
        sqliteError err;
        EXPECT_TRUE(read.store->keptTunnelRecords(none, err)) << err.text;
        EXPECT_TRUE(none.empty());
    }
    const Time readAt = *parseRFC3339("2026-12-16T06:00:00Z");
    const Time dueAt = addDuration(readAt, std::chrono::minutes(10));
    const keptZoneRecords org{"zone-a",
                              "example.org",
                              readAt,
                              dueAt,
                              {{"r1", "shop.example.org", "CNAME", "x.cfargotunnel.com", true},
                               {"r2", "odd.example.org", "CNAME", "y", false}}};
    const keptZoneRecords net{"zone-b", "example.net", readAt, dueAt, {}};  // read, none found
    {
        HistoryRecorder rec(path(), kServices.size(), nullptr);
        rec.keepRecords(
            {"zone-a", "example.org", {}, {}, {{"old", "old.example.org", "A", "", false}}});
        rec.keepRecords(org);  // replaces it, the old record with it
        rec.keepRecords(net);
        rec.keepRecords({"zone-c", "example.com", readAt, dueAt, {}});
        rec.forgetRecords({"zone-c", "never-kept"});
        rec.flush();
    }
    HistoryRecorder again(path(), kServices.size(), nullptr);
    again.flush();
    EXPECT_EQ(again.keptRecords(), (std::vector<keptZoneRecords>{org, net}));
    auto opened = HistoryStore::openToRead(path());
    ASSERT_TRUE(opened.store) << opened.notice;
    std::vector<historyRun> runs;
    sqliteError err;
    ASSERT_TRUE(opened.store->eachTunnelRunSince(
        "office", 0, at(), [&](historyRun&& r) { runs.push_back(r); }, err));
    EXPECT_EQ(runs.size(), 1u);
    std::int64_t version = 0;
    auto db = SqliteDb::open(path(), SqliteDb::Mode::read, err);
    ASSERT_TRUE(db && db->queryInt("PRAGMA user_version", version, err)) << err.text;
    EXPECT_EQ(version, 5);
}

TEST_F(History, FilesItCannotUseAreSetAsideOrLeftAlone) {
    std::filesystem::create_directories(dir.file("state"));
    const Millis t = 1797429600000;  // 2026-12-16 14:00:00 UTC

    // Not a database: renamed aside with the time, and a new one made.
    dir.write("state/history.db", "this is not a database, whatever its name says\n");
    auto opened = HistoryStore::open(path(), t);
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.notice,
              "History was unreadable and was set aside as history.db.corrupt-20261216-140000");
    EXPECT_EQ(testing::readFile(path() + ".corrupt-20261216-140000"),
              "this is not a database, whatever its name says\n");
    opened.store.reset();

    // Written by a newer version: untouched, history off.
    {
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::write, err);
        ASSERT_TRUE(db && db->exec("PRAGMA user_version=99", err));
    }
    const auto before = std::filesystem::last_write_time(path());
    opened = HistoryStore::open(path(), t);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.notice, "History is off: history.db is from a newer version");
    EXPECT_EQ(std::filesystem::last_write_time(path()), before);
}

TEST_F(History, RowsAreReadOnlyWithinTheirLimits) {
    // A file written by anyone: rows out of range are not read, texts are cut on read.
    const Millis t = at();
    { HistoryStore::open(path(), t); }
    {
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::write, err);
        auto row = [&](int tone, const std::string& label, Millis first, Millis last) {
            SqliteStmt q(*db,
                         "INSERT INTO runs(service, tone, label, reason, first_seen, last_seen, "
                         "polls) VALUES(0, ?, ?, ?, ?, ?, 1)",
                         err);
            q.bind(1, std::int64_t{tone}).bind(2, label).bind(3, std::string(1 << 20, 'r'));
            ASSERT_TRUE(q.bind(4, first).bind(5, last).run(err)) << err.text;
        };
        row(toneBad, "× Error", t - 60 * kMin, t - 50 * kMin);         // kept
        row(toneBad, std::string(20 << 20, 'L'), t - 40 * kMin, t - 30 * kMin);  // cut
        row(toneBad, "× far ahead", t + 100 * 365 * kDayMs, t + 100 * 365 * kDayMs);
        row(toneBad, "× backwards", t - 10 * kMin, t - 20 * kMin);
        row(9, "? unknown tone", t - 5 * kMin, t - 4 * kMin);
        row(toneBad, "× before 1970", -kDayMs, t - 3 * kMin);
        // Begun, but ending past 9999: its end could not be printed.
        row(toneBad, "× ends 10^15 ms ahead", t - 2 * kMin, t + 1'000'000'000'000'000);
        row(toneBad, "× ends at the last millisecond", t - kMin,
            std::numeric_limits<std::int64_t>::max());
    }
    const auto runs = storedRuns(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].label, "× Error");
    EXPECT_LE(runs[1].label.size(), kLabelLimit);
    for (const auto& r : runs) EXPECT_LE(r.reason.size(), kReasonLimit);

    HistoryRecorder rec(path(), kServices.size(), nullptr);
    rec.flush();
    const serviceHistory& shown = rec.view()->services[0];
    ASSERT_EQ(shown.incidents.size(), 2u);
    for (const incident& i : shown.incidents) EXPECT_GE(i.end, i.first);
}

TEST_F(History, ItsFolderAndFilesArePrivateAndNoLinkIsFollowed) {
    // Left by an earlier version: a folder and files others could read.
    std::filesystem::create_directories(dir.file("state"));
    { HistoryStore::open(path(), at()); }
    chmod(dir.file("state").c_str(), 0755);
    for (const char* f : {"", "-wal", "-shm", ".lock"}) {
        dir.write("state/history.db" + std::string(f), std::string());
        chmod((path() + f).c_str(), 0644);
    }
    {
        HistoryRecorder rec(path(), kServices.size(), nullptr);
        rec.record(reading(0, toneOK, "✓ Connected", at()));
        rec.flush();
        EXPECT_EQ(rec.view()->notice, "");
        auto mode = [](const std::string& p) {
            struct stat st {};
            EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
            return st.st_mode & 0777;
        };
        EXPECT_EQ(mode(dir.file("state")), 0700u);
        for (const char* f : {"", "-wal", "-shm", ".lock"}) EXPECT_EQ(mode(path() + f), 0600u) << f;
    }

    // A link planted in the file's or its lock's place is refused, and what it points to
    // is left alone.
    for (const char* f : {"", ".lock"}) {
        std::filesystem::remove_all(dir.file("state"));
        std::filesystem::create_directories(dir.file("state"));
        const std::string target = dir.write("target", "someone else's");
        std::filesystem::create_symlink(target, path() + f);
        auto opened = HistoryStore::open(path(), at());
        EXPECT_FALSE(opened.store) << f;
        EXPECT_NE(opened.notice.find("symbolic link"), std::string::npos) << opened.notice;
        EXPECT_EQ(testing::readFile(target), "someone else's");
    }
}

// A named pipe (or any other file that is no regular file) in the history's place is
// refused by either open without waiting for a writer to come; nothing is made there.
TEST_F(History, ANamedPipeInItsPlaceIsRefusedWithoutBlocking) {
    std::filesystem::create_directories(dir.file("state"));
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);  // nobody writes it: an open would wait
    auto read = HistoryStore::openToRead(path());
    EXPECT_FALSE(read.store);
    EXPECT_EQ(read.notice, "history.db is not a regular file");
    auto written = HistoryStore::open(path(), at());
    EXPECT_FALSE(written.store);
    EXPECT_EQ(written.notice, "History is off: " + path() + " is not a regular file");
    struct stat st {};
    ASSERT_EQ(lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(History, OneWriterPerFile) {
    auto first = HistoryStore::open(path(), at());
    ASSERT_TRUE(first.store);
    auto second = HistoryStore::open(path(), at());
    EXPECT_FALSE(second.store);
    EXPECT_EQ(second.notice, "History is off: another Meshdeck is writing history.db");
    first.store.reset();
    EXPECT_TRUE(HistoryStore::open(path(), at()).store);  // free again once it is closed
}

TEST_F(History, AReadOnlyFileTurnsHistoryOff) {
    std::filesystem::create_directories(dir.file("state"));
    { HistoryStore::open(path(), at()); }
    chmod(dir.path().c_str(), 0755);
    chmod(dir.file("state").c_str(), 0755);
    chmod(path().c_str(), 0444);
    // As root the file would still be writable: the check runs as nobody for its files.
    const uid_t was = static_cast<uid_t>(setfsuid(geteuid() == 0 ? 65534 : geteuid()));
    auto opened = HistoryStore::open(path(), at());
    setfsuid(was);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.notice.rfind("History is off: ", 0), 0u) << opened.notice;
}

TEST_F(History, AFailingWriteTurnsHistoryOffAndTheRecorderGoesOn) {
    { HistoryStore::open(path(), at()); }
    {
        // Every new run refused, with the words a full disk gives.
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::write, err);
        ASSERT_TRUE(
            db->exec("CREATE TRIGGER full BEFORE INSERT ON runs BEGIN "
                     "SELECT RAISE(FAIL, 'database or disk is full'); END;",
                     err))
            << err.text;
    }
    HistoryRecorder rec(path(), kServices.size(), nullptr);
    rec.record(reading(0, toneOK, "✓ Connected", at()));
    rec.record(reading(0, toneOK, "✓ Connected", at() + 5000));
    rec.flush();
    const auto view = rec.view();
    EXPECT_EQ(view->notice, "History is off until the next start: database or disk is full");
    ASSERT_TRUE(view->services[0].share);  // the window's summary still follows
    EXPECT_DOUBLE_EQ(*view->services[0].share, 1.0);
}

}  // namespace
}  // namespace meshdeck
