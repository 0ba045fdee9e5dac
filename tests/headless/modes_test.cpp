// One verdict whatever shows it: the window's card, the check's status and the exporter's
// health family read the same tone for the same outcome of a fetch.

#include <gtest/gtest.h>

#include <stdexcept>

#include "headless/check.h"
#include "headless/metrics.h"
#include "headless/serve.h"
#include "cloudflare/card.h"
#include "shell/app.h"
#include "tailscale/card.h"
#include "umami/card.h"
#include "support/scratch.h"

namespace meshdeck::headless {
namespace {

const char* toneWord(healthTone t) {
    switch (t) {
        case toneOK:
            return "ok";
        case toneWarn:
            return "warning";
        case toneBad:
            return "failed";
        default:
            return "unknown";
    }
}

enum class Outcome { value, failure, thrown };

// The fetches of every service giving `outcome`.
fetchers fetchesGiving(Outcome outcome) {
    auto give = [outcome]<class Snapshot>(Snapshot value) {
        return std::function<Snapshot()>([outcome, value]() -> Snapshot {
            if (outcome == Outcome::thrown) throw std::runtime_error("out of memory");
            if constexpr (std::is_same_v<Snapshot, statusSnapshot>)
                if (outcome == Outcome::failure) return failedSnapshot(now(), "access denied");
            // A failure: nothing read, and why.
            Snapshot s = outcome == Outcome::failure ? Snapshot{} : value;
            s.FetchedAt = now();
            if (outcome == Outcome::failure) s.Err = "connection refused";
            return s;
        });
    };
    auto ts = parseStatusJSON(::meshdeck::testing::readFile(
        std::string(MESHDECK_TEST_DATA) + "/tailscale/fixtures/status_running.json"));
    cfSnapshot cf;
    cf.Zones = {{"z1", "example.com", "active", false, "full", "Free Website", "Ops", {}}};
    umamiSnapshot um;
    um.Today = {420, 180, 210};
    return {give(*ts), give(cf), give(um)};
}

std::string windowTone(Service service, const fetchers& f) {
    app a;
    a.fetchTS = f.tailscale;
    a.fetchCF = f.cloudflare;
    a.fetchUm = f.umami;
    a.refresh(service);
    switch (service) {
        case Service::tailscale:
            return toneWord(statusOf(*a.snapshotTS(), now(), a.startedAt).tone);
        case Service::cloudflare:
            return toneWord(statusOf(*a.snapshotCF(), now(), a.startedAt).tone);
        case Service::umami:
            return toneWord(statusOf(*a.snapshotUmami(), now(), a.startedAt).tone);
    }
    return "";
}

std::string checkTone(Service service, const fetchers& f) {
    ::testing::internal::CaptureStdout();
    const int status = runCheck({std::string(lowerServiceName(service))}, f);
    ::testing::internal::GetCapturedStdout();
    return std::array{"ok", "warning", "failed", "unknown"}[static_cast<std::size_t>(status)];
}

std::string metricsTone(Service service, const fetchers& f) {
    exporterMetrics m(now());
    recordFetch(m, service, f);
    const std::string text = exposition(m, now());
    for (const char* tone : {"ok", "warning", "failed", "unknown"})
        if (text.find("meshdeck_health{service=\"" + std::string(lowerServiceName(service)) + "\",tone=\"" +
                      tone + "\"} 1") != std::string::npos)
            return tone;
    return "none";
}

TEST(Modes, EachOutcomeOfAFetchReadsAlikeInTheWindowTheCheckAndTheMetrics) {
    struct Case {
        Outcome outcome;
        const char* tone;
    } cases[] = {
        {Outcome::value, "ok"},
        {Outcome::failure, "failed"},
        {Outcome::thrown, "failed"},
    };
    for (const Case& c : cases) {
        const fetchers f = fetchesGiving(c.outcome);
        for (Service service : kServices) {
            SCOPED_TRACE(std::string(lowerServiceName(service)) + " outcome " +
                         std::to_string(static_cast<int>(c.outcome)));
            EXPECT_EQ(windowTone(service, f), c.tone);
            EXPECT_EQ(checkTone(service, f), c.tone);
            EXPECT_EQ(metricsTone(service, f), c.tone);
        }
    }
}

}  // namespace
}  // namespace meshdeck::headless
