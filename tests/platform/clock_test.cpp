/*
 * Pins down how times are parsed, printed, moved between zones and subtracted. Text enters through
 * parseRFC3339, which keeps the written offset beside the instant, and leaves through
 * formatRFC3339, so many cases compare the two ends. The zone cases replace the zone database, and
 * the last case the clock, for as long as a scoped object lives; outside that scope the real
 * source answers again.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <date/tz.h>

#include <limits>

#include "support/scratch.h"

namespace meshdeck {
namespace {

TEST(Clock, ParsesRFC3339KeepingTheOffset) {
    auto t = parseRFC3339("2024-11-02T17:15:43.123456789+08:00");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->offset, 8 * 3600);
    EXPECT_EQ(t->nanos, 123456789);
    EXPECT_EQ(formatRFC3339(*t), "2024-11-02T17:15:43.123456789+08:00");
    // Equality looks at the instant, not the offset: 17:15:43 at +08:00 is 09:15:43Z.
    EXPECT_EQ(*t, *parseRFC3339("2024-11-02T09:15:43.123456789Z"));

    auto zero = parseRFC3339("0001-01-01T00:00:00Z");
    ASSERT_TRUE(zero.ok());
    EXPECT_TRUE(zero->isZero());
    EXPECT_TRUE(Time{}.isZero());

    // The minus sign covers the minutes too: -05:30 is -19800 seconds, not -16200.
    EXPECT_EQ(parseRFC3339("2024-01-01T00:00:00.5-05:30")->offset, -(5 * 3600 + 30 * 60));
    // Each text breaks the format or names a time that does not exist: 2024 is a leap year, yet
    // February 30 is refused, as are hour 24, a dot with no digits and an offset without its
    // colon.
    for (const char* bad :
         {"", "2024-11-02", "2024-11-02 10:00:00Z", "2024-13-01T00:00:00Z", "2024-02-30T00:00:00Z",
          "2024-01-01T24:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00.Z",
          "2024-01-01T00:00:00+0800", "2024-01-01T00:00:00Zjunk"})
        EXPECT_FALSE(parseRFC3339(bad).ok()) << bad;
}

// A leap second is a valid time: it reads as the second before it, wherever dates are read.
TEST(Clock, ALeapSecondReadsAsTheSecondBefore) {
    const struct {
        const char* text;
        const char* reads;
    } cases[] = {
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59Z"},
        {"2016-12-31T23:59:60.25Z", "2016-12-31T23:59:59.25Z"},
        {"2017-01-01T07:59:60+08:00", "2017-01-01T07:59:59+08:00"},
    };
    for (const auto& c : cases) {
        auto t = parseRFC3339(c.text);
        ASSERT_TRUE(t.ok()) << c.text << ": " << t.errorText();
        EXPECT_EQ(formatRFC3339(*t), c.reads);
    }
    EXPECT_FALSE(parseRFC3339("2016-12-31T23:59:61Z").ok());
}

// Only an instant from 1970 to the end of 9999 is printed for other programs; any other
// time still formats as a whole line of its fixed shape, its year held at 0 or 9999.
TEST(Clock, TimesArePrintedOnlyWithinThePlausibleYears) {
    // With the year held, the fraction still comes from the real count: the largest one, taken as
    // milliseconds, ends in 807, and the smallest, ending in 808 below zero, rounds down to the
    // second below and leaves 192.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        Time t;
        const char* checked;  // "" for none
        const char* formatted;
    } cases[] = {
        {*parseRFC3339("1970-01-01T00:00:00Z"), "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
        {*parseRFC3339("9999-12-31T23:59:59.999Z"), "9999-12-31T23:59:59.999Z",
         "9999-12-31T23:59:59.999Z"},
        {*parseRFC3339("1970-01-01T00:00:00-05:00"), "1970-01-01T00:00:00-05:00",
         "1970-01-01T00:00:00-05:00"},
        {fromUnixMillis(-1), "", "1969-12-31T23:59:59.999Z"},
        {*parseRFC3339("0000-01-01T00:00:00Z"), "", "0000-01-01T00:00:00Z"},
        {Time{}, "", "0001-01-01T00:00:00Z"},
        // Plausible in UTC, but past 9999 in its own offset.
        {*parseRFC3339("9999-12-31T20:00:00Z"), "9999-12-31T20:00:00Z", "9999-12-31T20:00:00Z"},
        {inZone(*parseRFC3339("9999-12-31T20:00:00Z"), Zone{"+8", nullptr, 8 * 3600}), "",
         "9999-12-31T23:59:59+08:00"},
        {fromUnixMillis(kLatestPlausibleMillis + 1), "", "9999-12-31T23:59:59Z"},
        {fromUnixMillis(kMax), "", "9999-12-31T23:59:59.807Z"},
        {fromUnixMillis(std::numeric_limits<std::int64_t>::min()), "", "0000-01-01T00:00:00.192Z"},
        {Time::fromUnixSeconds(kMax), "", "9999-12-31T23:59:59Z"},
        {addDuration(Time{}, -std::chrono::hours(24 * 366)), "", "0000-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const std::string formatted = formatRFC3339(c.t);
        EXPECT_EQ(formatted, c.formatted);
        EXPECT_EQ(checkedRFC3339(c.t).value_or(""), c.checked) << formatted;
    }
}

TEST(Clock, DisplayZoneAndStartOfDay) {
    // 2024-03-06T16:30:00Z is 00:30 on the 7th in Shanghai.
    Time t = *parseRFC3339("2024-03-06T16:30:00Z");
    Zone z = shanghai();
    EXPECT_EQ(z.name, "Asia/Shanghai");
    Time start = startOfDay(t, z);
    EXPECT_EQ(formatRFC3339(start), "2024-03-07T00:00:00+08:00");
    EXPECT_EQ(elapsed(start, t), std::chrono::minutes(30));
    // calendarDate reads the day in the offset the time carries, so one instant gives the 7th
    // after inZone and the 6th as parsed.
    EXPECT_EQ(formatDate(calendarDate(inZone(t, z))), "2024-03-07");
    EXPECT_EQ(formatDate(calendarDate(t)), "2024-03-06");
}

TEST(Clock, DisplayZoneFallsBackToFixedOffsetWhenDatabaseLacksIt) {
    // A null lookup plays a database without the zone: loadZone then gives nothing, while
    // shanghai() keeps the name but carries only an offset.
    ScopedZoneDatabase none([](std::string_view) -> const date::time_zone* { return nullptr; });
    EXPECT_FALSE(loadZone("Asia/Shanghai").has_value());
    Zone z = shanghai();
    EXPECT_EQ(z.name, "Asia/Shanghai");
    EXPECT_EQ(z.tz, nullptr);
    EXPECT_EQ(z.fixedOffset, 28800);
    // "today" starts at the latest 16:00 UTC not after now.
    EXPECT_EQ(formatRFC3339(startOfDay(*parseRFC3339("2024-03-06T15:59:59Z"), z)),
              "2024-03-06T00:00:00+08:00");
    EXPECT_EQ(startOfDay(*parseRFC3339("2024-03-06T16:00:00Z"), z),
              *parseRFC3339("2024-03-06T16:00:00Z"));
}

TEST(Clock, AZoneWhoseFileCannotBeReadIsTheFixedZone) {
    // The database reads a zone's file on first use; these files fail only then.
    testing::TempDir d;
    d.write("corrupt", "not a zone file at all");
    d.write("truncated", testing::readFile("/usr/share/zoneinfo/Asia/Shanghai").substr(0, 60));
    for (const std::string& file : {d.file("corrupt"), d.file("truncated"), d.file("missing")}) {
        // The library alone can destroy a zone: this one stays, reachable, for the run.
        static auto* zones = new std::vector<const date::time_zone*>;
        // The library joins the name to its zone directory; from /usr/share/zoneinfo three steps
        // up reach the root, where the temporary file's own path continues.
        zones->push_back(new date::time_zone("../../.." + file, date::detail::undocumented{}));
        ScopedZoneDatabase db([&](std::string_view) { return zones->back(); });
        // The lookup returns a zone this time, so a non-null pointer is not proof enough: loadZone
        // has to meet the read failure itself and turn it into no value.
        EXPECT_FALSE(loadZone("Asia/Shanghai").has_value()) << file;
        Zone z = shanghai();
        EXPECT_EQ(z.tz, nullptr);
        EXPECT_EQ(z.fixedOffset, 28800);
        EXPECT_EQ(formatRFC3339(startOfDay(*parseRFC3339("2024-03-06T16:00:00Z"), z)),
                  "2024-03-07T00:00:00+08:00");
    }
}

TEST(Clock, ElapsedSaturatesAndNowCanBeSet) {
    Time zero;
    Time t = *parseRFC3339("2024-01-01T00:00:00Z");
    // Nanoseconds in 64 bits reach about 292 years either way, so the gap from year 1 to 2024 is
    // held at the limit instead of wrapping; swapping the arguments gives the other limit.
    EXPECT_EQ(elapsed(zero, t), std::chrono::nanoseconds::max());
    EXPECT_EQ(elapsed(t, zero), std::chrono::nanoseconds::min());
    EXPECT_EQ(unixMillis(addDuration(t, std::chrono::milliseconds(-1500))), 1704067198500);
    for (std::int64_t ms : {std::int64_t{1704067198500}, std::int64_t{0}, std::int64_t{-1500}})
        EXPECT_EQ(unixMillis(fromUnixMillis(ms)), ms) << ms;
    // Times before 1970 round down to the second: -1500 ms is second -2 plus 500 ms, hence 58.5.
    EXPECT_EQ(formatRFC3339(fromUnixMillis(-1500)), "1969-12-31T23:59:58.5Z");
    {
        ScopedNow fixed([&] { return t; });
        EXPECT_EQ(now(), t);
    }
    EXPECT_NE(now(), t);
}

}  // namespace
}  // namespace meshdeck
