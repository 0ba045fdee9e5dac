/*
 * Checks which changes between two statuses of one card produce a notice, and with what texts.
 * Each row hands noticeFor a before and an after along with the card's title as plain text, which
 * then opens the summary.
 */
#include "views/alerts.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

TEST(Alerts, WhichChangesAreTold) {
    const serviceStatus ok{toneOK, "✓ OK", "3 domains active", ""};
    const serviceStatus okAgain{toneOK, "✓ OK", "4 domains active", ""};
    const serviceStatus failed{toneBad, "× Error", "Cloudflare API: 403 Forbidden", ""};
    const serviceStatus warn{toneWarn, "! 未配置", "需要 API Token", ""};
    const serviceStatus stale{toneOK, "✓ OK", "3 domains active", "stale · updated 14:03:27"};
    const serviceStatus staleFailed{toneBad, "× Error", "x", "stale · updated 14:03:27"};
    struct Case {
        const char* name;
        std::optional<serviceStatus> before;
        serviceStatus after;
        // Empty where no notice is due: on a first status, on new details under the same tone, and
        // while a stale card stays stale. A card that fails and turns stale together gives one
        // notice, about the failure.
        std::optional<notice> want;
    } cases[] = {
        {"first snapshot", std::nullopt, failed, std::nullopt},
        {"same tone, new texts", ok, okAgain, std::nullopt},
        {"to failed", ok, failed,
         notice{"Cloudflare: × Error", "Cloudflare API: 403 Forbidden", true}},
        {"to warning", failed, warn, notice{"Cloudflare: ! 未配置", "需要 API Token", false}},
        {"turns stale", ok, stale, notice{"Cloudflare: ✓ OK", "stale · updated 14:03:27", false}},
        {"fresh again", stale, ok, notice{"Cloudflare: ✓ OK", "3 domains active", false}},
        {"stale and failed at once", ok, staleFailed, notice{"Cloudflare: × Error", "x", true}},
        {"still stale", stale, stale, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = noticeFor("Cloudflare", c.before, c.after);
        // Stops the test on a mismatch, since the comparisons below dereference both optionals.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->summary, c.want->summary) << c.name;
        EXPECT_EQ(got->body, c.want->body) << c.name;
        EXPECT_EQ(got->critical, c.want->critical) << c.name;
    }
}

}  // namespace
}  // namespace meshdeck
