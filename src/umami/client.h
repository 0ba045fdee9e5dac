#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "umami/config.h"
#include "umami/snapshot.h"

namespace meshdeck {

inline constexpr std::size_t kUmamiBodyLimit = 4 * 1024 * 1024;

struct umamiResponse {
    std::string body;
    int status = 0;
};

struct umamiWebsite {
    std::string Name;
    std::string Domain;
};

// One website the credentials can see, as the set-up form lists it.
struct umamiSite {
    std::string ID, Name, Domain;
};

// Why a website id cannot name a website in a request's path, or "": "." and ".." are
// the path's own steps (this folder, the one above), and would ask another endpoint with
// the credentials.
std::string umamiWebsiteIDProblem(std::string_view id);

// One authenticated call under the API root; the status is not judged here.
Result<umamiResponse> umamiDo(const http::Client& client, const umamiAPI& api,
                              const std::string& method, const std::string& path);

Result<umamiWebsite> umamiGetWebsite(const http::Client& client, const umamiAPI& api,
                                     const std::string& websiteID);
// The websites the credentials can see: the first page of at most kUmamiSitesListed.
inline constexpr int kUmamiSitesListed = 100;
Result<std::vector<umamiSite>> umamiListWebsites(const http::Client& client, const umamiAPI& api);
// Every website the credentials can see, page after page of kUmamiSitesListed (a server
// that answers a bare array gives them all at once), at most kUmamiSitesAtMost.
inline constexpr int kUmamiSitesAtMost = 1000;
Result<std::vector<umamiSite>> umamiListAllWebsites(const http::Client& client, const umamiAPI& api);
Result<umamiPeriodStats> umamiGetStats(const http::Client& client, const umamiAPI& api,
                                       const std::string& websiteID, const Time& start,
                                       const Time& end);
// A period's figures and, when the server compares (every 2.x and 3.x server does), those
// of the period of the same length before it.
struct umamiComparedStats {
    umamiPeriodStats now;
    std::optional<umamiPeriodStats> before;
};
Result<umamiComparedStats> umamiGetComparedStats(const http::Client& client, const umamiAPI& api,
                                                 const std::string& websiteID, const Time& start,
                                                 const Time& end);
Result<std::int64_t> umamiGetActive(const http::Client& client, const umamiAPI& api,
                                    const std::string& websiteID);
// Tries each type in turn until one answers; the first `limit` rows.
Result<std::vector<umamiMetric>> umamiGetMetrics(const http::Client& client, const umamiAPI& api,
                                                 const std::string& websiteID, std::int64_t limit,
                                                 const Time& start, const Time& end,
                                                 const std::vector<std::string>& types);
// The page views and visitors of each of the seven calendar days ending with the day of
// `end` in the display zone.
Result<umamiDaily> umamiGetDaily(const http::Client& client, const umamiAPI& api,
                                 const std::string& websiteID, const Time& end);

// The top-level name and domain, else those of "data".
Result<umamiWebsite> parseUmamiWebsite(std::string_view body);
// A list of websites: a bare array (older servers) or the page's "data".
Result<std::vector<umamiSite>> parseUmamiWebsites(std::string_view body);
// Page views, visitors and visits, each a number or an object with a "value"; a negative
// figure fails the answer (as in every decoder of figures below).
Result<umamiPeriodStats> parseUmamiStats(std::string_view body);
// The same with the period before: 3.x's "comparison" object, 2.x's {"value", "prev"}, or
// the older {"value", "change"} (the period before is the value less the change).
Result<umamiComparedStats> parseUmamiComparedStats(std::string_view body);
// One page of a websites listing: its sites, and how many there are in all when it says
// (2.x and Cloud: {data, count, page, pageSize}; an older bare array has them all).
struct umamiSitesPage {
    std::vector<umamiSite> sites;
    std::optional<std::int64_t> count;
};
Result<umamiSitesPage> parseUmamiSitesPage(std::string_view body);
// A figure as a count (0 when it is missing or of no known shape); none when it is
// negative, which fails the answer it is in.
std::optional<std::int64_t> umamiStatNumber(const json::Raw& value);
Result<std::vector<umamiMetric>> parseUmamiMetrics(std::string_view body);
// The seven days ending with `today`, oldest first, from a "pageviews" answer: each bucket
// labelled in the asked zone ("2024-03-06 00:00:00") or in UTC ("2024-03-05T16:00:00Z")
// counts for its calendar day in `zone`; days without a bucket count 0, buckets outside
// the seven days are left out.
Result<umamiDaily> parseUmamiDaily(std::string_view body, date::year_month_day today,
                                   const Zone& zone);
// The visitors active now from any of the shapes servers answer with; 0 when none fits.
std::int64_t parseUmamiActive(std::string_view body);

}  // namespace meshdeck
