/*
 * Calls an analytics server's HTTP API and turns its JSON answers into counts, daily rows and
 * lists of websites. Requests about one website pass through umamiGetSite, which checks the id,
 * then umamiGet, which makes errors of statuses from 400 up, then umamiDo, which paces,
 * authenticates and sends. The bodies go to parse functions that need no network and try one known
 * answer shape after another. Figures of periods, days and metrics pass through countOf, and a
 * negative one fails the whole answer.
 */
#include "umami/client.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "umami/config.h"

namespace meshdeck {

// Found by argument lookup from the decoder, so outside the unnamed namespace.
bool decodeValue(json::Value v, umamiSite& w, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("id", w.ID), json::field("name", w.Name), json::field("domain", w.Domain)});
}

namespace {

// Holds both layouts of a website answer, the fields at the top or nested under "data". The nested
// ones are consulted only when both top-level fields are empty.
struct websiteJSON {
    struct Data {
        std::string Name, Domain;
    };
    std::string Name, Domain;
    std::optional<Data> DataInfo;
};

bool decodeValue(json::Value v, websiteJSON::Data& d, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("name", d.Name), json::field("domain", d.Domain)});
}

bool decodeValue(json::Value v, websiteJSON& w, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("name", w.Name), json::field("domain", w.Domain),
                               json::field("data", w.DataInfo)});
}

struct websitesPage {
    std::vector<umamiSite> Data;
    // Stays unset when the server gives no total, which umamiListAllWebsites takes as a sign that
    // there is no further page.
    std::optional<std::int64_t> Count;
};

bool decodeValue(json::Value v, websitesPage& p, std::string& err) {
    return json::decodeObject(v, err, {json::field("data", p.Data), json::field("count", p.Count)});
}

// 3.x's figures of the period before.
struct comparedJSON {
    // Kept undecoded because each figure may be a number, a text or an object, which
    // umamiStatNumber settles one by one. The same type also reads the nested comparison object,
    // where just the three figures are looked at.
    json::Raw Pageviews, Visitors, Visits, Comparison;
};

bool decodeValue(json::Value v, comparedJSON& s, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("pageviews", s.Pageviews), json::field("visitors", s.Visitors),
         json::field("visits", s.Visits), json::field("comparison", s.Comparison)});
}

// 2.x's {"value", "prev"}, and the older {"value", "change"}.
struct prevJSON {
    // Optional, so that a true 0 in the period before differs from no figure at all; with neither
    // set, there is nothing to compare with.
    std::optional<double> Prev, Change;
};

bool decodeValue(json::Value v, prevJSON& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("prev", s.Prev), json::field("change", s.Change)});
}

// The same three raw figures without the period before, for a caller that wants one period alone.
struct statsJSON {
    json::Raw Pageviews, Visitors, Visits;
};

bool decodeValue(json::Value v, statsJSON& s, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("pageviews", s.Pageviews), json::field("visitors", s.Visitors),
         json::field("visits", s.Visits)});
}

struct valueJSON {
    double Value = 0;
};

bool decodeValue(json::Value v, valueJSON& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("value", s.Value)});
}

struct xJSON {
    std::int64_t X = 0;
};

bool decodeValue(json::Value v, xJSON& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("x", s.X)});
}

struct visitorsJSON {
    // Optional, so that an object without this key falls through to the other shapes in
    // parseUmamiActive instead of reading as 0.
    std::optional<std::int64_t> Visitors;
};

bool decodeValue(json::Value v, visitorsJSON& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("visitors", s.Visitors)});
}

// A row of the plain-array metrics answer. T serves as the label when X is empty, and Y may carry
// a fraction, which countOf cuts off.
struct metricRow {
    std::string X;  // null leaves it empty
    double Y = 0;
    std::string T;
};

bool decodeValue(json::Value v, metricRow& r, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("x", r.X), json::field("y", r.Y), json::field("t", r.T)});
}

// A row of the metrics answer nested under "data"; it has no T, so an empty X goes straight to
// "(none)".
struct dataRow {
    std::string X;
    double Y = 0;
};

bool decodeValue(json::Value v, dataRow& r, std::string& err) {
    return json::decodeObject(v, err, {json::field("x", r.X), json::field("y", r.Y)});
}

struct metricsData {
    std::vector<dataRow> Data;
};

bool decodeValue(json::Value v, metricsData& m, std::string& err) {
    return json::decodeObject(v, err, {json::field("data", m.Data)});
}

struct dailyRow {
    std::string X;
    // Left raw so that a bucket's figure may take any shape umamiStatNumber reads.
    json::Raw Y;
};

bool decodeValue(json::Value v, dailyRow& r, std::string& err) {
    return json::decodeObject(v, err, {json::field("x", r.X), json::field("y", r.Y)});
}

struct dailyJSON {
    // Optional because its absence fails the answer in parseUmamiDaily, whereas empty Sessions
    // just give seven zero days.
    std::optional<std::vector<dailyRow>> Pageviews;
    std::vector<dailyRow> Sessions;
};

bool decodeValue(json::Value v, dailyJSON& d, std::string& err) {
    return json::decodeObject(
        v, err, {json::field("pageviews", d.Pageviews), json::field("sessions", d.Sessions)});
}

// A figure as a count: its whole part, held inside the 64-bit range; none when it is
// negative, which no count is (the answer is not to be trusted then).
std::optional<std::int64_t> countOf(double d) {
    // NaN compares false with everything, so without this line it would pass the sign test and
    // reach a cast that is undefined for it.
    if (std::isnan(d)) return 0;
    if (d < 0) return std::nullopt;
    constexpr double kMax = 9.2e18;  // inside the 64-bit range
    // 12.9 becomes 12, and 1e19 is held at 9.2e18, since casting a double that does not fit the
    // integer type is undefined.
    return static_cast<std::int64_t>(std::min(d, kMax));
}

constexpr const char* kNegativeFigure = "a negative figure in the answer";

// Page views, visitors and visits; a negative one fails them all.
Result<umamiPeriodStats> periodOf(const json::Raw& views, const json::Raw& visitors,
                                  const json::Raw& visits) {
    const auto v = umamiStatNumber(views), u = umamiStatNumber(visitors),
               s = umamiStatNumber(visits);
    // A missing figure has already become 0 in umamiStatNumber, so an empty value here means a
    // negative one.
    if (!v || !u || !s) return Error{kNegativeFigure};
    return umamiPeriodStats{*v, *u, *s};
}

// A GET that fails on status 400 or above with the server's message.
Result<std::string> umamiGet(const http::Client& client, const umamiAPI& api,
                             const std::string& path) {
    auto r = umamiDo(client, api, "GET", path);
    if (!r) return r.error();
    // Anything below 400, a redirect included, passes as an answer, and its body goes on to the
    // parsers.
    if (r->status >= 400) return umamiError(umamiErrMessage(r->body, std::to_string(r->status)));
    return std::move(r->body);
}

// A GET of one website's path (its own, or one of its endpoints after it); an id that
// names no website is refused before anything is sent.
Result<std::string> umamiGetSite(const http::Client& client, const umamiAPI& api,
                                 const std::string& websiteID, const std::string& rest = "") {
    if (std::string problem = umamiWebsiteIDProblem(websiteID); !problem.empty())
        return Error{std::move(problem)};
    // Escaping keeps a slash in the id from starting another path step. The rest is appended as it
    // is, so callers must encode its query themselves.
    return umamiGet(client, api, "/websites/" + http::escapePathSegment(websiteID) + rest);
}

}  // namespace

std::string umamiWebsiteIDProblem(std::string_view id) {
    // An empty id draws no complaint here, which is why parseUmamiSitesPage tests for it
    // separately.
    if (id == "." || id == "..") return "The website id cannot be \"" + std::string(id) + "\"";
    return "";
}

Result<umamiResponse> umamiDo(const http::Client& client, const umamiAPI& api,
                              const std::string& method, const std::string& path) {
    // The hook is optional and runs before each request, so a listing of five pages calls it five
    // times.
    if (api.pace) api.pace();
    http::Request req;
    req.method = method;
    req.url = api.root + path;
    // One token field serves both kinds of credentials; apiKey decides which header carries it.
    req.headers = {
        api.apiKey ? std::pair<std::string, std::string>{"x-umami-api-key", api.token}
                   : std::pair<std::string, std::string>{"Authorization", "Bearer " + api.token},
        {"Accept", "application/json"}};
    auto resp = client.send(req, kUmamiBodyLimit);
    if (!resp) return resp.error();
    // A response can arrive and still have failed while its body was read; returning here keeps
    // such a body from the parsers.
    if (resp->readError) return *resp->readError;
    return umamiResponse{std::move(resp->body), resp->status};
}

Result<umamiWebsite> umamiGetWebsite(const http::Client& client, const umamiAPI& api,
                                     const std::string& websiteID) {
    auto body = umamiGetSite(client, api, websiteID);
    if (!body) return body.error();
    return parseUmamiWebsite(*body);
}

Result<std::vector<umamiSite>> umamiListWebsites(const http::Client& client, const umamiAPI& api) {
    auto body = umamiGet(client, api, "/websites?pageSize=" + std::to_string(kUmamiSitesListed));
    if (!body) return body.error();
    return parseUmamiWebsites(*body);
}

Result<umamiSitesPage> parseUmamiSitesPage(std::string_view body) {
    umamiSitesPage out;
    // The decoder returns an error on failure and nothing on success, so a set value here means
    // the body was not a plain array and the page object is tried next.
    auto bare = json::decode(body, out.sites);
    if (bare) {
        websitesPage page;
        // When neither shape fits, the error reported is that of the first attempt, the array.
        if (auto err = json::decode(body, page)) return *bare;
        out.sites = std::move(page.Data);
        out.count = page.Count;
    }
    // A row without an id cannot be chosen, nor one whose id names no website; a website
    // listed twice is one.
    std::set<std::string> seen;
    // The insert stands last so that refused ids are never recorded. The first of two equal ids
    // stays and the order is kept: a, empty, a, b leaves a, b.
    std::erase_if(out.sites, [&](const umamiSite& s) {
        return s.ID.empty() || !umamiWebsiteIDProblem(s.ID).empty() || !seen.insert(s.ID).second;
    });
    return out;
}

Result<std::vector<umamiSite>> parseUmamiWebsites(std::string_view body) {
    auto page = parseUmamiSitesPage(body);
    if (!page) return page.error();
    // A bare array is not bound by the page size asked for, so 130 websites are cut to the first
    // 100 here.
    if (page->sites.size() > static_cast<std::size_t>(kUmamiSitesListed))
        page->sites.resize(kUmamiSitesListed);
    return std::move(page->sites);
}

Result<std::vector<umamiSite>> umamiListAllWebsites(const http::Client& client,
                                                    const umamiAPI& api) {
    std::vector<umamiSite> all;
    std::set<std::string> seen;
    // Each further round needs at least one new website from the round before, so the loop ends
    // even if the server keeps answering. Ten full pages of 100 new websites reach the limit of
    // 1000.
    for (int page = 1; all.size() < static_cast<std::size_t>(kUmamiSitesAtMost); ++page) {
        auto body = umamiGet(client, api,
                             "/websites?" + http::encodeQuery({{"page", std::to_string(page)},
                                                               {"pageSize", std::to_string(kUmamiSitesListed)}}));
        // One failed page fails the whole listing; the websites gathered so far are not returned
        // as if they were complete.
        if (!body) return body.error();
        auto got = parseUmamiSitesPage(*body);
        if (!got) return got.error();
        const std::size_t read = got->sites.size();
        // A website listed again (a page repeated, or a row twice) counts once.
        bool brought = false;
        for (umamiSite& s : got->sites)
            if (seen.insert(s.ID).second) {
                // The id was copied into the set by the insert above, so the website can be moved
                // from now.
                all.push_back(std::move(s));
                brought = true;
            }
        // The last page: a bare array (all at once), a short page, the count reached, or a
        // page with no website not listed before (a server repeating itself ends here).
        if (!got->count || read < static_cast<std::size_t>(kUmamiSitesListed) ||
            static_cast<std::int64_t>(all.size()) >= *got->count || !brought)
            break;
    }
    // The limit is tested between pages, so a bare array of 1200, or a last page that crosses it,
    // has to be cut here.
    if (all.size() > static_cast<std::size_t>(kUmamiSitesAtMost)) all.resize(kUmamiSitesAtMost);
    return all;
}

Result<umamiWebsite> parseUmamiWebsite(std::string_view body) {
    websiteJSON w;
    if (auto err = json::decode(body, w)) return *err;
    // One filled field is enough to settle on the top level, and the two levels are never mixed: a
    // name without a domain there leaves the domain empty, whatever "data" holds.
    if (!w.Name.empty() || !w.Domain.empty()) return umamiWebsite{w.Name, w.Domain};
    if (w.DataInfo) return umamiWebsite{w.DataInfo->Name, w.DataInfo->Domain};
    // An answer that names nothing is an empty website, not an error.
    return umamiWebsite{};
}

namespace {

// A website's statistics between two times, as the server writes them.
Result<std::string> statsBody(const http::Client& client, const umamiAPI& api,
                              const std::string& websiteID, const Time& start, const Time& end) {
    // The API takes both bounds as Unix milliseconds. The plain and the compared statistics send
    // this same request and differ only in how they parse the answer.
    std::string query = http::encodeQuery({{"startAt", std::to_string(unixMillis(start))},
                                           {"endAt", std::to_string(unixMillis(end))}});
    return umamiGetSite(client, api, websiteID, "/stats?" + query);
}

}  // namespace

Result<umamiPeriodStats> umamiGetStats(const http::Client& client, const umamiAPI& api,
                                       const std::string& websiteID, const Time& start,
                                       const Time& end) {
    auto body = statsBody(client, api, websiteID, start, end);
    if (!body) return body.error();
    return parseUmamiStats(*body);
}

Result<umamiComparedStats> umamiGetComparedStats(const http::Client& client, const umamiAPI& api,
                                                 const std::string& websiteID, const Time& start,
                                                 const Time& end) {
    auto body = statsBody(client, api, websiteID, start, end);
    if (!body) return body.error();
    return parseUmamiComparedStats(*body);
}

Result<umamiComparedStats> parseUmamiComparedStats(std::string_view body) {
    comparedJSON s;
    if (auto err = json::decode(body, s)) return *err;
    auto now = periodOf(s.Pageviews, s.Visitors, s.Visits);
    if (!now) return now.error();
    // The period before stays unset until figures for it are found, so callers can tell "no
    // comparison" from a comparison with zeros.
    umamiComparedStats out{*now, std::nullopt};
    // The raw value keeps its bytes, so an explicit null has to be told apart by its text; it is
    // treated like a missing key and leads to the per-figure form below.
    if (s.Comparison.present() && *s.Comparison.bytes != "null") {  // 3.x
        comparedJSON before;
        // A comparison that does not decode leaves the period before unset and keeps the current
        // figures, while a negative figure inside it fails the answer.
        if (!json::decode(s.Comparison, before)) {
            auto figures = periodOf(before.Pageviews, before.Visitors, before.Visits);
            if (!figures) return figures.error();
            out.before = *figures;
        }
        return out;
    }
    // 2.x: each figure an object with the period before, or the change since it (a change
    // larger than the figure would make the period before negative).
    bool negative = false;
    auto priorOf = [&](const json::Raw& raw, std::int64_t now) -> std::optional<std::int64_t> {
        prevJSON p;
        if (!raw.present() || json::decode(raw, p) || (!p.Prev && !p.Change)) return std::nullopt;
        // A given prev wins over a change. A value of 120 with a change of 20 gives 100; a value
        // of 5 with a change of 8 gives −3, which countOf refuses.
        auto prior = p.Prev ? countOf(*p.Prev) : countOf(static_cast<double>(now) - *p.Change);
        negative = negative || !prior;
        return prior;
    };
    const auto views = priorOf(s.Pageviews, out.now.Pageviews);
    const auto visitors = priorOf(s.Visitors, out.now.Visitors);
    const auto visits = priorOf(s.Visits, out.now.Visits);
    if (negative) return Error{kNegativeFigure};
    // Page views decide whether there is a period before at all; once they have one, a visitors or
    // visits figure without its own counts as 0.
    if (views) out.before = umamiPeriodStats{*views, visitors.value_or(0), visits.value_or(0)};
    return out;
}

Result<umamiPeriodStats> parseUmamiStats(std::string_view body) {
    statsJSON s;
    if (auto err = json::decode(body, s)) return *err;
    return periodOf(s.Pageviews, s.Visitors, s.Visits);
}

namespace {

// "12151", "-3", "528666.5": a sign, digits and a fraction, nothing else (no blanks, no
// exponent). Umami 3.0.0 on PostgreSQL sends its sums as such texts.
std::optional<double> decimalText(std::string_view s) {
    std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    std::size_t digits = 0, dot = 0;
    // A dot may come once and needs a character on both sides: "1.5" passes, while ".5", "5." and
    // "1.2.3" are refused.
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9')
            ++digits;
        else if (s[j] == '.' && dot++ == 0 && j > i && j + 1 < s.size())
            continue;
        else
            return std::nullopt;
    }
    // Refuses an empty text and a lone sign, and so guarantees that s[0] exists on the next line.
    if (digits == 0) return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);  // the C locale's digits, always
    return value;
}

}  // namespace

// Tries a number, then a decimal text, then an object with a "value": 12, "12" and {"value": 12}
// all give 12. An empty result is kept for negative figures alone.
std::optional<std::int64_t> umamiStatNumber(const json::Raw& value) {
    if (!value.present()) return 0;
    double number = 0;
    if (!json::decode(value, number)) return countOf(number);
    std::string text;
    // A text that is no plain decimal, such as "1e3", falls through and ends as 0, not as an
    // error.
    if (!json::decode(value, text))
        if (auto parsed = decimalText(text)) return countOf(*parsed);
    valueJSON object;
    if (!json::decode(value, object)) return countOf(object.Value);
    return 0;
}

std::int64_t parseUmamiActive(std::string_view body) {
    xJSON object;
    if (!json::decode(body, object)) {
        // An object without "x" decodes too and leaves X at 0, so a 0 is believed only when the
        // key appears in the body. {"x": 0} returns 0 here, while {"visitors": 4} goes on and
        // gives 4.
        if (object.X != 0 || body.find("\"x\"") != std::string_view::npos) return object.X;
        // Current servers answer {"visitors": n} instead of {"x": n}.
        visitorsJSON v;
        if (!json::decode(body, v) && v.Visitors) return *v.Visitors;
    }
    std::vector<xJSON> list;
    // Of a list such as [{"x": 3}] the first entry counts; an empty list goes on to the last
    // attempt and ends as 0.
    if (!json::decode(body, list) && !list.empty()) return list.front().X;
    std::int64_t bare = 0;
    if (!json::decode(body, bare)) return bare;
    return 0;
}

Result<std::int64_t> umamiGetActive(const http::Client& client, const umamiAPI& api,
                                    const std::string& websiteID) {
    auto body = umamiGetSite(client, api, websiteID, "/active");
    if (!body) return body.error();
    const std::int64_t active = parseUmamiActive(*body);
    // parseUmamiActive passes a negative number on as it stands, so it is refused here, and
    // another caller of that parser has to do the same.
    if (active < 0) return Error{kNegativeFigure};
    return active;
}

namespace {

// Sets both the span asked of the server and the number of days filled in, so the two stay equal.
constexpr int kDays = 7;

// "2024-03-06 00:00:00" names its day; "2024-03-05T16:00:00Z" is an instant, whose day
// is the zone's.
std::optional<date::year_month_day> bucketDay(std::string_view x, const Zone& zone) {
    if (x.find('T') != std::string_view::npos) {
        auto t = parseRFC3339(x);
        if (!t) return std::nullopt;
        // In a zone eight hours ahead of UTC, 16:00 UTC on 5 March is midnight on 6 March, so the
        // bucket belongs to the 6th; cutting the date from the text would put it a day early.
        return calendarDate(inZone(*t, zone));
    }
    int y = 0;
    unsigned m = 0, d = 0;
    auto digits = [&](std::size_t at, std::size_t n, auto& out) {
        if (x.size() < at + n) return false;
        auto [end, ec] = std::from_chars(x.data() + at, x.data() + at + n, out);
        // from_chars stops at the first character it cannot use, so the end is compared as well;
        // otherwise "1x" would pass as month 1.
        return ec == std::errc{} && end == x.data() + at + n;
    };
    // The length test comes first because the later ones index into the text. A bare date of ten
    // characters is accepted; anything longer needs a blank after the day.
    if (x.size() < 10 || x[4] != '-' || x[7] != '-' || (x.size() > 10 && x[10] != ' ') ||
        !digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d))
        return std::nullopt;
    date::year_month_day day{date::year{y}, date::month{m}, date::day{d}};
    // Well-formed digits can still name no day, such as 2024-02-30, and must not reach the day
    // arithmetic in sevenDays.
    if (!day.ok()) return std::nullopt;
    return day;
}

Result<std::vector<umamiDayCount>> sevenDays(const std::vector<dailyRow>& rows,
                                             date::year_month_day today, const Zone& zone) {
    // Today counts as one of the seven, so the first day lies six back: for 2024-03-06 it is
    // 2024-02-29.
    const date::sys_days first = date::sys_days{today} - date::days{kDays - 1};
    std::vector<umamiDayCount> out;
    // All seven days are laid out at 0 beforehand, which fixes the order and the length whatever
    // buckets arrive and in whichever order.
    for (int i = 0; i < kDays; ++i) out.push_back({first + date::days{i}, 0});
    for (const auto& r : rows) {
        const auto count = umamiStatNumber(r.Y);
        // Tested before the day, so a negative figure fails the answer even in a bucket that would
        // have been left out.
        if (!count) return Error{kNegativeFigure};
        auto day = bucketDay(r.X, zone);
        if (!day) continue;
        // With 2024-03-06 as today, a bucket of 5 March has index 5, and one of 28 February has −1
        // and is dropped.
        auto index = (date::sys_days{*day} - first).count();
        if (index >= 0 && index < kDays) {
            // Buckets that fall on the same day add up; a plain assignment would keep only the
            // last of them.
            auto& value = out[static_cast<std::size_t>(index)].Value;
            value = addCounts(value, *count);
        }
    }
    return out;
}

}  // namespace

Result<umamiDaily> parseUmamiDaily(std::string_view body, date::year_month_day today,
                                   const Zone& zone) {
    dailyJSON d;
    if (auto err = json::decode(body, d)) return *err;
    // Without this an answer of another shape would pass for a week with no views.
    if (!d.Pageviews) return Error{"no daily page views in the answer"};
    auto views = sevenDays(*d.Pageviews, today, zone);
    if (!views) return views.error();
    auto sessions = sevenDays(d.Sessions, today, zone);
    if (!sessions) return sessions.error();
    return umamiDaily{std::move(*views), std::move(*sessions)};
}

Result<umamiDaily> umamiGetDaily(const http::Client& client, const umamiAPI& api,
                                 const std::string& websiteID, const Time& end) {
    const Zone zone = shanghai();
    // Going back six times 24 hours and then to midnight makes the first day a whole one: an end
    // at 15:00 on 6 March 2024 gives a start at 00:00 on 29 February. The server is asked to cut
    // its days in this same zone.
    const Time start = startOfDay(addDuration(end, -std::chrono::hours{24 * (kDays - 1)}), zone);
    std::string query = http::encodeQuery({{"startAt", std::to_string(unixMillis(start))},
                                           {"endAt", std::to_string(unixMillis(end))},
                                           {"unit", "day"},
                                           {"timezone", zone.name}});
    auto body = umamiGetSite(client, api, websiteID, "/pageviews?" + query);
    if (!body) return body.error();
    // Today is taken from the end asked for, not from the clock, so the days filled in match the
    // request even for a past end.
    return parseUmamiDaily(*body, calendarDate(inZone(end, zone)), zone);
}

Result<std::vector<umamiMetric>> parseUmamiMetrics(std::string_view body) {
    std::vector<metricRow> rows;
    // The error is kept, because it is the one returned if the nested form does not fit either.
    auto first = json::decode(body, rows);
    if (!first) {
        std::vector<umamiMetric> out;
        out.reserve(rows.size());
        for (auto& r : rows) {
            const auto count = countOf(r.Y);
            if (!count) return Error{kNegativeFigure};
            // The emptiness tests run before the moves, so a row with an empty X takes its T, and
            // one with neither is labelled "(none)".
            out.push_back({!r.X.empty()   ? std::move(r.X)
                           : !r.T.empty() ? std::move(r.T)
                                          : "(none)",
                           *count});
        }
        return out;
    }
    metricsData data;
    if (!json::decode(body, data)) {
        std::vector<umamiMetric> out;
        for (auto& r : data.Data) {
            const auto count = countOf(r.Y);
            if (!count) return Error{kNegativeFigure};
            out.push_back({!r.X.empty() ? std::move(r.X) : "(none)", *count});
        }
        return out;
    }
    return *first;
}

Result<std::vector<umamiMetric>> umamiGetMetrics(const http::Client& client, const umamiAPI& api,
                                                 const std::string& websiteID, std::int64_t limit,
                                                 const Time& start, const Time& end,
                                                 const std::vector<std::string>& types) {
    // Stands as the answer when the list of types is empty; otherwise it is overwritten by each
    // failure in turn, so the last one is reported.
    Error last{"no metrics"};
    for (const auto& type : types) {
        std::string query = http::encodeQuery({{"startAt", std::to_string(unixMillis(start))},
                                               {"endAt", std::to_string(unixMillis(end))},
                                               {"type", type},
                                               {"limit", std::to_string(limit)}});
        auto body = umamiGetSite(client, api, websiteID, "/metrics?" + query);
        // A failure of any kind, a network error included, moves on to the next type; each attempt
        // is a request of its own.
        if (!body) {
            last = body.error();
            continue;
        }
        auto rows = parseUmamiMetrics(*body);
        if (!rows) {
            last = rows.error();
            continue;
        }
        // Holds even if the server sends more rows than asked. A negative limit is raised to 0
        // before the cast, which would otherwise turn it into a huge size.
        if (static_cast<std::int64_t>(rows->size()) > limit)
            rows->resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
        // The first type that parses ends the search, even with no rows, so later types are a
        // fallback for errors and not for empty answers.
        return rows;
    }
    return last;
}

}  // namespace meshdeck
