#include "history/runs.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

constexpr Millis kMin = 60 * 1000;
// 2026-12-16 14:00 UTC, on a half-hour boundary.
constexpr Millis kT0 = 1797429600000;

observation seen(healthTone tone, std::string label, Millis at, std::string reason = "") {
    return {0, tone, std::move(label), std::move(reason), at, 120};
}

// Folds readings into runs as the recorder does.
std::vector<historyRun> runsOf(const std::vector<observation>& readings) {
    std::vector<historyRun> runs;
    for (const auto& o : readings) {
        if (!runs.empty() && extendsRun(runs.back(), o)) {
            runs.back().last = o.at;
            ++runs.back().polls;
        } else {
            runs.push_back(runFrom(o));
        }
    }
    return runs;
}

TEST(HistoryRuns, EqualVerdictsExtendARunAndAnyChangeOpensOne) {
    struct Expect {
        healthTone tone;
        std::string label;
        Millis first, last;
        std::int64_t polls;
    };
    struct Case {
        std::string what;
        std::vector<observation> readings;
        std::vector<Expect> runs;
    } cases[] = {
        {"steady",
         {seen(toneOK, "✓ Connected", kT0), seen(toneOK, "✓ Connected", kT0 + 5000),
          seen(toneOK, "✓ Connected", kT0 + 10000)},
         {{toneOK, "✓ Connected", kT0, kT0 + 10000, 3}}},
        {"down and back",
         {seen(toneOK, "✓ Connected", kT0), seen(toneBad, "× Error", kT0 + 5000),
          seen(toneBad, "× Error", kT0 + 10000), seen(toneOK, "✓ Connected", kT0 + 15000)},
         {{toneOK, "✓ Connected", kT0, kT0, 1},
          {toneBad, "× Error", kT0 + 5000, kT0 + 10000, 2},
          {toneOK, "✓ Connected", kT0 + 15000, kT0 + 15000, 1}}},
        {"the same tone with another label is another run",
         {seen(toneWarn, "! Stopped", kT0), seen(toneWarn, "! Needs login", kT0 + 5000)},
         {{toneWarn, "! Stopped", kT0, kT0, 1}, {toneWarn, "! Needs login", kT0 + 5000, kT0 + 5000, 1}}},
        {"a gap (the program was not running) ends a run",
         {seen(toneOK, "✓ OK", kT0), seen(toneOK, "✓ OK", kT0 + 11 * kMin)},
         {{toneOK, "✓ OK", kT0, kT0, 1}, {toneOK, "✓ OK", kT0 + 11 * kMin, kT0 + 11 * kMin, 1}}},
    };
    for (const auto& c : cases) {
        auto runs = runsOf(c.readings);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].tone, c.runs[i].tone) << c.what << " " << i;
            EXPECT_EQ(runs[i].label, c.runs[i].label) << c.what << " " << i;
            EXPECT_EQ(runs[i].first, c.runs[i].first) << c.what << " " << i;
            EXPECT_EQ(runs[i].last, c.runs[i].last) << c.what << " " << i;
            EXPECT_EQ(runs[i].polls, c.runs[i].polls) << c.what << " " << i;
        }
    }
    EXPECT_EQ(runFrom(seen(toneBad, "× Error", kT0, std::string(400, 'x'))).reason.size(), kReasonLimit);
}

TEST(HistoryRuns, SharesAndBucketsFromRunsWithGaps) {
    const Millis now = kT0 + 30 * kMin - 1;  // the newest bucket is 14:00–14:30
    // Healthy 13:00–14:03, failed 14:03–14:05:15 (two readings), healthy since; a gap
    // (not running) from 10:00 to 13:00 after an hour of attention.
    std::vector<historyRun> runs{
        {0, 0, toneWarn, "! Stopped", "", kT0 - 5 * 60 * kMin, kT0 - 4 * 60 * kMin, 9},
        {0, 0, toneOK, "✓ Connected", "", kT0 - 60 * kMin, kT0 + 3 * kMin - 5000, 700},
        {0, 0, toneBad, "× Error", "failed to connect", kT0 + 3 * kMin, kT0 + 5 * kMin, 2},
        {0, 0, toneOK, "✓ Connected", "", kT0 + 5 * kMin + 15000, now, 300},
    };
    serviceHistory h = summarise(runs, now);
    const auto& newest = h.buckets[kStripBuckets - 1];
    EXPECT_EQ(newest.worst, toneBad);
    ASSERT_EQ(newest.verdicts.size(), 2u);
    EXPECT_EQ(newest.verdicts[0].label, "✓ Connected");
    EXPECT_EQ(newest.verdicts[1].label, "× Error");
    EXPECT_EQ(newest.verdicts[1].ms, 2 * kMin + 15000);
    EXPECT_EQ(h.buckets[kStripBuckets - 2].worst, toneOK);     // 13:30–14:00
    EXPECT_EQ(h.buckets[kStripBuckets - 6].worst, std::nullopt);     // 11:30: not running
    EXPECT_EQ(h.buckets[kStripBuckets - 10].worst, toneWarn);  // 09:30
    // Up is what was not failed, attention included; the attention is also told apart.
    const double recorded = 150 * kMin - 1, up = recorded - (2 * kMin + 15000);
    ASSERT_TRUE(h.share);
    EXPECT_NEAR(*h.share, up / recorded, 1e-9);
    EXPECT_NEAR(h.warned, 60 * kMin / recorded, 1e-9);
    EXPECT_EQ(h.incidentCount, 2);
    ASSERT_EQ(h.incidents.size(), 2u);
    EXPECT_EQ(h.incidents[0].label, "× Error");  // newest first
    EXPECT_EQ(h.incidents[0].end, kT0 + 5 * kMin + 15000);
    EXPECT_FALSE(h.incidents[0].open);

    // Nothing known (the neutral tone) is not recorded time; nothing at all is no share.
    EXPECT_FALSE(summarise({{0, 0, toneNeutral, "· Unknown", "", kT0, now, 5}}, now).share);
    EXPECT_FALSE(summarise({}, now).share);
    // A single failed reading still colours its half hour, and is an open incident.
    auto single =
        summarise({{0, 0, toneBad, "× Error", "", now - 1000, now - 1000, 1}}, now);
    EXPECT_EQ(single.buckets[kStripBuckets - 1].worst, toneBad);
    ASSERT_EQ(single.incidents.size(), 1u);
    EXPECT_TRUE(single.incidents[0].open);
}

// Each range's segments: their count and size, aligned to the display zone's clock (its
// midnight and noon), the newest holding the present; a run crossing the range's start
// counts from the start; gaps and neutral time are not recorded time; the range's share and
// incidents are its own.
TEST(HistoryRanges, SegmentsSharesAndIncidentsOfEachRange) {
    const Millis now = kT0 + 5 * kMin;  // 2026-12-16 22:05 in the display zone
    constexpr Millis kHour = 60 * kMin;
    struct Case {
        historyRange range;
        int segments;
        Millis segmentMs;
        Millis start;  // of the oldest segment
    } cases[] = {
        {historyRange::day, 48, 30 * kMin, kT0 - 47 * 30 * kMin},
        {historyRange::week, 56, 3 * kHour, kT0 - kHour - 55 * 3 * kHour},  // 21:00 local
        {historyRange::month, 60, 12 * kHour, kT0 - 10 * kHour - 59 * 12 * kHour},  // noon local
        {historyRange::quarter, 90, kDayMs, kT0 - 22 * kHour - 89 * kDayMs},  // midnight local
    };
    // Failed for an hour 40 days ago (a run that began before every range but the
    // longest); attention 20 days ago; healthy for the last 5 days but for 10 min of
    // nothing known and an hour not running.
    const Millis d = kDayMs;
    std::vector<historyRun> runs{
        {0, 0, toneBad, "× Error", "down", now - 40 * d, now - 40 * d + kHour, 12},
        {0, 0, toneWarn, "! Stopped", "", now - 20 * d, now - 20 * d + kHour, 12},
        {0, 0, toneOK, "✓ Connected", "", now - 5 * d, now - 2 * d, 500},
        {0, 0, toneNeutral, "· Unknown", "", now - 2 * d + 5 * kMin, now - 2 * d + 15 * kMin, 3},
        {0, 0, toneOK, "✓ Connected", "", now - 2 * d + 2 * kHour, now, 500},
    };
    for (const auto& c : cases) {
        const serviceHistory h = summarise(runs, now, c.range);
        EXPECT_EQ(static_cast<int>(h.buckets.size()), c.segments) << shapeOf(c.range).label;
        EXPECT_EQ(h.segmentMs, c.segmentMs) << shapeOf(c.range).label;
        EXPECT_EQ(h.stripStart, c.start) << shapeOf(c.range).label;
        EXPECT_EQ(rangeStart(c.range, now), c.start);
        EXPECT_TRUE(h.buckets.back().worst) << shapeOf(c.range).label;  // the present
    }
    const serviceHistory week = summarise(runs, now, historyRange::week);
    ASSERT_TRUE(week.share);
    EXPECT_DOUBLE_EQ(*week.share, 1.0);  // neither the unknown time nor the gap counts
    EXPECT_EQ(week.incidentCount, 0);
    const serviceHistory month = summarise(runs, now, historyRange::month);
    EXPECT_EQ(month.incidentCount, 1);
    ASSERT_EQ(month.incidents.size(), 1u);
    EXPECT_EQ(month.incidents[0].label, "! Stopped");
    const serviceHistory quarter = summarise(runs, now, historyRange::quarter);
    EXPECT_EQ(quarter.incidentCount, 2);
    EXPECT_EQ(quarter.incidents[0].label, "! Stopped");  // newest first
    // Healthy time reaches the next reading (5 min on) when it follows within the join; of
    // the judged time only the failed hour is not up.
    const double healthyMs = 3 * d + 5 * kMin + (2 * d - 2 * kHour);
    ASSERT_TRUE(quarter.share);
    EXPECT_NEAR(*quarter.share, (healthyMs + kHour) / (healthyMs + 2 * kHour), 1e-9);
    EXPECT_NEAR(quarter.warned, kHour / (healthyMs + 2 * kHour), 1e-9);
    // The failed hour 40 days ago is in the 90d strip, in its day.
    const auto dayOf = [&](Millis at) {
        return static_cast<std::size_t>((at - quarter.stripStart) / kDayMs);
    };
    EXPECT_EQ(quarter.buckets[dayOf(now - 40 * d)].worst, toneBad);
    EXPECT_EQ(quarter.buckets[dayOf(now - 30 * d)].worst, std::nullopt);  // nothing recorded
    // A run that began before the range counts from the range's start.
    const std::vector<historyRun> long_{{0, 0, toneBad, "× Error", "", now - 10 * d, now, 9000}};
    const serviceHistory crossing = summarise(long_, now, historyRange::week);
    EXPECT_EQ(crossing.incidentCount, 1);
    EXPECT_EQ(crossing.buckets.front().worst, toneBad);
    EXPECT_EQ(crossing.buckets.front().verdicts[0].ms, 3 * kHour);
    // Kept: the newest five, or every one when expanded.
    std::vector<historyRun> flapping;
    for (int i = 0; i < 40; ++i)
        flapping.push_back({0, 0, i % 2 ? toneOK : toneBad, i % 2 ? "✓ OK" : "× Error", "",
                            now - kHour + i * kMin, now - kHour + i * kMin, 1});
    EXPECT_EQ(summarise(flapping, now).incidents.size(), kIncidentsShown);
    const serviceHistory all = summarise(flapping, now, historyRange::day, kIncidentsExpanded);
    EXPECT_EQ(all.incidentCount, 20);
    EXPECT_EQ(all.incidents.size(), 20u);
    EXPECT_TRUE(all.expanded);
}

}  // namespace
}  // namespace meshdeck
