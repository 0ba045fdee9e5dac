/*
 * Checks how a due time is turned into words, a tone, a count of days, a place in the list of what
 * comes up and a notice. Times are offsets from one fixed now, so the cases can sit exactly on a
 * limit or a second beside it without depending on the real clock.
 */
#include "verdict/expiry.h"

#include "verdict/alerts.h"

#include <gtest/gtest.h>

#include "support/time.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

using testing::at;

TEST(Expiry, TimeLeftAndTone) {
    const Time now = at("2026-03-01T00:00:00Z");
    // Text and tone have separate limits: 14 days and one second reads "in 14 d" like 14 days
    // sharp, yet is still OK. Anything under a minute reads as 1 min until the due moment itself,
    // which is already expired. Days round down below zero too, so three days and a second ago is
    // -4, not -3.
    struct Case {
        std::chrono::seconds left;
        const char* text;
        healthTone tone;
        std::int64_t days;
    } cases[] = {
        {40 * 24h, "in 40 d", toneOK, 40},
        {14 * 24h + 1s, "in 14 d", toneOK, 14},
        {14 * 24h, "in 14 d", toneWarn, 14},  // within 14 days, the day itself included
        {5 * 24h + 23h, "in 5 d", toneWarn, 5},  // whole days, rounded down
        {24h, "in 1 d", toneWarn, 1},
        {23h + 59min, "in 23 h", toneWarn, 0},
        {40min, "in 40 min", toneWarn, 0},
        {1s, "in 1 min", toneWarn, 0},
        {0s, "expired", toneBad, 0},
        {-3 * 24h - 1s, "expired", toneBad, -4},
    };
    for (const auto& c : cases) {
        const Time due = addDuration(now, c.left);
        EXPECT_EQ(timeLeftText(due, now), c.text) << c.left.count();
        EXPECT_EQ(expiryTone(due, now), c.tone) << c.left.count();
        EXPECT_EQ(daysLeft(due, now), c.days) << c.left.count();
    }
}

TEST(Expiry, ComingUpListsTheNearestFiveWithin30Days) {
    const Time now = at("2026-03-01T00:00:00Z");
    auto item = [&](expiryKind kind, std::string name, std::chrono::hours left) {
        return expiryItem{Service::cloudflare, kind, std::move(name), addDuration(now, left)};
    };
    // Out of order on purpose, so the result shows the sorting, with the already expired item
    // ahead of those still to come.
    const std::vector<expiryItem> items{
        item(expiryKind::domain, "example.org", 20 * 24h),
        item(expiryKind::certificate, "far.example", 31 * 24h),  // beyond the 30 days
        item(expiryKind::token, "", 10 * 24h),
        item(expiryKind::certificate, "a.example", 30 * 24h),
        item(expiryKind::certificate, "b.example", 2h),
        item(expiryKind::nodeKey, "desk", 5 * 24h + 1h),
        item(expiryKind::certificate, "gone.example", -24h),
    };
    std::vector<std::string> lines;
    for (const auto& i : comingUp(items, now)) lines.push_back(comingUpLine(i, now));
    // Five of seven remain: far.example is too far off, and a.example at 30 days would be sixth,
    // so the limit of five drops it. The token has an empty name, and its line leaves that part
    // out.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "certificate · gone.example · expired",
                         "certificate · b.example · in 2 h",
                         "node key · desk · in 5 d",
                         "API token · in 10 d",
                         "domain · example.org · in 20 d",
                     }));
    // Alone in the list, the item 31 days away cannot be crowded out by nearer ones, so this tests
    // the 30 days by themselves.
    EXPECT_TRUE(comingUp({items[1]}, now).empty());
}

TEST(Expiry, EachStepHasItsNotice) {
    const Time now = at("2026-03-01T00:00:00Z");
    const expiryItem cert{Service::cloudflare, expiryKind::certificate, "example.org", {}};
    // The stage rises as the time runs out: 0 at 40 days, 1 at 30, 2 at 5, 3 from a day down, 4
    // once due. The body is eight hours ahead of UTC: 5 days and 3 hours after midnight is 03:00
    // UTC on the 6th, shown as 11:00.
    struct Case {
        std::chrono::seconds left;
        int stage;
        const char* summary;
        const char* body;  // the date in the display zone
        bool critical;
    } cases[] = {
        {40 * 24h, 0, "Expires in 40 days: example.org certificate", "2026-04-10 08:00", false},
        {30 * 24h, 1, "Expires in 30 days: example.org certificate", "2026-03-31 08:00", false},
        {5 * 24h + 3h, 2, "Expires in 5 days: example.org certificate", "2026-03-06 11:00", false},
        {24h, 3, "Expires in 1 day: example.org certificate", "2026-03-02 08:00", false},
        {7h + 59min, 3, "Expires in 7 hours: example.org certificate", "2026-03-01 15:59", false},
        {1min, 3, "Expires in 1 minute: example.org certificate", "2026-03-01 08:01", false},
        {0s, 4, "Expired: example.org certificate", "2026-03-01 08:00", true},
    };
    for (const auto& c : cases) {
        expiryItem item = cert;
        item.at = addDuration(now, c.left);
        EXPECT_EQ(expiryStage(item.at, now), c.stage) << c.summary;
        const notice n = expiryNotice(item, now);
        EXPECT_EQ(n.summary, c.summary);
        EXPECT_EQ(n.body, c.body) << c.summary;
        EXPECT_EQ(n.critical, c.critical) << c.summary;
    }
    // Here the name comes before the kind, the reverse of comingUpLine, and a domain is called a
    // registration.
    EXPECT_EQ(expiryName({Service::cloudflare, expiryKind::token, "", now}), "API token");
    EXPECT_EQ(expiryName({Service::cloudflare, expiryKind::domain, "example.org", now}),
              "example.org registration");
    EXPECT_EQ(expiryName({Service::tailscale, expiryKind::nodeKey, "desk", now}), "desk node key");
}

}  // namespace
}  // namespace meshdeck
