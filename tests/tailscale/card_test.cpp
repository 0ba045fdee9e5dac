/*
 * Checks how a Tailscale reading becomes the verdict that the screens show. The first test hands
 * hand-built snapshots straight to judgeTailscale, with no monitor or clock, and compares each
 * result with the card expected for it. The second sends one snapshot through a serviceMonitor and
 * asks statusOf about the same verdict at two moments, since age depends on when it is asked.
 */
#include "tailscale/card.h"
#include "monitor/monitor.h"
#include "tailscale/record.h"

#include <gtest/gtest.h>

#include "support/card_case.h"

namespace meshdeck {
namespace {

using testing::CardCase;
using testing::expectCard;

// Fields not passed keep their defaults, so a case departs from the zero snapshot only in what it
// names.
statusSnapshot ts(std::string state, std::vector<std::string> health = {}) {
    statusSnapshot s;
    s.BackendState = std::move(state);
    s.Health = std::move(health);
    return s;
}

TEST(TailscaleCard, Rules) {
    statusSnapshot missing = ts("NoBinary");
    missing.MissingCLI = true;
    statusSnapshot failed = ts("FetchError");
    // The expected card carries none of this text, only the Error badge and the zero counts.
    failed.Err = "tailscale status failed: exit status 1";
    statusSnapshot lonely = ts("Running");
    lonely.Hostname = "ops-laptop";
    statusSnapshot full = ts("Running");
    full.Hostname = "ops-laptop";
    full.Tailnet = "ops@example.com";
    full.Peers.resize(3);
    full.Peers[0].Online = full.Peers[2].Online = true;
    // Copied once full is complete, so the two differ in the tailnet alone and the " · " separator
    // must go with it.
    statusSnapshot noTailnet = full;
    noTailnet.Tailnet.clear();

    // States match by exact case: "running" is an unknown word, shown as written with a warning
    // tone. A health message lowers the tone of "Running" but keeps its Connected label.
    std::pair<statusSnapshot, CardCase> cases[] = {
        {statusSnapshot{}, {"zero", toneNeutral, "· Unknown", "0 online · 0 peers", ""}},
        {missing, {"missing", toneBad, "× Not installed", "CLI 未安装", ""}},
        {failed, {"failed", toneBad, "× Error", "0 online · 0 peers", ""}},
        {ts("Running", {"warn"}), {"warning", toneWarn, "! Connected", "0 online · 0 peers", ""}},
        {ts("Stopped"), {"stopped", toneBad, "× Stopped", "0 online · 0 peers", ""}},
        {ts("Starting"), {"starting", toneWarn, "! Starting", "0 online · 0 peers", ""}},
        {ts("Stopping"), {"stopping", toneWarn, "! Stopping", "0 online · 0 peers", ""}},
        {ts("NeedsLogin"), {"login", toneWarn, "! Needs login", "需要登录", ""}},
        {ts("NeedsMachineAuth"),
         {"auth", toneWarn, "! Needs machine auth", "0 online · 0 peers", ""}},
        {ts("running"), {"unknown word", toneWarn, "! running", "0 online · 0 peers", ""}},
        {lonely, {"no peers", toneOK, "✓ Connected", "暂无 peers", "ops-laptop"}},
        {full,
         {"full", toneOK, "✓ Connected", "2 online · 3 peers", "ops-laptop · ops@example.com"}},
        {noTailnet, {"no tailnet", toneOK, "✓ Connected", "2 online · 3 peers", "ops-laptop"}},
    };
    for (const auto& [s, want] : cases) expectCard(want, judgeTailscale(s));
}

TEST(TailscaleCard, StatusOfAStaleSnapshotCarriesItsAge) {
    statusSnapshot ts;
    ts.BackendState = "Running";
    ts.FetchedAt = *parseRFC3339("2024-11-02T06:03:27Z");
    // The limit is inclusive: a reading 35 s old has no stale line, one of 36 s does.
    const Time fresh = addDuration(ts.FetchedAt, std::chrono::seconds(35));
    const Time late = addDuration(ts.FetchedAt, std::chrono::seconds(36));
    serviceMonitor<statusSnapshot> m(tailscaleRecord());
    m.set(ts);
    const auto v = m.latest();
    EXPECT_EQ(statusOf(*v, fresh).staleLine, "");
    // 06:03:27Z is expected as 14:03:27, so the line is written eight hours ahead of UTC.
    EXPECT_EQ(statusOf(*v, late).staleLine, "stale · updated 14:03:27");
    // Age adds a line and leaves the badge as judged.
    EXPECT_EQ(statusOf(*v, late).label, "✓ Connected");
}

}  // namespace
}  // namespace meshdeck
