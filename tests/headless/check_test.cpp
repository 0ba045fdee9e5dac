#include "headless/check.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "cloudflare/fake_api.h"
#include "cloudflare/record.h"
#include "headless/stored_dates.h"
#include "history/recorder.h"
#include "support/fakes.h"
#include "support/judged.h"
#include "support/scratch.h"
#include "tailscale/record.h"
#include "umami/record.h"

namespace meshdeck::headless {
namespace {

using namespace std::chrono_literals;

statusSnapshot runningNode() {
    auto s = parseStatusJSON(::meshdeck::testing::readFile(
        std::string(MESHDECK_TEST_DATA) + "/tailscale/fixtures/status_running.json"));
    s->FetchedAt = now();
    return *s;
}

cfSnapshot zones() {
    cfSnapshot s;
    s.FetchedAt = now();
    s.UserEmail = "ops@example.com";
    s.Zones = {{"z1", "example.com", "active", false, "full", "Free Website", "Ops", {}},
               {"z2", "example.org", "pending", false, "full", "Pro Website", "Ops", {}}};
    s.WorkerCount = 3;
    s.StatusInd = "none";
    return s;
}

using ::meshdeck::testing::readingOf;

umamiSnapshot website() {
    umamiSnapshot s;
    s.FetchedAt = now();
    s.WebsiteName = "Field Notes";
    s.Today = {420, 180, 210};
    s.Last7d = {2087, 911, 1040};
    s.Active = 3;
    return s;
}

TEST(Check, Arguments) {
    using S = std::vector<Service>;
    const S all{Service::tailscale, Service::cloudflare, Service::umami};
    struct Case {
        std::vector<std::string> args;
        S services;  // empty: refused
        std::chrono::seconds timeout = 30s;
    } cases[] = {
        {{}, all},
        {{"umami", "tailscale", "umami"}, {Service::tailscale, Service::umami}},
        {{"--timeout", "5", "cloudflare"}, {Service::cloudflare}, 5s},
        {{"--timeout=7"}, all, 7s},
        {{"--timeout"}, {}},
        {{"--timeout", "0"}, {}},
        {{"--timeout", "1.5"}, {}},
        {{"--timeout", "5s"}, {}},
        {{"--timeout", "99999"}, {}},
        {{"bogus"}, {}},
        {{"--verbose"}, {}},
    };
    for (const auto& c : cases) {
        auto o = parseCheckArgs(c.args);
        std::string shown = ::testing::PrintToString(c.args);
        if (c.services.empty()) {
            EXPECT_FALSE(o.ok()) << shown;
            continue;
        }
        ASSERT_TRUE(o.ok()) << shown << ": " << o.errorText();
        EXPECT_EQ(o->services, c.services) << shown;
        EXPECT_EQ(o->timeout, c.timeout) << shown;
    }
}

TEST(Check, ReportAndStatusFollowTheWorstTone) {
    cfSnapshot missing;
    missing.FetchedAt = now();
    missing.MissingToken = true;
    missing.Err = "未配置 API Token / API token not configured";
    umamiSnapshot failed;
    failed.FetchedAt = now();
    failed.Err = "stats: bad gateway | upstream\nsecond line";

    const verdict ts = readingOf(runningNode(), 0.012), cf = readingOf(zones(), 0.4),
                  um = readingOf(website(), 1.25);
    const Time checkedAt = *parseRFC3339("2026-12-16T06:00:00Z");
    checkReport healthy = formatCheck({ts, cf, um}, checkedAt);
    EXPECT_EQ(healthy.status, 0);
    EXPECT_EQ(healthy.text,
              "MESHDECK OK - Tailscale ✓ Connected (2 online · 4 peers); Cloudflare ✓ OK (1 "
              "domains active); Umami ✓ OK (Today 420 views · 3 active)|peers_online=2;;;0 "
              "peers=4;;;0 zones_active=1;;;0 workers=3;;;0 pageviews_today=420;;;0 "
              "active_visitors=3;;;0 fetch_seconds_tailscale=0.012s;;;0 "
              "fetch_seconds_cloudflare=0.400s;;;0 fetch_seconds_umami=1.250s;;;0 "
              "expiry_days_min=26535;14:;3:\n"
              "Tailscale: ops-laptop · ops@example.com\n"
              "Cloudflare: Workers · 3\n"
              "Umami: Field Notes · 7d 2087\n");

    struct Case {
        std::vector<verdict> readings;
        int status;
        std::string firstWords;
    } cases[] = {
        {{ts, readingOf(missing)}, 1, "MESHDECK WARNING - "},
        {{ts, readingOf(missing), readingOf(failed)}, 2, "MESHDECK CRITICAL - "},
        {{readingOf(statusSnapshot{})}, 3, "MESHDECK UNKNOWN - "},  // nothing to judge
        {{readingOf(statusSnapshot{}), um}, 0, "MESHDECK OK - "},
        {{noAnswer(Service::cloudflare, "no answer in 30 s", 30)}, 2, "MESHDECK CRITICAL - "},
    };
    for (const auto& c : cases) {
        checkReport r = formatCheck(c.readings);
        EXPECT_EQ(r.status, c.status) << r.text;
        EXPECT_TRUE(r.text.starts_with(c.firstWords)) << r.text;
    }

    // An item due within 14 days warns, within 3 days (or passed) is critical, whatever the
    // card's tone; the soonest one's whole days are the performance figure.
    struct Due {
        std::chrono::hours left;
        int status;
        std::string figure;
    } due[] = {
        {20 * 24h, 0, "expiry_days_min=20;14:;3:"},
        {10 * 24h, 1, "expiry_days_min=10;14:;3:"},
        {2 * 24h + 23h, 2, "expiry_days_min=2;14:;3:"},
        {-1h, 2, "expiry_days_min=-1;14:;3:"},
    };
    for (const auto& d : due) {
        verdict node = ts;
        node.expiries = {{Service::tailscale, expiryKind::nodeKey, "ops-laptop",
                          addDuration(checkedAt, d.left)},
                         {Service::tailscale, expiryKind::nodeKey, "later",
                          addDuration(checkedAt, 90 * 24h)}};
        checkReport r = formatCheck({node}, checkedAt);
        EXPECT_EQ(r.status, d.status) << r.text;
        EXPECT_NE(r.text.find(d.figure), std::string::npos) << r.text;
    }

    // A server's text can neither start the performance data nor a line of its own.
    checkReport r = formatCheck({readingOf(failed, 0.5)});
    EXPECT_EQ(r.text,
              "MESHDECK CRITICAL - Umami × Error (stats: bad gateway / upstream second line)"
              "|fetch_seconds_umami=0.500s;;;0\n"
              "Umami: stats: bad gateway / upstream second line\n");

    // Nor can it end the output early (a NUL) or drive the terminal (an escape sequence):
    // every control character is a blank.
    failed.Err = std::string("stats: a\0b\x1b[2J\tc\x7f", 17);
    r = formatCheck({readingOf(failed, 0.5)});
    EXPECT_EQ(r.text,
              "MESHDECK CRITICAL - Umami × Error (stats: a b [2J c )"
              "|fetch_seconds_umami=0.500s;;;0\n"
              "Umami: stats: a b [2J c \n");

    // Nor run it backwards (a right-to-left override) or break it where a reader that knows
    // Unicode would (the line and paragraph separators).
    failed.Err = "stats: \u202egro.elpmaxe\u202c\u2028second\u2029line\u2066";
    r = formatCheck({readingOf(failed, 0.5)});
    EXPECT_EQ(r.text,
              "MESHDECK CRITICAL - Umami × Error (stats: gro.elpmaxe second line)"
              "|fetch_seconds_umami=0.500s;;;0\n"
              "Umami: stats: gro.elpmaxe second line\n");
}

// No tool to run: the check's line says how to mend it where it runs, and never asks to
// reopen an app, which a report has none of (the window keeps its own words).
TEST(Check, AMissingToolIsToldWithoutAnAppToReopen) {
    ::meshdeck::testing::TempDir empty;
    statusSnapshot s;
    {
        ::meshdeck::testing::ScopedEnv path("PATH", empty.path());
        s = fetchStatus();
    }
    ASSERT_EQ(s.Err, kMissingCLIText);  // what the window shows
    const checkReport r = formatCheck({readingOf(s)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.text.find("\nTailscale: Tailscale CLI not found on PATH (install Tailscale, or "
                          "add its folder to the PATH this runs with)\n"),
              std::string::npos)
        << r.text;
    EXPECT_EQ(r.text.find("reopen"), std::string::npos) << r.text;
}

// Each fake fetch waits until all three have started: run one after another, none would.
struct together {
    std::mutex mu;
    std::condition_variable cv;
    int started = 0;
    bool arrive() {
        std::unique_lock lock(mu);
        ++started;
        cv.notify_all();
        return cv.wait_for(lock, 5s, [&] { return started == 3; });
    }
};

// The check reads no certificate itself: it takes the dates the window kept in its history
// file (read, not written, while the window may be writing it), and one due within 3 days
// makes it critical.
TEST(Check, CertificatesComeFromWhatTheWindowKept) {
    ::meshdeck::testing::TempDir dir;
    ::meshdeck::testing::FakeCloudflare fake;
    fake.zonePages = {{200, ::meshdeck::testing::cfZonePage(1, 3, 1)}};
    ::meshdeck::testing::ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    ::meshdeck::testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    const std::string history = dir.file("state/history.db");
    const Time at = now();
    {
        HistoryRecorder window(history, serviceModules().size(), nullptr);
        window.keep(expiryKind::certificate,
                    {"zone1", "site-1.example.com", addDuration(at, 50h), at, addDuration(at, 12h)});
        window.flush();
        cfPacing pacing({std::make_shared<storedDates>(history), false});
        const cfSnapshot s = fetchCloudflareAt({}, fake.api(), fake.statusBase(), 5s, &pacing);
        EXPECT_EQ(s.Err, "");
        const checkReport report = formatCheck({readingOf(s)}, at);
        EXPECT_EQ(report.status, 2);
        EXPECT_NE(report.text.find("expiry_days_min=2;14:;3:"), std::string::npos) << report.text;
    }
    for (const auto& p : fake.paths()) EXPECT_EQ(p.find("certificate_packs"), std::string::npos) << p;
}

TEST(Check, FetchesRunAtOnceAndTheTimeoutCoversThemAll) {
    auto meet = std::make_shared<together>();
    monitors parallel(
        tailscaleRecord([meet] { return meet->arrive() ? runningNode() : statusSnapshot{}; }),
        cloudflareRecord(nullptr, [meet] { return meet->arrive() ? zones() : cfSnapshot{}; }),
        umamiRecord(nullptr, [meet] { return meet->arrive() ? website() : umamiSnapshot{}; }));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runCheck({}, parallel), 0);
    EXPECT_TRUE(::testing::internal::GetCapturedStdout().starts_with("MESHDECK OK - "));

    // A fetch that never ends: the check still answers, when the timeout is over. (The
    // monitors outlive the fetch, as the program's do: never destroyed, so that the fetch
    // may still be ending when the process does.)
    auto release = std::make_shared<std::atomic<bool>>(false);
    static monitors& hung = *new monitors(tailscaleRecord([] { return runningNode(); }),
                                          cloudflareRecord(nullptr, [] { return zones(); }),
                                          umamiRecord(nullptr, [release] {
                                              while (!*release) std::this_thread::sleep_for(10ms);
                                              return website();
                                          }));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runCheck({"--timeout", "1", "umami", "tailscale"}, hung), 2);
    const std::string out = ::testing::internal::GetCapturedStdout();
    *release = true;
    EXPECT_TRUE(out.starts_with("MESHDECK CRITICAL - Tailscale ✓ Connected")) << out;
    EXPECT_NE(out.find("\nUmami: no answer in 1 s\n"), std::string::npos) << out;
    EXPECT_NE(out.find("fetch_seconds_umami=1.000s"), std::string::npos) << out;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runCheck({"--timeout", "never"}, hung), 3);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("usage: meshdeck --check"),
              std::string::npos);
}

}  // namespace
}  // namespace meshdeck::headless
