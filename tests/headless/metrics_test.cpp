#include "headless/metrics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/scratch.h"
#include "tailscale/fetch.h"

namespace meshdeck::headless {
namespace {

const Time kStart = *parseRFC3339("2026-12-16T06:00:00Z");
const Time kFetched = *parseRFC3339("2026-12-16T06:00:30Z");

std::string fixturePath(const std::string& name) {
    return std::string(MESHDECK_TEST_DATA) + "/" + name;
}

// Monitors that fetch nothing of their own: the tests store the readings.
struct Services {
    std::shared_ptr<const credentialChain> none = std::make_shared<const credentialChain>();
    monitors m{none};
};

// The readings of a running node, an account and a website, fetched at kFetched.
void fill(monitors& m) {
    auto ts =
        parseStatusJSON(testing::readFile(fixturePath("tailscale/fixtures/status_running.json")));
    ts->FetchedAt = kFetched;
    m.tailscale.set(*ts, 0.012);
    cfSnapshot cf;
    cf.FetchedAt = kFetched;
    cf.Zones = {{"z1", "example.com", "active", false, "full", "Free Website", "Ops", {}},
                {"z2", "example.org", "pending", false, "full", "Pro Website", "Ops", {}},
                {"z3", "old.example", "deactivated", false, "full", "Free Website", "Ops", {}}};
    cf.WorkerCount = 3;
    cf.StatusInd = "minor";
    m.cloudflare.set(cf, 0.7);
    m.cloudflare.set(cf, 30);  // a slow one: the histogram's last bucket
    umamiSnapshot um;
    um.FetchedAt = kFetched;
    um.BaseURL = "https://analytics.example.com";
    um.Today = {420, 180, 210};
    um.Last24h = {500, 200, 230};
    um.Last7d = {2087, 911, 1040};
    um.Active = 3;
    m.umami.set(um, 0.25);
}

// The whole exposition, against a file kept beside the test (rewritten, for review,
// when MESHDECK_UPDATE_GOLDEN is set).
TEST(Metrics, TheExpositionOfFixedReadings) {
    Services services;
    // One peer watched (its key exported, the other peers' not), and one watched peer the
    // tailnet no longer lists.
    testing::TempDir state;
    state.write("watched.tsv",
                "nodekey:0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9\tbuild-box\n"
                "nodekey:ffff\tgone-box\n");
    exporterMetrics m(services.m, kStart, state.file("watched.tsv"));
    fill(services.m);
    const std::string text = exposition(m, addDuration(kFetched, std::chrono::seconds{5}));
    const std::string golden = fixturePath("headless/fixtures/metrics.prom");
    if (std::getenv("MESHDECK_UPDATE_GOLDEN")) std::ofstream(golden) << text;
    EXPECT_EQ(text, testing::readFile(golden));
}

TEST(Metrics, BeforeTheFirstAnswerAndWhenStale) {
    Services services;
    exporterMetrics m(services.m, kStart);
    const std::string early = exposition(m, addDuration(kStart, std::chrono::seconds{1}));
    EXPECT_NE(early.find(R"(meshdeck_health{service="tailscale",tone="unknown"} 1)"),
              std::string::npos);
    EXPECT_NE(early.find(R"(meshdeck_last_fetch_timestamp_seconds{service="umami"} 0)"),
              std::string::npos);
    EXPECT_NE(early.find(R"(meshdeck_fetches_total{result="ok",service="cloudflare"} 0)"),
              std::string::npos);  // every series from the start
    EXPECT_EQ(early.find("meshdeck_tailscale_peers"), std::string::npos);  // no figures yet
    // No answer from the start on: stale after three periods and a request limit.
    const std::string later = exposition(m, addDuration(kStart, std::chrono::seconds{36}));
    EXPECT_NE(later.find(R"(meshdeck_stale{service="tailscale"} 1)"), std::string::npos);
    EXPECT_NE(later.find(R"(meshdeck_stale{service="cloudflare"} 0)"), std::string::npos);
}

TEST(Metrics, NoErrorTextCredentialOrAddressBecomesALabel) {
    Services services;
    exporterMetrics m(services.m, kStart);
    statusSnapshot ts;
    ts.FetchedAt = kFetched;
    ts.BackendState = "Running\"} 1\nmeshdeck_injected{a=\"";  // from the tool's output
    ts.Err = "tailscale status: exit status 1";
    services.m.tailscale.set(ts, 0.1);
    umamiSnapshot um;
    um.FetchedAt = kFetched;
    um.Err = "auth: https://user:hunter2@analytics.example.com/api/auth/login refused";
    um.BaseURL = "https://analytics.example.com";
    services.m.umami.set(um, 0.1);
    const std::string text = exposition(m, kFetched);
    for (const char* secret : {"hunter2", "analytics.example.com", "exit status", "injected"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find(R"(meshdeck_tailscale_backend_state{state="other"} 1)"), std::string::npos);
    EXPECT_NE(text.find(R"(meshdeck_fetches_total{result="error",service="umami"} 1)"),
              std::string::npos);
}

// The exporter never shows a negative count, whatever a reading holds; a website whose
// own calls failed has no series of its own, not a 0.
TEST(Metrics, NoNegativeCountAndNoFigureForAFailingWebsite) {
    Services services;
    exporterMetrics m(services.m, kStart);
    umamiSnapshot um;
    um.FetchedAt = kFetched;
    um.Several = true;
    um.Today = {420, -15, -1};
    um.Last7d = {-2087, 911, 1040};
    um.Active = -3;
    um.Sites = {
        {"a", "A", "a.example", {420, 1, 1}, {}, {}, -2, "", kFetched},
        {"b", "B", "b.example", {}, {}, {}, 0, "stats: a negative figure in the answer", kFetched}};
    services.m.umami.set(um, 0.1);
    const std::string text = exposition(m, kFetched);
    EXPECT_EQ(text.find("} -"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(meshdeck_umami_visits{period="today"} 0)"), std::string::npos);
    EXPECT_NE(text.find(R"(meshdeck_umami_pageviews_today{website="a.example"} 420)"),
              std::string::npos);
    // (Its way in is still a hostname of the map's, not a figure of the website.)
    EXPECT_EQ(text.find("website=\"b.example\""), std::string::npos) << text;
}

// Pollers store while scrapes read: run under ThreadSanitizer by scripts/test.
TEST(Metrics, PollersRecordWhileAScrapeReads) {
    Services services;
    exporterMetrics m(services.m, kStart);
    std::jthread tailscale([&] {
        for (int i = 0; i < 200; ++i) {
            statusSnapshot s;
            s.FetchedAt = kFetched;
            s.Peers.resize(static_cast<std::size_t>(i % 7));
            services.m.tailscale.set(std::move(s), 0.01);
        }
    });
    std::jthread umami([&] {
        for (int i = 0; i < 200; ++i) services.m.umami.set(umamiSnapshot{}, 0.2);
    });
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(exposition(m, kFetched).find("meshdeck_health"), std::string::npos);
}

}  // namespace
}  // namespace meshdeck::headless
