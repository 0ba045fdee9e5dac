#pragma once

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace date {
class time_zone;
}

namespace meshdeck {

using SysSeconds = std::chrono::sys_seconds;

// The instant 0001-01-01T00:00:00Z, which stands for "no time" in every record.
inline constexpr SysSeconds kZeroTimeSeconds{date::sys_days{date::year{1} / 1 / 1}};

// A wall-clock instant together with the UTC offset it was written or taken in.
// Whole seconds plus nanoseconds, so that the zero time (year 1) is representable.
struct Time {
    SysSeconds utc = kZeroTimeSeconds;
    std::int32_t nanos = 0;   // 0 to 999,999,999
    std::int32_t offset = 0;  // seconds east of UTC

    bool isZero() const { return utc == kZeroTimeSeconds && nanos == 0; }
    friend bool operator==(const Time& a, const Time& b) {
        return a.utc == b.utc && a.nanos == b.nanos;  // the same instant
    }

    static Time fromSys(std::chrono::system_clock::time_point tp);
    static Time fromUnixSeconds(std::int64_t s, std::int32_t offset = 0);
};

// The current time: the system clock unless a test has set its own.
Time now();
// Replaces the clock for as long as the object lives (tests only).
class ScopedNow {
  public:
    explicit ScopedNow(std::function<Time()> clock);
    ~ScopedNow();
    ScopedNow(const ScopedNow&) = delete;
    ScopedNow& operator=(const ScopedNow&) = delete;
};

// to - from, saturating instead of overflowing for instants centuries apart.
std::chrono::nanoseconds elapsed(const Time& from, const Time& to);
Time addDuration(const Time& t, std::chrono::nanoseconds d);
std::int64_t unixMillis(const Time& t);
// The instant `ms` milliseconds after 1970-01-01T00:00:00Z (before it when negative), in UTC.
Time fromUnixMillis(std::int64_t ms);

// A time zone: one from the system's database, or a fixed offset carrying a name.
struct Zone {
    std::string name;
    const date::time_zone* tz = nullptr;  // null for a fixed zone
    std::int32_t fixedOffset = 0;

    std::int32_t offsetAt(SysSeconds t) const;
};

// Looks the zone up in the system's zone database at every call; a zone whose data
// cannot be read is missing too.
std::optional<Zone> loadZone(std::string_view name);
// The display zone "Asia/Shanghai", or a fixed +8 hours zone of that name when the
// database cannot supply it.
Zone shanghai();
// The time of day in the display zone: "14:03:27", or "14:03" without the seconds.
std::string displayClock(const Time& t, bool seconds = true);

// Makes loadZone consult `lookup` instead of the system database while the object lives
// (tests only); a lookup returning null stands for a database that lacks the zone.
class ScopedZoneDatabase {
  public:
    explicit ScopedZoneDatabase(std::function<const date::time_zone*(std::string_view)> lookup);
    ~ScopedZoneDatabase();
    ScopedZoneDatabase(const ScopedZoneDatabase&) = delete;
    ScopedZoneDatabase& operator=(const ScopedZoneDatabase&) = delete;
};

// The same instant, expressed in the zone's offset.
Time inZone(const Time& t, const Zone& zone);
// The calendar date of the instant in the offset it carries.
date::year_month_day calendarDate(const Time& t);
// 00:00:00 of the instant's calendar date in the zone.
Time startOfDay(const Time& t, const Zone& zone);
// Year-month-day with a four-digit year, for example 2025-03-07.
std::string formatDate(const date::year_month_day& d);

// How long something lasted: "2 min 15 s", "28 min", "45 s", "3 h 5 min", "2 d 4 h".
std::string spanText(std::int64_t ms);

// RFC 3339 date-time ("2024-05-01T10:20:30.123456789+02:00"), keeping its offset. A leap
// second (":60") reads as the second before it.
Result<Time> parseRFC3339(std::string_view s);
// The text of any time; one whose year would not fit four digits is held at year 0 or 9999
// (so that a line cut at fixed places stays whole), which only checkedRFC3339 tells apart.
std::string formatRFC3339(const Time& t);

// The instants a date from outside may plausibly stand for: from 1970 to the end of 9999,
// in UTC. Anything else (year 0, a count of milliseconds gone wild) is no expiry or run of
// ours, and no reader of a calendar or an export could take it.
inline constexpr SysSeconds kEarliestPlausible{date::sys_days{date::year{1970} / 1 / 1}};
inline constexpr SysSeconds kLatestPlausible{date::sys_days{date::year{10000} / 1 / 1} -
                                             std::chrono::seconds{1}};
inline constexpr std::int64_t kLatestPlausibleMillis =
    kLatestPlausible.time_since_epoch().count() * 1000 + 999;
bool plausibleTime(const Time& t);
// The RFC 3339 text of a plausible time in the offset it carries; none for any other (nor
// for one whose offset takes it past 9999). Every time printed for another program to read
// (a calendar's events, the history's exports) is formatted here.
std::optional<std::string> checkedRFC3339(const Time& t);

}  // namespace meshdeck
