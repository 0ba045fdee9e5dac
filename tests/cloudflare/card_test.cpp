/*
 * Hands hand-built snapshots to judgeCloudflare and checks the verdict that comes back, without
 * any request being made. Two table tests pair each snapshot with the card it should give, and
 * expectCard compares them under the case's name. The last test reads the verdict itself: its
 * reason, its detail and the gauges behind the metrics. The tunnel helper puts its tunnels in
 * account "a1", so a snapshot needs an account with that id for a name to appear in the labels.
 */
#include "cloudflare/card.h"
#include "cloudflare/record.h"

#include <gtest/gtest.h>

#include "support/card_case.h"

#include <map>

namespace meshdeck {
namespace {

using testing::CardCase;
using testing::expectCard;

TEST(CloudflareCard, Rules) {
    // A zone needs only these two fields here, since the card's count of active domains rests on
    // them.
    auto zone = [](std::string status, bool paused) {
        cfZone z;
        z.Status = std::move(status);
        z.Paused = paused;
        return z;
    };
    // The error text is set as well, yet the expected card is the warning that names the env file:
    // a missing token outranks the error.
    cfSnapshot missing;
    missing.MissingToken = true;
    missing.Err = "未配置 API Token / API token not configured";
    cfSnapshot failed;
    failed.Err = "Cloudflare API: Invalid request headers";
    cfSnapshot workersFailed;
    workersFailed.Err = "workers: Authentication error (need Workers Scripts Read)";
    // One zone of the three counts, giving "1 domains active": the paused one and the pending one
    // are left out. Because zones were read, the workers error does not turn the card bad.
    workersFailed.Zones = {zone("active", false), zone("active", true), zone("pending", false)};
    cfSnapshot accounts;
    accounts.Accounts = {{"a1", "Ops Account", "standard"}, {"a2", "Other", "standard"}};
    // A copy of the accounts snapshot, so the only difference is the worker count, which takes the
    // detail line from the account's name.
    cfSnapshot workers = accounts;
    workers.WorkerCount = 3;
    cfSnapshot unnamed;
    // An account without a name leaves the detail empty; the card does not fall back to the id
    // "a1", while the metric labels below do.
    unnamed.Accounts = {{"a1", "", "standard"}};

    std::pair<cfSnapshot, CardCase> cases[] = {
        {cfSnapshot{}, {"zero", toneNeutral, "· OK", "0 domains active", ""}},
        {missing,
         {"missing", toneWarn, "! 未配置", "需要 API Token", "~/.config/meshdeck/cloudflare.env"}},
        {failed, {"failed", toneBad, "× Error", "Cloudflare API: Invalid request headers", ""}},
        {workersFailed, {"zones kept", toneOK, "✓ OK", "1 domains active", ""}},
        {accounts, {"accounts", toneOK, "✓ OK", "0 domains active", "Ops Account"}},
        {workers, {"workers", toneOK, "✓ OK", "0 domains active", "Workers · 3"}},
        {unnamed, {"unnamed account", toneOK, "✓ OK", "0 domains active", ""}},
    };
    for (const auto& [s, want] : cases) expectCard(want, judgeCloudflare(s));
}

// One tunnel of the account, its connections' pending flags given.
cfTunnel tunnel(std::string name, std::string status, std::vector<bool> pending = {}) {
    cfTunnel t;
    // The id is built from the name before the next line moves the name away; the other order
    // would read a moved-from string.
    t.ID = name + "-id";
    t.Name = std::move(name);
    t.Account = "a1";
    t.Status = std::move(status);
    cfConnector c;
    for (bool p : pending) c.Connections.push_back({"fra08", p, {}, "", ""});
    // Without flags the tunnel gets no connector at all, rather than one with an empty list of
    // connections.
    if (!pending.empty()) t.Connectors.push_back(std::move(c));
    return t;
}

TEST(CloudflareCard, TunnelRules) {
    // Two active zones and a named account are the fixed background, so the cases expect "2
    // domains active" first and "Field Co" wherever no tunnel takes the detail line.
    auto account = [](std::vector<cfTunnel> tunnels) {
        cfSnapshot s;
        s.Accounts = {{"a1", "Field Co", "standard"}};
        cfZone z;
        z.Status = "active";
        s.Zones = {z, z};
        s.Tunnels = std::move(tunnels);
        return s;
    };
    cfSnapshot failed = account({tunnel("office", "down")});
    // With the zones gone the error decides the card. The snapshot "kept" below has an error too
    // but still has its zones, so there the tunnel that is down decides.
    failed.Zones.clear();
    failed.Err = "zones: Authentication error";
    cfSnapshot missing = account({tunnel("office", "down")});
    missing.MissingToken = true;
    cfSnapshot kept = account({tunnel("office", "down")});
    kept.Err = "workers: Authentication error (need Workers Scripts Read)";

    // The headline counts tunnels that are down, degraded, healthy or of an unknown status, but
    // not inactive ones: two inactive tunnels add nothing to it. The tone follows the worst state,
    // down before degraded before reconnecting, and the detail names a single tunnel in that state
    // or counts several.
    std::pair<cfSnapshot, CardCase> cases[] = {
        {account({}), {"no tunnels", toneOK, "✓ OK", "2 domains active", "Field Co"}},
        {account({tunnel("office", "healthy", {false, false})}),
         {"healthy", toneOK, "✓ OK", "2 domains active · 1 tunnel", "Field Co"}},
        {account({tunnel("office", "inactive"), tunnel("lab", "inactive")}),
         {"inactive: neutral, not counted", toneOK, "✓ OK", "2 domains active", "Field Co"}},
        {account({tunnel("office", "down"), tunnel("lab", "healthy")}),
         {"down fails", toneBad, "× Tunnel down", "2 domains active · 2 tunnels",
          "tunnel office down"}},
        {account({tunnel("office", "down"), tunnel("lab", "down"), tunnel("nas", "degraded")}),
         {"several down", toneBad, "× Tunnel down", "2 domains active · 3 tunnels",
          "2 tunnels down"}},
        {account({tunnel("nas", "degraded"), tunnel("office", "healthy")}),
         {"degraded", toneWarn, "! Tunnel degraded", "2 domains active · 2 tunnels",
          "tunnel nas degraded"}},
        {account({tunnel("office", "healthy", {false, true})}),
         {"pending reconnect", toneWarn, "! Tunnel reconnecting", "2 domains active · 1 tunnel",
          "tunnel office reconnecting"}},
        {account({tunnel("office", "healthy", {true}), tunnel("lab", "degraded")}),
         {"degraded and reconnecting: the worse named", toneWarn, "! Tunnel degraded",
          "2 domains active · 2 tunnels", "tunnel lab degraded"}},
        {account({tunnel("office", "healthy", {true}), tunnel("lab", "healthy", {false, true})}),
         {"two reconnecting", toneWarn, "! Tunnel reconnecting", "2 domains active · 2 tunnels",
          "2 tunnels reconnecting"}},
        {account({tunnel("odd", "restarting")}),
         {"an unknown word: neutral", toneOK, "✓ OK", "2 domains active · 1 tunnel", "Field Co"}},
        // A reading that failed or has no token says so; the tunnels do not hide it.
        {failed, {"failed", toneBad, "× Error", "zones: Authentication error", "Field Co"}},
        {missing,
         {"missing", toneWarn, "! 未配置", "需要 API Token", "~/.config/meshdeck/cloudflare.env"}},
        {kept,
         {"workers failed, zones kept", toneBad, "× Tunnel down", "2 domains active · 1 tunnel",
          "tunnel office down"}},
    };
    for (const auto& [s, want] : cases) expectCard(want, judgeCloudflare(s));
}

TEST(CloudflareCard, ATunnelDownIsWhyAndWhatTheMetricsSay) {
    cfSnapshot s;
    s.FetchedAt = now();
    s.Accounts = {{"a1", "Field Co", "standard"}, {"a2", "", "standard"}};
    s.Tunnels = {tunnel("office", "down"), tunnel("nas", "healthy", {false, true, false})};
    s.Tunnels.push_back(tunnel("lab", "restarting"));
    // Account "a2" has an empty name, so this tunnel's label must show the id.
    s.Tunnels.back().Account = "a2";
    // The verdict still counts both, hence "2 tunnels down", while the gauges hold one set of rows
    // for "office".
    s.Tunnels.push_back(tunnel("office", "down"));  // the same name again: exported once
    const verdict v = judgeCloudflare(s);
    EXPECT_EQ(v.reason, "2 tunnels down");  // what turned it, and a report's line
    EXPECT_EQ(v.detail, "2 tunnels down");
    std::map<std::string, std::vector<std::pair<std::string, double>>> families;
    for (const gaugeFamily& f : v.gauges)
        for (const gaugeSample& sample : f.samples) {
            // Joining the labels in their given order makes the comparisons below check label
            // order as well as values.
            std::string labels;
            for (const auto& [k, value] : sample.labels) labels += k + "=" + value + " ";
            families[f.name].push_back({labels, sample.value});
        }
    using row = std::pair<std::string, double>;
    // Each tunnel has one row for each of four statuses, with 1 on the row that matches.
    // "restarting" matches none, so the rows of "lab" are all 0.
    EXPECT_EQ(families["meshdeck_cloudflare_tunnel_status"],
              (std::vector<row>{
                  {"account=Field Co tunnel=office status=healthy ", 0},
                  {"account=Field Co tunnel=office status=degraded ", 0},
                  {"account=Field Co tunnel=office status=down ", 1},
                  {"account=Field Co tunnel=office status=inactive ", 0},
                  {"account=Field Co tunnel=nas status=healthy ", 1},
                  {"account=Field Co tunnel=nas status=degraded ", 0},
                  {"account=Field Co tunnel=nas status=down ", 0},
                  {"account=Field Co tunnel=nas status=inactive ", 0},
                  // An account without a name is its id; a word outside the four is none.
                  {"account=a2 tunnel=lab status=healthy ", 0},
                  {"account=a2 tunnel=lab status=degraded ", 0},
                  {"account=a2 tunnel=lab status=down ", 0},
                  {"account=a2 tunnel=lab status=inactive ", 0},
              }));
    // Pending connections are not counted: "nas" has three, one of them pending, which gives 2. A
    // tunnel without connectors still gets a row, with 0.
    EXPECT_EQ(families["meshdeck_cloudflare_tunnel_connections"],
              (std::vector<row>{{"account=Field Co tunnel=office ", 0},
                                {"account=Field Co tunnel=nas ", 2},
                                {"account=a2 tunnel=lab ", 0}}));
}

}  // namespace
}  // namespace meshdeck
