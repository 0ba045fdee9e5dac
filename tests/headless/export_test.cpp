// `meshdeck --history`: its arguments, the runs of a small store with known rows as CSV and
// JSON, read while another connection writes, and the files it cannot read.
#include "headless/export.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

#include <simdjson.h>
#include "history/recorder.h"
#include "history/store.h"
#include "monitor/registry.h"

#include "support/scratch.h"

namespace meshdeck::headless {
namespace {

using testing::TempDir;
constexpr Millis kMin = 60 * 1000;

TEST(HistoryExport, Arguments) {
    using S = std::vector<Service>;
    const S all{Service::tailscale, Service::cloudflare, Service::umami};
    struct Case {
        std::vector<std::string> args;
        bool ok;
        Millis since = kDayMs;
        S services;
        bool json = false;
    } cases[] = {
        {{}, true, kDayMs, all},
        {{"--since", "7d", "--service", "umami"}, true, 7 * kDayMs, {Service::umami}},
        {{"--since=400d", "--format=json", "--service=tailscale", "--service", "cloudflare"}, true,
         400 * kDayMs, {Service::tailscale, Service::cloudflare}, true},
        {{"--format", "csv"}, true, kDayMs, all},
        {{"--since", "2w"}, false},
        {{"--since"}, false},
        {{"--service", "Tailscale"}, false},
        {{"--format", "xml"}, false},
        {{"tailscale"}, false},
    };
    for (const auto& c : cases) {
        auto o = parseHistoryArgs(c.args);
        ASSERT_EQ(o.ok(), c.ok) << c.args.size() << (c.args.empty() ? "" : c.args[0]);
        if (!o) continue;
        EXPECT_EQ(o->since, c.since);
        EXPECT_EQ(o->services, c.services);
        EXPECT_EQ(o->json, c.json);
    }
}

class Export : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = HistoryStore::open(path(), t);
        ASSERT_TRUE(opened.store) << opened.notice;
        sqliteError err;
        // Tailscale: healthy 3 h ago until a failure 30 min later that lasted 2 min 15 s
        // (its reason a server's, with a comma, a quote and a formula); Cloudflare: one
        // run 10 days ago (outside 24h, inside 30d); Umami: a label that is not UTF-8.
        historyRun runs[] = {
            {0, 0, toneOK, "✓ Connected", "3 online · 5 peers", t - 180 * kMin, t - 150 * kMin - 5000, 360},
            {0, 0, toneBad, "× Error", "=HYPERLINK(\"x\"), oops", t - 150 * kMin, t - 148 * kMin, 25},
            {0, 0, toneOK, "✓ Connected", "3 online · 5 peers", t - 148 * kMin + 15000, t, 1700},
            {0, 1, toneWarn, "! 未配置", "需要 API Token", t - 10 * kDayMs, t - 10 * kDayMs + kMin, 2},
            {0, 2, toneNeutral, "\xff broken", "", t - 5 * kMin, t - 5 * kMin, 1},
        };
        for (auto& r : runs) ASSERT_TRUE(opened.store->save(r, err)) << err.text;
    }
    std::string path() const { return dir.file("state/history.db"); }
    // What the mode prints, and its status.
    std::pair<std::string, int> run(const std::vector<std::string>& args) {
        ::testing::internal::CaptureStdout();
        const int status = runHistoryExport(args, path());
        return {::testing::internal::GetCapturedStdout(), status};
    }

    TempDir dir;
    // 2026-12-17 06:00:00 UTC, 14:00 in the display zone.
    const Millis t = 1797487200000;
    ScopedNow fixed{[this] { return Time::fromUnixSeconds(t / 1000); }};
};

TEST_F(Export, RunsOfThePeriodAsCsvAndJson) {
    auto [csv, status] = run({"--service", "tailscale"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(csv,
              "service,tone,label,reason,start,end,seconds\r\n"
              "tailscale,ok,✓ Connected,3 online · 5 peers,2026-12-17T11:00:00+08:00,"
              "2026-12-17T11:30:00+08:00,1800.000\r\n"
              "tailscale,failed,× Error,\"'=HYPERLINK(\"\"x\"\"), oops\",2026-12-17T11:30:00+08:00,"
              "2026-12-17T11:32:15+08:00,135.000\r\n"
              "tailscale,ok,✓ Connected,3 online · 5 peers,2026-12-17T11:32:15+08:00,"
              "2026-12-17T14:00:00+08:00,8865.000\r\n");
    // The last day has none of Cloudflare's; 30 days have it. JSON keeps the text as it is,
    // made valid UTF-8.
    EXPECT_EQ(run({"--service", "cloudflare"}).first, "service,tone,label,reason,start,end,seconds\r\n");
    auto [json, jsonStatus] = run({"--since", "30d", "--format", "json"});
    EXPECT_EQ(jsonStatus, 0);
    simdjson::dom::parser parser;
    simdjson::dom::array rows;
    ASSERT_EQ(parser.parse(json).get_array().get(rows), simdjson::SUCCESS) << json;
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_NE(json.find(R"("reason":"=HYPERLINK(\"x\"), oops")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"({"service":"cloudflare","tone":"warning","label":"! 未配置")"),
              std::string::npos);
    EXPECT_NE(json.find("\"label\":\"\xEF\xBF\xBD broken\""), std::string::npos);
    EXPECT_NE(json.find(R"("tone":"unknown")"), std::string::npos);
}

// A file anyone may have written: CSV repairs its texts as JSON does (invalid UTF-8 as
// U+FFFD), and a NUL, which would end the field for a reader in C, is the same U+FFFD.
TEST(HistoryExportTexts, CsvRepairsWhatJsonRepairs) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text, field;  // a label and reason as stored, and as the CSV field
    } cases[] = {
        {"\xff broken", fffd + " broken"},
        {"cut \xc3", "cut " + fffd},
        {std::string("a\0b", 3), "a" + fffd + "b"},
        {std::string("\0=1", 3), fffd + "=1"},  // no longer a formula: not marked one
        {"=\xfe", "'=" + fffd},
        {"ok, \xff", "\"ok, " + fffd + "\""},
    };
    for (const auto& c : cases) {
        const exportedRun r{Service::umami, {0, 2, toneBad, c.text, c.text, 0, 0, 1}, 0};
        const std::string csv = formatRunsCSV({r});
        EXPECT_NE(csv.find(",failed," + c.field + "," + c.field + ","), std::string::npos) << csv;
        // The JSON export of the same run reads back as the same text, made valid.
        simdjson::dom::parser parser;
        std::string_view label;
        ASSERT_EQ(parser.parse(formatRunsJSON({r})).at(0)["label"].get(label), simdjson::SUCCESS);
        std::string valid(label);
        for (std::size_t at; (at = valid.find('\0')) != std::string::npos;)
            valid.replace(at, 1, fffd);
        EXPECT_NE(c.field.find(valid), std::string::npos) << c.field;
    }
}

// No time is printed outside 1970–9999: a run the store holds ending 10^15 ms ahead is not
// read, and a run handed in with such a time is left out of either format.
TEST_F(Export, TimesOutsideThePlausibleYearsAreNotPrinted) {
    {
        sqliteError err;
        auto db = SqliteDb::open(path(), SqliteDb::Mode::write, err);
        SqliteStmt q(*db,
                     "INSERT INTO runs(service, tone, label, reason, first_seen, last_seen, polls) "
                     "VALUES(2, 0, '✓ far', '', ?, ?, 1)",
                     err);
        ASSERT_TRUE(q.bind(1, t - kMin).bind(2, t + 1'000'000'000'000'000).run(err)) << err.text;
    }
    auto [json, status] = run({"--service", "umami", "--format", "json"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(json.find("far"), std::string::npos) << json;

    const historyRun good{0, 0, toneOK, "✓ ok", "", t - kMin, t, 2};
    historyRun far = good;
    far.label = "✓ far";
    const std::vector<exportedRun> runs{{Service::umami, far, t + 1'000'000'000'000'000},
                                        {Service::umami, far, std::numeric_limits<Millis>::max()},
                                        {Service::umami, good, t},
                                        {Service::umami, {0, 0, toneOK, "✓ far", "", -1, t, 1}, t}};
    for (const std::string& out : {formatRunsCSV(runs), formatRunsJSON(runs)}) {
        EXPECT_EQ(out.find("far"), std::string::npos) << out;
        EXPECT_NE(out.find("✓ ok"), std::string::npos) << out;
        EXPECT_EQ(out.find("-31821"), std::string::npos) << out;
    }
    EXPECT_EQ(formatRunsJSON({runs[0]}), "[]\n");
}

// The store is read while the window writes it, and nothing is written.
TEST_F(Export, ReadsWhileTheWindowWrites) {
    HistoryRecorder window(path(), serviceModules().size(), nullptr);
    window.record({0, toneBad, "× Error", "gone", t - 1000, 40});
    window.flush();
    auto [csv, status] = run({"--service", "tailscale"});
    EXPECT_EQ(status, 0);
    EXPECT_NE(csv.find("tailscale,failed,× Error,gone,"), std::string::npos) << csv;
}

TEST_F(Export, AStoreItCannotReadIsSaidAndStatusOne) {
    struct Case {
        std::string file, content;
    } cases[] = {{"none.db", ""}, {"text.db", "not a database"}, {"pipe.db", ""}};
    ASSERT_EQ(mkfifo(dir.file("pipe.db").c_str(), 0600), 0);  // read without blocking
    for (const auto& c : cases) {
        if (!c.content.empty()) dir.write(c.file, c.content);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runHistoryExport({}, dir.file(c.file)), 1) << c.file;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("meshdeck: "), std::string::npos);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runHistoryExport({"--since", "1y"}, path()), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("usage: meshdeck --history"), std::string::npos);
}

}  // namespace
}  // namespace meshdeck::headless
