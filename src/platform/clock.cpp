/*
 * Keeps an instant as UTC seconds, nanoseconds within the second and the offset it is read at, and
 * converts it to and from the system clock, Unix time, RFC 3339 text and calendar days. Zones come
 * from the date library's database, or from an override, and their files are checked before use;
 * the display zone falls back to a fixed offset. The clock and the zone look-up can each be
 * replaced for the life of a scoped object, both under one mutex.
 */
#include "platform/clock.h"

#include <date/tz.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>

namespace meshdeck {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

std::mutex seamMu;
std::function<Time()> clockOverride;
std::function<const date::time_zone*(std::string_view)> zoneOverride;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Where the system's zone database keeps its files, as the zone library finds them.
constexpr std::string_view kZoneDir = "/usr/share/zoneinfo";

}  // namespace

Time Time::fromSys(std::chrono::system_clock::time_point tp) {
    auto ns = std::chrono::duration_cast<nanoseconds>(tp.time_since_epoch()).count();
    auto s = ns / kNanosPerSecond;
    auto rem = ns % kNanosPerSecond;
    // Division truncates toward zero, so an instant before 1970 leaves a negative remainder. For
    // -1 ns, s = 0 and rem = -1 become s = -1 and rem = 999'999'999, which keeps nanos counting
    // forward from its second.
    if (rem < 0) {
        rem += kNanosPerSecond;
        --s;
    }
    return Time{SysSeconds{seconds{s}}, static_cast<std::int32_t>(rem), 0};
}

Time Time::fromUnixSeconds(std::int64_t s, std::int32_t offset) {
    return Time{SysSeconds{seconds{s}}, 0, offset};
}

Time now() {
    {
        std::lock_guard lock(seamMu);
        // The override runs with seamMu held, so it must not call now() or loadZone() itself.
        if (clockOverride) return clockOverride();
    }
    return Time::fromSys(std::chrono::system_clock::now());
}

ScopedNow::ScopedNow(std::function<Time()> clock) {
    std::lock_guard lock(seamMu);
    clockOverride = std::move(clock);
}
// Clears the override and does not bring back an earlier one, so these scopes do not nest.
ScopedNow::~ScopedNow() {
    std::lock_guard lock(seamMu);
    clockOverride = nullptr;
}

nanoseconds elapsed(const Time& from, const Time& to) {
    // The largest count of whole seconds that fits in 64-bit nanoseconds is 9'223'372'036, about
    // 292 years. One less leaves room for the difference of the nanos, which is under a second;
    // beyond it the answer is the largest or smallest duration.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kNanosPerSecond - 1;
    std::int64_t ds = (to.utc - from.utc).count();
    if (ds > kLimit) return nanoseconds::max();
    if (ds < -kLimit) return nanoseconds::min();
    return nanoseconds{ds * kNanosPerSecond + (to.nanos - from.nanos)};
}

Time addDuration(const Time& t, nanoseconds d) {
    // The whole seconds of d are kept apart, so that adding t.nanos cannot overflow. Taking 0.5 s
    // from an instant with nanos = 200'000'000 gives total = -300'000'000, which the borrow below
    // turns into 700'000'000 and one second less.
    std::int64_t total = t.nanos + d.count() % kNanosPerSecond;
    std::int64_t s = d.count() / kNanosPerSecond + total / kNanosPerSecond;
    total %= kNanosPerSecond;
    if (total < 0) {
        total += kNanosPerSecond;
        --s;
    }
    return Time{t.utc + seconds{s}, static_cast<std::int32_t>(total), t.offset};
}

std::int64_t unixMillis(const Time& t) {
    // As nanos counts forward even before 1970, utc = -1 s with 999'000'000 ns gives -1000 + 999 =
    // -1 ms. What is finer than a millisecond is dropped.
    return t.utc.time_since_epoch().count() * 1000 + t.nanos / 1'000'000;
}

Time fromUnixMillis(std::int64_t ms) {
    std::int64_t s = ms / 1000, rest = ms % 1000;
    if (rest < 0) {  // the second before, and the milliseconds after it
        rest += 1000;
        --s;
    }
    Time t = Time::fromUnixSeconds(s);
    t.nanos = static_cast<std::int32_t>(rest) * 1'000'000;
    return t;
}

std::int32_t Zone::offsetAt(SysSeconds t) const {
    if (!tz) return fixedOffset;
    return static_cast<std::int32_t>(tz->get_info(t).offset.count());
}

namespace {

std::uint32_t bigEndian32(const std::string& b, std::size_t at) {
    auto byte = [&](std::size_t i) {
        // Goes through unsigned char first: where char is signed, a byte of 0x80 or more would
        // otherwise spread its sign over the higher bits.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Whether a TZif file is whole: its magic, and as many bytes as its headers announce for
// the version-1 block and, from version 2 on, the 64-bit block. The zone library
// asserts on a bad magic and reads past a short file, so it is given only a whole one.
bool wholeZoneFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, which the size test below turns away.
    std::string b((std::istreambuf_iterator<char>(in)), {});
    constexpr std::size_t kHeader = 44;
    // Answers where the block starting at `at` ends, or nothing when its header is missing or its
    // data would run past the file.
    auto blockEnd = [&](std::size_t at, std::uint64_t timeSize,
                        std::uint64_t leapSize) -> std::optional<std::size_t> {
        if (b.size() < at + kHeader || b.compare(at, 4, "TZif") != 0) return std::nullopt;
        // Held in 64 bits because a corrupt 32-bit count, multiplied below, could wrap to a small
        // size and pass the check.
        std::uint64_t isut = bigEndian32(b, at + 20), isstd = bigEndian32(b, at + 24),
                      leap = bigEndian32(b, at + 28), times = bigEndian32(b, at + 32),
                      types = bigEndian32(b, at + 36), chars = bigEndian32(b, at + 40);
        // With one type, four name characters and nothing else, a block at 0 ends at 44 + 6 + 4 =
        // 54, where the next header must start.
        std::uint64_t end = at + kHeader + times * (timeSize + 1) + types * 6 + chars +
                            leap * (timeSize + leapSize) + isstd + isut;
        if (end > b.size()) return std::nullopt;
        return static_cast<std::size_t>(end);
    };
    auto v1 = blockEnd(0, 4, 4);
    if (!v1) return false;
    // The byte after the magic is the version. Below '2' the first block is all there is to check;
    // otherwise a second header has to follow it, with 8-byte times.
    return b[4] < '2' || blockEnd(*v1, 8, 4).has_value();
}

// The database reads a zone's file on first use, not at the look-up: a corrupt or
// unreadable file shows only then, so the first use happens here, checked.
bool usable(const date::time_zone* tz) {
    // Remembers one zone, the last found usable, so going back and forth between two zones reads
    // their files each time. Threads that race here merely repeat the check.
    static std::atomic<const date::time_zone*> loaded{nullptr};
    if (loaded.load() == tz) return true;
    if (!wholeZoneFile(std::string(kZoneDir) + "/" + tz->name())) return false;
    try {
        tz->get_info(SysSeconds{});
    } catch (const std::exception&) {
        return false;
    }
    loaded = tz;
    return true;
}

}  // namespace

std::optional<Zone> loadZone(std::string_view name) {
    const date::time_zone* tz = nullptr;
    std::function<const date::time_zone*(std::string_view)> lookup;
    {
        std::lock_guard lock(seamMu);
        // Copied out so that the look-up runs without the lock.
        lookup = zoneOverride;
    }
    if (lookup) {
        tz = lookup(name);
    } else {
        try {
            tz = date::locate_zone(name);
        } catch (const std::exception&) {
            tz = nullptr;  // no database, or the database lacks the zone
        }
    }
    // A zone from the override passes the same file check as one from the database.
    if (!tz || !usable(tz)) return std::nullopt;
    return Zone{std::string(name), tz, 0};
}

// The fallback has the same name but a null tz, which sends offsetAt() and startOfDay() down their
// fixed-offset branches with 28'800 s.
Zone shanghai() {
    constexpr std::string_view kName = "Asia/Shanghai";
    if (auto z = loadZone(kName)) return *z;
    return Zone{std::string(kName), nullptr, 8 * 3600};
}

// Cuts by position: index 11 follows the 'T', and 8 characters give "14:03:27", 5 give "14:03".
// This relies on formatRFC3339 holding the year to four digits.
std::string displayClock(const Time& t, bool seconds) {
    // "2024-11-02T14:03:27+08:00"
    return formatRFC3339(inZone(t, shanghai())).substr(11, seconds ? 8 : 5);
}

ScopedZoneDatabase::ScopedZoneDatabase(
    std::function<const date::time_zone*(std::string_view)> lookup) {
    std::lock_guard lock(seamMu);
    zoneOverride = std::move(lookup);
}
ScopedZoneDatabase::~ScopedZoneDatabase() {
    std::lock_guard lock(seamMu);
    zoneOverride = nullptr;
}

// Changes the offset alone; the instant stays the same.
Time inZone(const Time& t, const Zone& zone) {
    Time out = t;
    out.offset = zone.offsetAt(t.utc);
    return out;
}

date::year_month_day calendarDate(const Time& t) {
    // The offset is added before rounding down to a day: 17:00 UTC on 1 November at +08:00 is
    // already 2 November.
    return date::year_month_day{date::floor<date::days>(t.utc + seconds{t.offset})};
}

Time startOfDay(const Time& t, const Zone& zone) {
    auto local = inZone(t, zone);
    auto localDay = date::floor<date::days>(local.utc + seconds{local.offset});
    if (zone.tz) {
        auto midnight = date::local_days{localDay.time_since_epoch()};
        // A clock change can skip local midnight or repeat it. With choose::earliest the library
        // answers the moment of the change or the first of the two midnights, where the plain
        // conversion would throw.
        auto sys = zone.tz->to_sys(date::local_seconds{midnight}, date::choose::earliest);
        // The offset is looked up again because midnight may lie on the other side of a clock
        // change from t.
        return inZone(Time{date::floor<seconds>(sys), 0, 0}, zone);
    }
    return Time{SysSeconds{localDay} - seconds{zone.fixedOffset}, 0, zone.fixedOffset};
}

std::string formatDate(const date::year_month_day& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

namespace {

// Reads exactly n decimal digits at pos. On false, out may be unset or hold a partial number, so
// callers must not use it.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

Result<Time> parseRFC3339(std::string_view s) {
    auto fail = [&] {
        return Error{"cannot parse \"" + std::string(s) + "\" as an RFC 3339 time"};
    };
    int y, mo, d, h, mi, se;
    // The size is tested before any character is indexed directly; 20 is the length of the
    // shortest form, "2024-11-02T14:03:27Z".
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') ||
        !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
        !digits(s, 17, 2, se))
        return fail();
    std::size_t pos = 19;
    std::int64_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        std::size_t start = ++pos;
        // The weight of the first decimal: ".25" adds 2 * 100'000'000 and 5 * 10'000'000, so
        // 250'000'000 ns. After nine digits it has fallen to 0.
        std::int64_t scale = 100'000'000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += (s[pos] - '0') * scale;  // digits past the ninth are dropped
            scale /= 10;
            ++pos;
        }
        if (pos == start) return fail();
    }
    int offset = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return fail();
        // pos is still at the sign: "-05:30" gives -(5 * 3600 + 30 * 60) = -19'800 s, and the six
        // characters are then stepped over.
        offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return fail();
    }
    if (pos != s.size()) return fail();
    date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                             date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return fail();
    // A leap second (23:59:60) is a valid time with no instant of its own here: it reads
    // as the second before, so that one in a list does not fail the list.
    se = std::min(se, 59);
    auto local = SysSeconds{date::sys_days{ymd}} + std::chrono::hours{h} +
                 std::chrono::minutes{mi} + seconds{se};
    // The text is local time, so the offset is subtracted: 14:03:27+08:00 is stored as 06:03:27
    // UTC with offset 28'800.
    return Time{local - seconds{offset}, static_cast<std::int32_t>(nanos), offset};
}

namespace {

// The local times with a four-digit year.
constexpr SysSeconds kFirstPrintable{date::sys_days{date::year{0} / 1 / 1}};
constexpr seconds kLongestOffset{24 * 3600};

}  // namespace

bool plausibleTime(const Time& t) {
    return t.utc >= kEarliestPlausible && t.utc <= kLatestPlausible;
}

std::optional<std::string> checkedRFC3339(const Time& t) {
    // The local time is tested too: an offset could carry a plausible instant past the last
    // printable one, and formatRFC3339 would then clamp it and print another time.
    if (!plausibleTime(t) || t.utc + seconds{t.offset} > kLatestPlausible) return std::nullopt;
    return formatRFC3339(t);
}

std::string formatRFC3339(const Time& t) {
    // Held within the printable years, before the offset is added and after: the days'
    // count of an instant centuries away would overflow, its year wrap.
    const auto offset = std::clamp(seconds{t.offset}, -kLongestOffset, kLongestOffset);
    const auto local = std::clamp(std::clamp(t.utc, kFirstPrintable, kLatestPlausible) + offset,
                                  kFirstPrintable, kLatestPlausible);
    // Rounding down, not toward zero, keeps the time of day from going negative before 1970.
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    date::hh_mm_ss<seconds> tod{local - day};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d",
                          static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                          static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
                          static_cast<int>(tod.minutes().count()),
                          static_cast<int>(tod.seconds().count()));
    std::string out(buf, static_cast<std::size_t>(n));
    // 500'000'000 prints as ".500000000" and is trimmed to ".5". Trimming stops before the point
    // because a nonzero count has a nonzero digit.
    if (t.nanos) {
        std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
        std::string frac(buf);
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    if (offset.count() == 0) return out + "Z";
    // Works on the absolute value, the sign being printed apart: 19'800 s gives 5 h and 330 % 60 =
    // 30 min, "05:30".
    const auto off = std::abs(offset.count());
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset.count() < 0 ? '-' : '+',
                  static_cast<int>(off / 3600), static_cast<int>(off / 60 % 60));
    return out + buf;
}

// Shows the largest unit that is not zero and the one below it, cutting off the rest: 93'784'000
// ms is "1 d 2 h", without its 3 min 4 s. A zero second unit is left out, so 3'600'000 ms is "1
// h". A negative span falls through to plain seconds: -90'000 ms is "-90 s".
std::string spanText(std::int64_t ms) {
    const std::int64_t s = ms / 1000, m = s / 60, h = m / 60, d = h / 24;
    auto two = [](std::int64_t big, const char* bigUnit, std::int64_t small,
                  const char* smallUnit) {
        std::string out = std::to_string(big) + " " + bigUnit;
        if (small) out += " " + std::to_string(small) + " " + smallUnit;
        return out;
    };
    if (d > 0) return two(d, "d", h % 24, "h");
    if (h > 0) return two(h, "h", m % 60, "min");
    if (m > 0) return two(m, "min", s % 60, "s");
    return std::to_string(s) + " s";
}

}  // namespace meshdeck
