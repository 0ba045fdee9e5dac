#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace meshdeck {

// The name shown for the website when the server gives neither a name nor a domain.
inline constexpr const char* kDefaultWebsiteName = "Wayfarer Notes";

struct umamiPeriodStats {
    std::int64_t Pageviews = 0;
    std::int64_t Visitors = 0;
    std::int64_t Visits = 0;
};

// Counts added, held at the largest instead of wrapping round to a negative sum.
inline std::int64_t addCounts(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

inline void addStats(umamiPeriodStats& to, const umamiPeriodStats& from) {
    to.Pageviews = addCounts(to.Pageviews, from.Pageviews);
    to.Visitors = addCounts(to.Visitors, from.Visitors);
    to.Visits = addCounts(to.Visits, from.Visits);
}

// One row of a top list: a page path or a referrer, and its count.
struct umamiMetric {
    std::string Label;
    std::int64_t Count = 0;
};

// One calendar day's count in the display zone.
struct umamiDayCount {
    date::year_month_day Day;
    std::int64_t Value = 0;
};

// The page views and visitors (sessions) of each of the seven days ending today, oldest
// first; both empty when the server gave no daily figures.
struct umamiDaily {
    std::vector<umamiDayCount> Pageviews;
    std::vector<umamiDayCount> Sessions;
    bool empty() const { return Pageviews.empty(); }
};

// One website of several, as their list shows it.
struct umamiSiteReading {
    std::string ID, Name, Domain;
    umamiPeriodStats Today, Last7d;
    std::optional<std::int64_t> Prev7d;  // the week before's page views, when the server compares
    std::int64_t Active = 0;
    std::string Err;  // its own calls failed
    Time UpdatedAt;   // when its figures were read (zero: not yet)
};

// One reading of the analytics server: one website, or several (a list of ids, or every
// website the account can see).
struct umamiSnapshot {
    Time FetchedAt;  // the statistics periods end at this instant
    bool MissingAuth = false;
    std::string Err;
    // The server refused the sign-in or the credential: the screen offers "Set up".
    bool CredentialsRefused = false;
    std::string BaseURL;
    std::string WebsiteID;
    std::string AuthSource;
    std::string CredentialsFrom;  // the variable's name, the file's path or "the keyring"
    std::string FileWarning;  // the credential file others can read, and the fix
    std::string KeyringNote;  // why credentials saved in the keyring could not be read
    std::string WebsiteName;
    std::string WebsiteDomain;
    std::int64_t Active = 0;
    umamiPeriodStats Today;
    umamiPeriodStats Last24h;
    umamiPeriodStats Last7d;
    std::vector<umamiMetric> TopPages;      // at most 8
    std::vector<umamiMetric> TopReferrers;  // at most 5
    umamiDaily Daily;
    // Several websites: each, most views today first (the figures above are their sums);
    // whether a poll refreshes only some of them (each row then says when it was read); the
    // website whose screen is open, whose top pages, referrers, countries and days the
    // lists above are, and its week before.
    bool Several = false;
    std::vector<umamiSiteReading> Sites;
    bool PartlyRefreshed = false;
    std::string OpenSite;
    std::vector<umamiMetric> TopCountries;  // at most 5
    std::optional<std::int64_t> Prev7d;
};

}  // namespace meshdeck
