#include "views/health.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

struct CardCase {
    const char* name;
    healthTone tone;
    std::string label, summary, sub;
};

void expectCard(const CardCase& want, healthTone tone, const std::string& label,
                const std::string& summary, const std::string& sub) {
    EXPECT_EQ(tone, want.tone) << want.name;
    EXPECT_EQ(label, want.label) << want.name;
    EXPECT_EQ(summary, want.summary) << want.name;
    EXPECT_EQ(sub, want.sub) << want.name;
}

TEST(Health, TonesColoursAndMarks) {
    EXPECT_EQ(healthMark(toneOK), "✓");
    EXPECT_EQ(healthMark(toneWarn), "!");
    EXPECT_EQ(healthMark(toneBad), "×");
    EXPECT_EQ(healthMark(static_cast<healthTone>(7)), "·");
    EXPECT_EQ(withHealthMark(toneOK, "OK"), "✓ OK");
    auto bad = healthColors(toneBad), neutral = healthColors(static_cast<healthTone>(7));
    EXPECT_EQ(bad.card, neutral.card);  // both #F1F5F9
    EXPECT_EQ(bad.badge.rgb(), 0x1E293Bu);
    EXPECT_EQ(bad.badgeText.rgb(), 0xFFFFFFu);
    EXPECT_EQ(neutral.badge.rgb(), 0xF1F5F9u);
    EXPECT_EQ(neutral.badgeText.rgb(), 0x0F172Au);
    EXPECT_EQ(healthColors(toneOK).card.rgb(), 0xEFF6FFu);
    EXPECT_EQ(healthColors(toneWarn).card.rgb(), 0xFFFBEBu);
}

statusSnapshot ts(std::string state, std::vector<std::string> health = {}) {
    statusSnapshot s;
    s.BackendState = std::move(state);
    s.Health = std::move(health);
    return s;
}

TEST(Health, TailscaleCard) {
    statusSnapshot missing = ts("NoBinary");
    missing.MissingCLI = true;
    statusSnapshot failed = ts("FetchError");
    failed.Err = "tailscale status failed: exit status 1";
    statusSnapshot lonely = ts("Running");
    lonely.Hostname = "ops-laptop";
    statusSnapshot full = ts("Running");
    full.Hostname = "ops-laptop";
    full.Tailnet = "ops@example.com";
    full.Peers.resize(3);
    full.Peers[0].Online = full.Peers[2].Online = true;
    statusSnapshot noTailnet = full;
    noTailnet.Tailnet.clear();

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
    for (const auto& [s, want] : cases)
        expectCard(want, tsHealth(s), tsHealthLabel(s), tsSummary(s), tsSub(s));
}

TEST(Health, CloudflareCard) {
    auto zone = [](std::string status, bool paused) {
        cfZone z;
        z.Status = std::move(status);
        z.Paused = paused;
        return z;
    };
    cfSnapshot missing;
    missing.MissingToken = true;
    missing.Err = "未配置 API Token / API token not configured";
    cfSnapshot failed;
    failed.Err = "Cloudflare API: Invalid request headers";
    cfSnapshot workersFailed;
    workersFailed.Err = "workers: Authentication error (need Workers Scripts Read)";
    workersFailed.Zones = {zone("active", false), zone("active", true), zone("pending", false)};
    cfSnapshot accounts;
    accounts.Accounts = {{"a1", "Ops Account", "standard"}, {"a2", "Other", "standard"}};
    cfSnapshot workers = accounts;
    workers.WorkerCount = 3;
    cfSnapshot unnamed;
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
    for (const auto& [s, want] : cases)
        expectCard(want, cfHealth(s), cfHealthLabel(s), cfSummary(s), cfSub(s));
}

TEST(Health, UmamiCard) {
    umamiSnapshot missing;
    missing.MissingAuth = true;
    umamiSnapshot failed;
    failed.Err = "auth: Incorrect username and/or password.";
    umamiSnapshot partial;
    partial.Err = "website: 404";
    partial.Today.Pageviews = 12;
    partial.Active = 2;
    partial.WebsiteName = "Blog";
    partial.Last7d.Pageviews = 420;

    umamiSnapshot zero;
    zero.FetchedAt = *parseRFC3339("2024-11-02T06:00:00Z");
    partial.FetchedAt = zero.FetchedAt;

    std::pair<umamiSnapshot, CardCase> cases[] = {
        {umamiSnapshot{},
         {"nothing fetched yet", toneNeutral, "· OK", "Today 0 views · 0 active",
          "Wayfarer Notes · 7d 0"}},
        {zero, {"zero", toneOK, "✓ OK", "Today 0 views · 0 active", "Wayfarer Notes · 7d 0"}},
        {missing, {"missing", toneWarn, "! 未配置", "需要账号", "~/.config/meshdeck/umami.env"}},
        {failed,
         {"failed", toneBad, "× Error", "auth: Incorrect username and/or password.",
          "Wayfarer Notes · 7d 0"}},
        {partial,
         {"error with views", toneOK, "✓ OK", "Today 12 views · 2 active", "Blog · 7d 420"}},
    };
    for (const auto& [s, want] : cases)
        expectCard(want, umHealth(s), umHealthLabel(s), umSummary(s), umSub(s));
}

}  // namespace
}  // namespace meshdeck
