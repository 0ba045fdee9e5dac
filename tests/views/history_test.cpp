#include "views/history.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

constexpr Millis kMin = 60 * 1000;
constexpr Millis kHour = 60 * kMin;
constexpr Millis kNow = 1797429600000 + 30 * kMin - 1;  // in the day's newest half hour

// A run of `tone` from `from` to `to` before now (one reading a minute).
historyRun run(healthTone tone, Millis from, Millis to) {
    const char* label = tone == toneOK     ? "✓ Connected"
                        : tone == toneWarn ? "! Connected"
                        : tone == toneBad  ? "× Stopped"
                                           : "! 未配置";
    return {0, 0, tone, label, "", kNow - from, kNow - to, (from - to) / kMin + 1};
}

// The share as every screen says it: up is the judged time not failed, warnings within it;
// not configured (a neutral run) is not judged, nor an incident.
TEST(HistoryShare, OneRuleForTheLineAndTheStripsName) {
    const Millis day = 24 * kHour - 1;
    struct Case {
        const char* what;
        std::vector<historyRun> runs;
        std::string line;  // the line under the strip; the strip's name says the same
    } cases[] = {
        {"nothing recorded", {}, "24h · — up · 0 incidents"},
        {"not configured all day", {run(toneNeutral, day, 0)}, "24h · — up · 0 incidents"},
        {"set up a moment ago", {run(toneNeutral, day, 25 * 1000), run(toneOK, 0, 0)},
         "24h · 100.0 % up · 0 incidents"},
        {"one failed reading", {run(toneBad, 0, 0)}, "24h · 0.0 % up · 1 incident"},
        {"set up at last",
         {run(toneNeutral, day, 25 * 1000 + 60 * 1000), run(toneOK, 60 * 1000, 0)},
         "24h · 100.0 % up · 0 incidents"},
        {"a standing warning",
         {run(toneWarn, day, 0)},
         "24h · 100.0 % up · 100 % with warnings · 1 incident"},
        {"failed 17 min, warned 2 h 53 min",
         {run(toneOK, day, 3 * kHour + 10 * kMin),
          run(toneBad, 3 * kHour + 10 * kMin, 2 * kHour + 53 * kMin),
          run(toneWarn, 2 * kHour + 53 * kMin, 0)},
         "24h · 98.8 % up · 12 % with warnings · 2 incidents"},
        {"a moment's warning",
         {run(toneOK, day, 2 * kMin), run(toneWarn, 2 * kMin, kMin), run(toneOK, kMin, 0)},
         "24h · 100.0 % up · < 1 % with warnings · 1 incident"},
    };
    for (const Case& c : cases) {
        const serviceHistory h = summarise(c.runs, kNow);
        EXPECT_EQ(sharesLine(h), c.line) << c.what;
        if (c.runs.empty()) continue;
        // "24h · X · n incidents" read as "Last 24 hours: X, n incidents".
        std::string name = c.line.substr(std::string("24h · ").size());
        name.replace(name.rfind(" · "), std::string(" · ").size(), ", ");
        EXPECT_EQ(stripName(h), "Last 24 hours: " + name) << c.what;
    }
}

}  // namespace
}  // namespace meshdeck
