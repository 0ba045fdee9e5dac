/*
 * Checks the three ways the cards' statuses are put into words or boiled down: a notice from one
 * card's status before and after a change, the worst tone of all cards, and a text digest with a
 * line per card. The statuses are built by hand, with the stale line already written out, so no
 * clock or fetch takes part. The tests share no state and can run in any order.
 */
#include "verdict/alerts.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

// A card that goes down (failed or stale) is told once, over its cause; coming back up
// once; while up, a new tone.
TEST(Alerts, WhichChangesAreTold) {
    const serviceStatus ok{toneOK, "✓ OK", "3 domains active", "", "3 domains active"};
    const serviceStatus okAgain{toneOK, "✓ OK", "4 domains active", "", "4 domains active"};
    // The third and fifth texts differ here, so the expected body shows that a notice carries the
    // fifth, not the card's summary.
    const serviceStatus failed{toneBad, "× Error", "0 domains active", "",
                               "Cloudflare API: 403 Forbidden"};
    const serviceStatus warn{toneWarn, "! 未配置", "需要 API Token", "",
                             "未配置 API Token / API token not configured"};
    const serviceStatus expiring{toneWarn, "! Expiring", "3 domains active", "",
                                 "API token in 10 d"};
    // The tone stays OK: the stale line alone makes this card count as down, and it becomes the
    // notice's body.
    const serviceStatus stale{toneOK, "✓ OK", "3 domains active", "stale · updated 14:03:27",
                              "3 domains active"};
    // Both a bad tone and a stale line. The expected body is "x", so the cause wins over the stale
    // line when a failure is there to tell.
    const serviceStatus staleFailed{toneBad, "× Error", "0 domains active",
                                    "stale · updated 14:03:27", "x"};
    // Down or up is compared before tone. From stale to failed the tone goes from OK to bad, yet
    // nothing is told, as the card was down already; from OK to expiring both are up, so the new
    // tone is told, not as critical.
    struct Case {
        const char* name;
        std::optional<serviceStatus> before;
        serviceStatus after;
        std::optional<notice> want;
    } cases[] = {
        {"first snapshot", std::nullopt, failed, std::nullopt},
        {"same tone, new texts", ok, okAgain, std::nullopt},
        {"to failed", ok, failed,
         notice{"Cloudflare: × Error", "Cloudflare API: 403 Forbidden", true}},
        {"failed to warning", failed, warn,
         notice{"Cloudflare: ! 未配置", "未配置 API Token / API token not configured", false}},
        {"to attention", ok, expiring,
         notice{"Cloudflare: ! Expiring", "API token in 10 d", false}},
        {"attention to healthy", expiring, ok,
         notice{"Cloudflare: ✓ OK", "3 domains active", false}},
        {"turns stale", ok, stale, notice{"Cloudflare: ✓ OK", "stale · updated 14:03:27", true}},
        {"fresh again", stale, ok, notice{"Cloudflare: ✓ OK", "3 domains active", false}},
        {"stale and failed at once", ok, staleFailed, notice{"Cloudflare: × Error", "x", true}},
        {"still stale", stale, stale, std::nullopt},
        {"failed, then its reading stale", failed, staleFailed, std::nullopt},
        {"stale, then a failed reading", stale, failed, std::nullopt},
        {"a stale failure, then a fresh one", staleFailed, failed, std::nullopt},
        {"a stale failure, then healthy", staleFailed, ok,
         notice{"Cloudflare: ✓ OK", "3 domains active", false}},
    };
    for (const auto& c : cases) {
        auto got = noticeFor("Cloudflare", c.before, c.after);
        // A fatal check, because the lines below dereference both optionals: past it, either both
        // hold a notice or neither does.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->summary, c.want->summary) << c.name;
        EXPECT_EQ(got->body, c.want->body) << c.name;
        EXPECT_EQ(got->critical, c.want->critical) << c.name;
    }
}

TEST(Alerts, TheWorstToneIsTheWindows) {
    struct Case {
        healthTone a, b, c, want;
    } cases[] = {
        {toneNeutral, toneNeutral, toneNeutral, toneNeutral},  // nothing known yet
        {toneOK, toneNeutral, toneNeutral, toneOK},            // two not configured
        {toneOK, toneWarn, toneOK, toneWarn},
        {toneWarn, toneOK, toneBad, toneBad},
        {toneBad, toneWarn, toneNeutral, toneBad},
        {static_cast<healthTone>(7), toneOK, toneOK, toneOK},  // unknown counts as neutral
    };
    for (const auto& c : cases) {
        // Only the tone is given, so texts and stale lines play no part in the result.
        cardStatuses cards{serviceStatus{c.a}, serviceStatus{c.b}, serviceStatus{c.c}};
        EXPECT_EQ(worstTone(cards), c.want) << c.a << c.b << c.c;
    }
}

TEST(Alerts, TheDigestNamesEachCard) {
    cardStatuses cards{
        serviceStatus{toneOK, "✓ Connected", "3 online · 5 peers", ""},
        serviceStatus{toneBad, "× Error", "Cloudflare API: 403 Forbidden",
                      "stale · updated 14:03:27"},
        serviceStatus{toneWarn, "! 未配置", "需要 UMAMI_BASE_URL", ""},
    };
    // Names pair with cards by position, so the order must match.
    const std::vector<std::string_view> names{"Tailscale", "Cloudflare", "Umami"};
    // A stale line follows its card on a line of its own; an empty one adds no blank line, and the
    // digest has no newline at its end.
    EXPECT_EQ(cardsDigest(cards, names),
              "Tailscale: ✓ Connected — 3 online · 5 peers\n"
              "Cloudflare: × Error — Cloudflare API: 403 Forbidden\n"
              "stale · updated 14:03:27\n"
              "Umami: ! 未配置 — 需要 UMAMI_BASE_URL");

    // A megabyte error text in a summary: the card's line is cut, the others stay whole.
    cards[2] = serviceStatus{toneBad, "× Error", "stats: " + std::string(1 << 20, 'x'), ""};
    std::string digest = cardsDigest(cards, names);
    // Umami's card is last and has no stale line, so the text after the final newline is its whole
    // line.
    std::string last = digest.substr(digest.rfind('\n') + 1);
    EXPECT_EQ(last.rfind("Umami: × Error — stats: xxx", 0), 0u);
    EXPECT_TRUE(last.ends_with("x…"));
    // Counted in bytes: × takes one more than a character, — and … two more each, so 200
    // characters come to 205.
    EXPECT_LT(last.size(), 210u);  // 200 characters, a few of them wider than a byte
}

}  // namespace
}  // namespace meshdeck
