#include "verdict/freshness.h"

#include "cloudflare/card.h"
#include "tailscale/card.h"
#include "umami/card.h"
#include "verdict/alerts.h"
#include "verdict/verdict.h"

#include <gtest/gtest.h>

#include "support/time.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

using testing::at;

TEST(Freshness, DeadlinesAndTexts) {
    const Time fetched = at("2024-11-02T06:03:27Z");  // 14:03:27 in the display zone
    struct Case {
        std::chrono::seconds period;
        const char* now;
        std::string text;
    } cases[] = {
        {kTSPeriod, "2024-11-02T06:04:02Z", "updated 14:03:27"},  // 35 s: the deadline itself
        {kTSPeriod, "2024-11-02T06:04:03Z", "stale · updated 14:03:27"},
        {kCFPeriod, "2024-11-02T06:06:02Z", "updated 14:03:27"},  // 155 s
        {kCFPeriod, "2024-11-02T06:06:03Z", "stale · updated 14:03:27"},
        {kUmamiPeriod, "2024-11-02T06:06:47Z", "updated 14:03:27"},  // 200 s
        {kUmamiPeriod, "2024-11-02T06:06:48Z", "stale · updated 14:03:27"},
        {kTSPeriod, "2024-11-02T05:00:00Z", "updated 14:03:27"},  // a clock set back
    };
    for (const auto& c : cases)
        EXPECT_EQ(freshnessText(fetched, c.period, at(c.now)), c.text) << c.now;
    EXPECT_EQ(freshnessText(Time{}, kTSPeriod, at("2024-11-02T06:04:03Z")), "");
    EXPECT_FALSE(isStale(Time{}, kTSPeriod, at("2030-01-01T00:00:00Z")));
    // Past midnight in the display zone, whatever the UTC date.
    EXPECT_EQ(freshnessText(at("2024-11-02T16:00:05Z"), kTSPeriod, at("2024-11-02T16:00:06Z")),
              "updated 00:00:05");
}

// A reading from a connected stream is current however long nothing has changed: its card,
// its footer and the metrics never call it stale; the same reading polled is.
TEST(Freshness, ALiveReadingNeverTurnsStale) {
    const Time now = at("2024-11-02T07:03:27Z");  // an hour after the last message
    for (const bool live : {true, false}) {
        verdict v;
        v.period = kTSPeriod;
        v.fetchedAt = at("2024-11-02T06:03:27Z");
        v.live = live;
        EXPECT_EQ(isStale(v, now), !live);
        EXPECT_EQ(freshnessText(v, now), live ? "updated 14:03:27" : "stale · updated 14:03:27");
        EXPECT_EQ(statusOf(v, now).staleLine.empty(), live);
    }
}

TEST(Freshness, TheNextDeadlineIsTheEarliestStillToCome) {
    const Time now = at("2024-11-02T06:05:00Z");
    const Time ts = at("2024-11-02T06:04:50Z"), cf = at("2024-11-02T06:04:00Z");
    EXPECT_EQ(nextStaleDeadline({{ts, kTSPeriod}, {cf, kCFPeriod}, {Time{}, kUmamiPeriod}}, now),
              at("2024-11-02T06:05:25Z"));
    // Once Tailscale is stale, Cloudflare's deadline is next; with none left, nothing.
    EXPECT_EQ(nextStaleDeadline({{ts, kTSPeriod}, {cf, kCFPeriod}}, at("2024-11-02T06:05:30Z")),
              at("2024-11-02T06:06:35Z"));
    EXPECT_FALSE(
        nextStaleDeadline({{ts, kTSPeriod}, {Time{}, kCFPeriod}}, at("2024-11-02T07:00:00Z")));
    // A service with no answer yet has its deadline counted from the start.
    const Time start = at("2024-11-02T06:04:30Z");
    EXPECT_EQ(nextStaleDeadline({{cf, kCFPeriod}, {Time{}, kTSPeriod}}, now, start),
              at("2024-11-02T06:05:05Z"));
}

TEST(Freshness, AServiceThatNeverAnswersTurnsStaleFromTheStart) {
    const Time start = at("2024-11-02T06:03:27Z");
    struct Case {
        std::chrono::seconds period;
        const char* now;
        bool stale;
        std::string text;
    } cases[] = {
        {kTSPeriod, "2024-11-02T06:04:02Z", false, ""},
        {kTSPeriod, "2024-11-02T06:04:03Z", true, "stale · no answer yet"},
        {kCFPeriod, "2024-11-02T06:06:02Z", false, ""},
        {kCFPeriod, "2024-11-02T06:06:03Z", true, "stale · no answer yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStale(Time{}, c.period, at(c.now), start), c.stale) << c.now;
        EXPECT_EQ(freshnessText(Time{}, c.period, at(c.now), start), c.text) << c.now;
    }
    // A snapshot, once there, counts from its own time.
    EXPECT_FALSE(isStale(at("2024-11-02T06:04:00Z"), kTSPeriod, at("2024-11-02T06:04:03Z"), start));
}

}  // namespace
}  // namespace meshdeck
