/*
 * Builds Umami snapshots by hand and checks the card made from each, with no server involved. A
 * snapshot goes through judgeUmami, and expectCard compares the outcome with the expected tone and
 * texts. The change between two weeks is checked apart from the card, by calling weekChangeText
 * with plain counts.
 */
#include "umami/card.h"
#include "umami/record.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/card_case.h"

namespace meshdeck {
namespace {

using testing::CardCase;
using testing::expectCard;

TEST(UmamiCard, Rules) {
    umamiSnapshot missing;
    missing.MissingAuth = true;
    umamiSnapshot failed;
    failed.Err = "auth: Incorrect username and/or password.";
    // An error together with figures: the card is expected to read OK and show them, while
    // `failed`, an error without figures, reads Error.
    umamiSnapshot partial;
    partial.Err = "website: 404";
    partial.Today.Pageviews = 12;
    partial.Active = 2;
    partial.WebsiteName = "Blog";
    partial.Last7d.Pageviews = 420;

    // Differs from a default snapshot in its fetch time alone, which turns the neutral dot into an
    // OK tick.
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
    for (const auto& [s, want] : cases) expectCard(want, judgeUmami(s));
}

// The week against the one before, rounded, from a fall to nothing to figures held at the
// largest count (whose change no long holds).
TEST(UmamiCard, WeekChange) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    // 10,000 against 1 is 9,999 × 100 = 999,900 %, still spelled out; 10,000,000 against 1 passes
    // 999,999 % and is capped. A week before of 0, or none, gives no text.
    const struct {
        std::int64_t week;
        std::optional<std::int64_t> before;
        std::string said;
    } cases[] = {
        {129, 100, "+29 % vs the week before"},
        {70, 100, "−30 % vs the week before"},
        {100, 100, "0 % vs the week before"},
        {0, 100, "−100 % vs the week before"},
        {5, 0, ""},
        {5, std::nullopt, ""},
        {kMost, 1, "+999999 % or more vs the week before"},
        {10'000'000, 1, "+999999 % or more vs the week before"},
        {10'000, 1, "+999900 % vs the week before"},
        {1, kMost, "−100 % vs the week before"},
    };
    for (const auto& c : cases) EXPECT_EQ(weekChangeText(c.week, c.before), c.said) << c.week;
}

}  // namespace
}  // namespace meshdeck
