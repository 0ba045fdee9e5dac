#pragma once

#include <cstdint>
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

// One reading of the analytics server for one website.
struct umamiSnapshot {
    Time FetchedAt;  // the statistics periods end at this instant
    bool MissingAuth = false;
    std::string Err;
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
};

}  // namespace meshdeck
