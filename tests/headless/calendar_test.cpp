/*
 * Formats expiry items as iCalendar text and checks the result line by line. Each test passes the
 * text through unfolded(), which checks the line ends and lengths on the way and joins folded
 * lines, so the tests can compare whole properties. The current time is passed in as a fixed
 * value, which makes the stamps predictable. Covered are escaping, stable ids and alarms, hostile
 * names, and dates that a calendar could not hold.
 */
#include "headless/calendar.h"

#include <gtest/gtest.h>

#include <limits>

namespace meshdeck::headless {
namespace {

// The calendar's lines, unfolded (a line starting with a blank continues the last).
std::vector<std::string> unfolded(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CRLF";
        const std::string line = text.substr(at, end - at);
        // The limit is in bytes, not characters, and leaves out the CRLF. A continuation's leading
        // blank counts towards it.
        EXPECT_LE(line.size(), 75u) << line;
        // Just one blank is the fold's mark; a second one would belong to the value and is kept.
        if (!line.empty() && line[0] == ' ')
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

TEST(Calendar, OneEventPerItemWithAStableUidAndAWeeksAlarm) {
    const Time now = *parseRFC3339("2026-12-17T05:28:09Z");
    // 87 bytes in UTF-8, more than a whole line may have, so its summary cannot avoid being
    // folded. The characters at the end take several bytes each.
    const std::string longName = "a-very-long-zone-name-that-goes-on." + std::string(40, 'x') + "·例子.org";
    // The first name holds the three characters that need a backslash in a text value, and its
    // date has an offset from UTC. The token has no name.
    const std::vector<expiryItem> items{
        {Service::cloudflare, expiryKind::domain, "semi;colon,comma\\back", *parseRFC3339("2027-01-05T08:00:00+08:00")},
        {Service::cloudflare, expiryKind::certificate, longName, *parseRFC3339("2027-02-01T00:00:00Z")},
        {Service::cloudflare, expiryKind::token, "", *parseRFC3339("2027-03-01T12:30:45Z")},
    };
    const std::vector<std::string> lines = unfolded(formatCalendar(items, now));
    // Stops here on an empty result, for which front() and back() would be undefined.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
    EXPECT_EQ(lines.back(), "END:VCALENDAR");
    std::vector<std::string> starts, summaries, uids;
    for (const auto& l : lines) {
        if (l.starts_with("DTSTART:")) starts.push_back(l.substr(8));
        if (l.starts_with("SUMMARY:")) summaries.push_back(l.substr(8));
        if (l.starts_with("UID:")) uids.push_back(l.substr(4));
        if (l.starts_with("DTSTAMP:")) {
            EXPECT_EQ(l, "DTSTAMP:20261217T052809Z");
        }
    }
    // Times are written in UTC: 08:00 at +08:00 becomes 00:00 on the same day.
    EXPECT_EQ(starts, (std::vector<std::string>{"20270105T000000Z", "20270201T000000Z",
                                                "20270301T123045Z"}));
    EXPECT_EQ(summaries, (std::vector<std::string>{
                             "semi\\;colon\\,comma\\\\back registration expires",
                             longName + " certificate expires", "API token expires"}));
    // Minus seven days, relative to the event: one alarm for each of the three items.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TRIGGER:-P7D"), 3);
    // The same item, renewed, keeps its UID; another item has another.
    expiryItem renewed = items[0];
    // Only the date differs from the first item. If the UID depended on it, a calendar that
    // imports the file again would show the renewed item as a second event.
    renewed.at = *parseRFC3339("2028-01-05T00:00:00Z");
    const auto again = unfolded(formatCalendar({renewed}, now));
    EXPECT_NE(std::find(again.begin(), again.end(), "UID:" + uids[0]), again.end());
    EXPECT_NE(uids[0], uids[1]);
    EXPECT_NE(uids[1], uids[2]);
}

// A name from outside stays one line that runs forwards: bidi controls are left out and the
// Unicode line and paragraph separators written as blanks.
TEST(Calendar, ASummaryHasNoBidiControlsNorLineSeparators) {
    const Time now = *parseRFC3339("2026-12-17T05:28:09Z");
    const std::vector<expiryItem> items{
        {Service::cloudflare, expiryKind::domain, "\u202eSweden\u2028moc.elpmaxe\u2029\u200f",
         *parseRFC3339("2027-01-05T00:00:00Z")},
    };
    std::vector<std::string> summaries;
    for (const auto& l : unfolded(formatCalendar(items, now)))
        if (l.starts_with("SUMMARY:") || l.starts_with("DESCRIPTION:"))
            summaries.push_back(l.substr(l.find(':') + 1));
    // The two entries are the summary and the description, which carry the same text. Of the two
    // blanks before "registration", one was the paragraph separator and the other belongs to the
    // wording; the right-to-left mark after the separator leaves nothing.
    EXPECT_EQ(summaries, (std::vector<std::string>(2, "Sweden moc.elpmaxe  registration expires")));
}

// A date no calendar could take makes no event (and no line of the wrong shape): only the
// plausible item is there, stamped, whatever the others hold.
TEST(Calendar, DatesOutsideThePlausibleYearsMakeNoEvent) {
    const Time now = *parseRFC3339("2026-12-17T05:28:09Z");
    auto domain = [](const char* name, Time at) {
        return expiryItem{Service::cloudflare, expiryKind::domain, name, at};
    };
    // The dates lie on both sides of the upper limit: one millisecond past it is refused, while
    // the last second of 9999 is accepted. The largest count of seconds would not even fit in 64
    // bits as milliseconds, so it also tests the conversion.
    const std::vector<expiryItem> items{
        domain("year0.example", *parseRFC3339("0000-01-01T00:00:00Z")),
        domain("zero.example", Time{}),
        domain("year10000.example", fromUnixMillis(kLatestPlausibleMillis + 1)),
        domain("max.example", fromUnixMillis(std::numeric_limits<std::int64_t>::max())),
        domain("seconds.example", Time::fromUnixSeconds(std::numeric_limits<std::int64_t>::max())),
        domain("good.example", *parseRFC3339("9999-12-31T23:59:59Z")),
    };
    const auto lines = unfolded(formatCalendar(items, now));
    std::vector<std::string> times;
    for (const auto& l : lines)
        if (l.starts_with("DTSTART:") || l.starts_with("DTSTAMP:")) times.push_back(l);
    // The order matters too: within the one event the stamp comes before the start.
    EXPECT_EQ(times, (std::vector<std::string>{"DTSTAMP:20261217T052809Z",
                                               "DTSTART:99991231T235959Z"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "BEGIN:VEVENT"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "END:VEVENT"), 1);
    // A clock gone wild stamps nothing: no event rather than one without its stamp.
    const auto wild = unfolded(formatCalendar(items, *parseRFC3339("0000-01-01T00:00:00Z")));
    // The plausible item is among these as well, so it is the bad stamp alone that keeps its event
    // out. The calendar around it is still closed properly.
    EXPECT_EQ(std::count(wild.begin(), wild.end(), "BEGIN:VEVENT"), 0);
    EXPECT_EQ(wild.back(), "END:VCALENDAR");
}

}  // namespace
}  // namespace meshdeck::headless
