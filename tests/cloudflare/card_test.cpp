#include "cloudflare/card.h"
#include "cloudflare/record.h"

#include <gtest/gtest.h>

#include "support/card_case.h"

namespace meshdeck {
namespace {

using testing::CardCase;
using testing::expectCard;

TEST(CloudflareCard, Rules) {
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
    for (const auto& [s, want] : cases) expectCard(want, judgeCloudflare(s));
}

}  // namespace
}  // namespace meshdeck
