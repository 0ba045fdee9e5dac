/*
 * Tests the Umami client in two layers: the parsers that turn answer bodies into figures, and the
 * calls that build requests, send them and report failures. The parser tests feed literal JSON in
 * the shapes of several server generations and compare the decoded values. The client tests start
 * a FakeUmami, set its answers, make a call and then look at both the result and the requests the
 * fake recorded. A result is checked for success before it is dereferenced, so a failed decode
 * ends the test with its message.
 */
#include "umami/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

#include "support/raw_server.h"
#include "umami/countries.h"
#include "umami/fake_umami.h"
#include "umami/sites.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeUmami;

const http::Client client(5s);
// The two ends are 86,400 seconds apart, one day. Requests carry them in milliseconds, so kStart
// shows up in a query as 1700000000000.
const Time kStart = Time::fromUnixSeconds(1700000000);
const Time kEnd = Time::fromUnixSeconds(1700086400);

// A figure may be a number, a decimal text or an object with a numeric "value". Fractions are cut,
// not rounded: 12.9 and "12.9" both give 12. A text inside "value" counts 0, although the same
// text directly under the key would count. "Visitors" with a capital is still matched, a missing
// key is 0, and -0 is zero rather than negative. 1e300 is held at 9200000000000000000, which still
// fits a signed 64-bit count.
TEST(UmamiDecoding, StatisticsShapes) {
    struct Case {
        const char* body;
        umamiPeriodStats want;
    } cases[] = {
        {R"({"pageviews":{"value":420,"prev":388},"visitors":{"value":180,"prev":170},"visits":{"value":210,"prev":200}})",
         {420, 180, 210}},
        {R"({"pageviews":420,"visitors":180,"visits":210,"bounces":95,"totaltime":20100,"comparison":{"pageviews":388}})",
         {420, 180, 210}},
        {R"({"pageviews":12.9,"visitors":{"value":7.5},"visits":"9"})", {12, 7, 9}},
        // Umami 3.0.0 on PostgreSQL: sums as decimal texts.
        {R"({"pageviews":"12151","visitors":5975,"visits":7012,"bounces":5050,"totaltime":"528666"})",
         {12151, 5975, 7012}},
        {R"({"pageviews":"12.9","visitors":"+3","visits":"0.5"})", {12, 3, 0}},
        // Anything else in a text still counts nothing.
        {R"({"pageviews":" 12","visitors":"1e3","visits":"12a"})", {0, 0, 0}},
        {R"({"pageviews":"","visitors":"-","visits":"1."})", {0, 0, 0}},
        {R"({"pageviews":".5","visitors":"1.2.3","visits":"٣"})", {0, 0, 0}},
        {R"({"pageviews":null,"Visitors":3.7,"visits":-0})", {0, 3, 0}},
        {R"({"pageviews":{"value":"7"},"visits":[1]})", {0, 0, 0}},
        {R"({"pageviews":1e300})", {9200000000000000000, 0, 0}},
    };
    for (const auto& c : cases) {
        auto s = parseUmamiStats(c.body);
        ASSERT_TRUE(s.ok()) << c.body << ": " << s.errorText();
        EXPECT_EQ(s->Pageviews, c.want.Pageviews) << c.body;
        EXPECT_EQ(s->Visitors, c.want.Visitors) << c.body;
        EXPECT_EQ(s->Visits, c.want.Visits) << c.body;
    }
    // An odd field costs that one figure, but a body that is not a JSON object fails as a whole,
    // so an error page cannot pass for a week of zeros.
    EXPECT_FALSE(parseUmamiStats("[1,2,3]").ok());
    EXPECT_FALSE(parseUmamiStats("<html>").ok());
    // An empty Raw, holding no JSON at all, reads as 0.
    EXPECT_EQ(umamiStatNumber(json::Raw{}), 0);
}

// The period before, in every shape servers answer with: 3.x's "comparison", 2.x's
// {"value", "prev"}, the older {"value", "change"}; none where the server does not compare.
TEST(UmamiDecoding, ComparisonShapes) {
    // With "change" the period before is worked out as value − change: 420 − 32 = 388 page views,
    // and 180 − (−20) = 200 visitors. A field missing from "comparison" is 0 there, as visits are
    // in the second case. A bare number, a "value" with neither "prev" nor "change", or a null
    // "comparison" leaves `before` empty, which keeps "not compared" apart from "compared with
    // zero".
    struct Case {
        const char* body;
        umamiPeriodStats now;
        std::optional<umamiPeriodStats> before;
    } cases[] = {
        {R"({"pageviews":420,"visitors":180,"visits":210,"bounces":95,"totaltime":20100,)"
         R"("comparison":{"pageviews":388,"visitors":170,"visits":200,"bounces":90,"totaltime":19000}})",
         {420, 180, 210}, umamiPeriodStats{388, 170, 200}},
        {R"({"pageviews":"12151","visitors":5975,"visits":7012,"comparison":{"pageviews":"11000","visitors":"5000"}})",
         {12151, 5975, 7012}, umamiPeriodStats{11000, 5000, 0}},
        {R"({"pageviews":{"value":420,"prev":388},"visitors":{"value":180,"prev":170},"visits":{"value":210,"prev":200}})",
         {420, 180, 210}, umamiPeriodStats{388, 170, 200}},
        // 2.9 and before: the change since the period before.
        {R"({"pageviews":{"value":420,"change":32},"visitors":{"value":180,"change":-20},"visits":{"value":210,"change":10}})",
         {420, 180, 210}, umamiPeriodStats{388, 200, 200}},
        {R"({"pageviews":420,"visitors":180,"visits":210})", {420, 180, 210}, std::nullopt},
        {R"({"pageviews":{"value":7}})", {7, 0, 0}, std::nullopt},
        {R"({"pageviews":4,"comparison":null})", {4, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto s = parseUmamiComparedStats(c.body);
        ASSERT_TRUE(s.ok()) << c.body << ": " << s.errorText();
        EXPECT_EQ(s->now.Pageviews, c.now.Pageviews) << c.body;
        EXPECT_EQ(s->now.Visitors, c.now.Visitors) << c.body;
        // Both sides must agree on whether there is a period before; otherwise the lines below
        // would dereference an empty optional.
        ASSERT_EQ(s->before.has_value(), c.before.has_value()) << c.body;
        if (!c.before) continue;
        EXPECT_EQ(s->before->Pageviews, c.before->Pageviews) << c.body;
        EXPECT_EQ(s->before->Visitors, c.before->Visitors) << c.body;
        EXPECT_EQ(s->before->Visits, c.before->Visits) << c.body;
    }
    EXPECT_FALSE(parseUmamiComparedStats("[]").ok());
}

// The websites a listing names: 2.x's and Cloud's pages {data, count, page, pageSize}, and
// the bare arrays of older servers; rows without an id left out.
TEST(UmamiDecoding, WebsitesListShapes) {
    // `count` is the server's own total and is passed on as given: the last case keeps 4 although
    // two of its rows are dropped. A bare array has no total, which is nullopt and not 0, since an
    // empty page does report 0. Three dots are an ordinary id and stay.
    struct Case {
        const char* body;
        std::vector<std::string> ids;
        std::optional<std::int64_t> count;
    } cases[] = {
        {R"({"data":[{"id":"a","name":"A","domain":"a.example"},{"id":"b","name":"B","domain":"b.example","teamId":null}],"count":250,"page":1,"pageSize":100})",
         {"a", "b"}, 250},
        {R"([{"id":"a","name":"A","domain":"a.example","createdAt":"2023-04-13T11:03:38.436Z"},{"name":"no id"}])",
         {"a"}, std::nullopt},
        {R"({"data":[],"count":0,"page":1,"pageSize":100})", {}, 0},
        // "." and ".." name no website: in a path they would name another endpoint.
        {R"({"data":[{"id":"."},{"id":"a"},{"id":".."},{"id":"..."}],"count":4})", {"a", "..."}, 4},
    };
    for (const auto& c : cases) {
        auto page = parseUmamiSitesPage(c.body);
        ASSERT_TRUE(page.ok()) << c.body;
        std::vector<std::string> ids;
        for (const auto& s : page->sites) ids.push_back(s.ID);
        EXPECT_EQ(ids, c.ids) << c.body;
        EXPECT_EQ(page->count, c.count) << c.body;
    }
    EXPECT_FALSE(parseUmamiSitesPage(R"({"data":"nope"})").ok());
}

// Every website, page after page: three pages of 100 for 250 websites (self-hosted and
// Cloud alike), one call for a bare array.
TEST(UmamiClient, AllWebsitesPageByPage) {
    // The two kinds of server differ here in the path prefix, "/v1" or "/api", in the credential,
    // and in the flag passed as the third member of umamiAPI.
    for (bool cloud : {false, true}) {
        auto fake = cloud ? std::make_unique<FakeUmami>(FakeUmami::Cloud{"k"}) : std::make_unique<FakeUmami>();
        // Page n holds the rows from (n − 1) × 100 up to n × 100 or 250, whichever is smaller, so
        // page 3 ends early with site-200 to site-249.
        fake->websitesByPage = [](int page) {
            std::string rows;
            for (int i = (page - 1) * 100; i < std::min(page * 100, 250); ++i)
                rows += std::string(rows.empty() ? "" : ",") + R"({"id":"site-)" + std::to_string(i) +
                        R"(","name":"Site )" + std::to_string(i) + R"(","domain":"s)" + std::to_string(i) + R"(.example"})";
            return FakeUmami::Answer{200, R"({"data":[)" + rows + R"(],"count":250,"page":)" +
                                              std::to_string(page) + R"(,"pageSize":100})"};
        };
        umamiAPI api{fake->url() + (cloud ? "/v1" : "/api"), cloud ? "k" : "t", cloud};
        auto all = umamiListAllWebsites(client, api);
        ASSERT_TRUE(all.ok()) << all.errorText();
        EXPECT_EQ(all->size(), 250u);
        EXPECT_EQ(all->back().ID, "site-249");
        // Comparing the whole list also shows that no fourth page is asked for once the 250
        // websites announced by "count" are in hand.
        EXPECT_EQ(fake->requests(true),
                  (std::vector<std::string>{
                      "GET " + std::string(cloud ? "/v1" : "/api") + "/websites?page=1&pageSize=100",
                      "GET " + std::string(cloud ? "/v1" : "/api") + "/websites?page=2&pageSize=100",
                      "GET " + std::string(cloud ? "/v1" : "/api") + "/websites?page=3&pageSize=100"}));
    }
    // A bare array gives no total and no page size, so its two rows are taken as the full list and
    // no second request follows.
    FakeUmami bare;
    bare.websites = {200, R"([{"id":"a","name":"A"},{"id":"b","name":"B"}])"};
    auto all = umamiListAllWebsites(client, umamiAPI{bare.url() + "/api", "t"});
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 2u);
    EXPECT_EQ(bare.requests().size(), 1u);
}

// "." and ".." as a website's id would leave its path segment ("/websites/../stats" is
// "/stats"): every call about a website refuses them before anything is sent.
TEST(UmamiClient, DotIdsAreRefusedBeforeAnythingIsSent) {
    FakeUmami fake;
    const umamiAPI api{fake.url() + "/api", "t"};
    for (const std::string id : {".", ".."}) {
        const std::string want = "The website id cannot be \"" + id + "\"";
        // Each call that takes a website id is made once. umamiGetMetrics gets two metric types,
        // so its fallback to a second type is covered by the refusal too.
        std::vector<std::string> errors{
            umamiGetWebsite(client, api, id).errorText(),
            umamiGetStats(client, api, id, kStart, kEnd).errorText(),
            umamiGetComparedStats(client, api, id, kStart, kEnd).errorText(),
            umamiGetActive(client, api, id).errorText(),
            umamiGetMetrics(client, api, id, 8, kStart, kEnd, {"path", "url"}).errorText(),
            umamiGetDaily(client, api, id, kEnd).errorText(),
        };
        for (const std::string& err : errors) EXPECT_EQ(err, want) << id;
    }
    // The error texts alone would not show when the refusal happened; the empty request list
    // proves that nothing reached the server.
    EXPECT_EQ(fake.requests(), std::vector<std::string>{});
    EXPECT_TRUE(umamiGetActive(client, api, "...").ok());  // only the two steps are refused
}

// A listing that repeats itself: each website counts once, and the first page that
// brings no website not listed before is the last asked for.
TEST(UmamiClient, AListingThatRepeatsItselfCountsEachWebsiteOnce) {
    // Builds a page with one row for each number from `from` up to, but not including, `to`; with
    // sameID each row repeats the first id. The "count" of 10,000 is far above what any case
    // delivers, so reaching the total cannot be what ends the paging.
    auto rowsOf = [](int from, int to, bool sameID = false) {
        std::string rows;
        for (int i = from; i < to; ++i)
            rows += std::string(rows.empty() ? "" : ",") + R"({"id":"site-)" +
                    std::to_string(sameID ? from : i) + R"("})";
        return R"({"data":[)" + rows + R"(],"count":10000,"pageSize":100})";
    };
    // `asked` is the number of requests expected. A hundred copies of one id make one website, and
    // no second page is asked for. In the second case page 2 brings nothing new and is the last;
    // in the third, pages 1 and 2 bring 200 websites and page 3, a repeat of page 1, ends it.
    struct Case {
        const char* name;
        std::function<std::string(int)> page;
        std::size_t sites, asked;
    } cases[] = {
        {"every page one website 100 times", [&](int) { return rowsOf(0, 100, true); }, 1, 1},
        {"every page the same 100 websites", [&](int) { return rowsOf(0, 100); }, 100, 2},
        {"two pages, then the first again",
         [&](int page) { return page == 2 ? rowsOf(100, 200) : rowsOf(0, 100); }, 200, 3},
    };
    for (const auto& c : cases) {
        FakeUmami fake;
        // The handler holds `c` by reference, which is fine because the fake is destroyed at the
        // end of the same loop step.
        fake.websitesByPage = [&](int page) { return FakeUmami::Answer{200, c.page(page)}; };
        auto all = umamiListAllWebsites(client, umamiAPI{fake.url() + "/api", "t"});
        ASSERT_TRUE(all.ok()) << c.name << ": " << all.errorText();
        EXPECT_EQ(all->size(), c.sites) << c.name;
        // Putting the ids in a set shows that none is listed twice, which the size alone would not
        // tell.
        std::set<std::string> ids;
        for (const auto& site : *all) ids.insert(site.ID);
        EXPECT_EQ(ids.size(), all->size()) << c.name;
        EXPECT_EQ(fake.requests().size(), c.asked) << c.name;
    }
}

// No count is negative: a negative figure anywhere in an answer (a number, a text, a
// "value", the period before, a change larger than the figure, a top list's row, a day)
// fails that answer, and so that website's reading, instead of being shown or exported.
TEST(UmamiDecoding, ANegativeFigureFailsItsAnswer) {
    // Turns results of different types into one comparable text. A body that is wrongly accepted
    // gives "", which then fails the comparison with the expected message.
    auto errorOf = [](const auto& r) { return r.ok() ? std::string() : r.errorText(); };
    const auto today = date::year{2024} / 3 / 7;
    // The sign counts before the fraction is cut: -0.5 would be cut to 0 but is still refused. A
    // derived figure is held to the same rule: value 5 with change 6 puts the period before at 5 −
    // 6 = −1. One bad figure is enough, whatever the other fields say, and a row for a day that
    // would be left out of the week is checked as well.
    struct Case {
        const char* what;
        std::function<std::string(std::string_view)> decode;  // the error, "" for none
        std::vector<const char*> bodies;
    } cases[] = {
        {"stats",
         [&](std::string_view b) { return errorOf(parseUmamiStats(b)); },
         {R"({"pageviews":5,"visits":-15})", R"({"pageviews":"-12.9"})",
          R"({"visitors":{"value":-1}})", R"({"pageviews":-0.5})", R"({"pageviews":-1e308})"}},
        {"compared stats",
         [&](std::string_view b) { return errorOf(parseUmamiComparedStats(b)); },
         {R"({"pageviews":5,"visits":-15})", R"({"pageviews":5,"comparison":{"visitors":-2}})",
          R"({"pageviews":{"value":5,"prev":-3}})", R"({"pageviews":{"value":5,"change":6}})",
          R"({"pageviews":{"value":5,"change":1},"visits":{"value":1,"change":1e308}})"}},
        {"top list",
         [&](std::string_view b) { return errorOf(parseUmamiMetrics(b)); },
         {R"([{"x":"/","y":4},{"x":"/a","y":-1}])", R"({"data":[{"x":"/","y":-7}]})"}},
        {"days",
         [&](std::string_view b) { return errorOf(parseUmamiDaily(b, today, shanghai())); },
         {R"({"pageviews":[{"x":"2024-03-07 00:00:00","y":-4}]})",
          R"({"pageviews":[],"sessions":[{"x":"2024-03-07 00:00:00","y":"-4"}]})",
          R"({"pageviews":[{"x":"2019-01-01 00:00:00","y":-4}]})"}},  // outside the week too
    };
    for (const auto& c : cases)
        for (const char* body : c.bodies) {
            EXPECT_EQ(c.decode(body), "a negative figure in the answer") << c.what << ": " << body;
        }

    // The active count is checked through the whole call, where the refusal has to come back as an
    // error even though the server answered 200.
    FakeUmami fake;
    fake.active = {200, R"({"visitors":-15})"};
    auto active = umamiGetActive(client, umamiAPI{fake.url() + "/api", "t"}, "site");
    ASSERT_FALSE(active.ok());
    EXPECT_EQ(active.errorText(), "a negative figure in the answer");
}

// Figures too large for a count are held at the largest; sums of them saturate instead of
// wrapping round to negative totals.
TEST(UmamiDecoding, HugeFiguresSaturate) {
    // The three rows share one day and are added up. Each is held at 9200000000000000000, so the
    // second addition would already pass the 64-bit maximum of about 9.22 × 10^18; the total stays
    // at that maximum.
    auto d = parseUmamiDaily(
        R"({"pageviews":[{"x":"2024-03-07 00:00:00","y":1e308},{"x":"2024-03-07 00:00:00","y":1e308},{"x":"2024-03-07 00:00:00","y":"9200000000000000000"}]})",
        date::year{2024} / 3 / 7, shanghai());
    ASSERT_TRUE(d.ok()) << d.errorText();
    EXPECT_EQ(d->Pageviews.back().Value, std::numeric_limits<std::int64_t>::max());
    // Here the period before is 1e308 − (−1e308), more than a double can hold. It is expected at
    // the same ceiling as a single huge figure, not at the 64-bit maximum that sums reach.
    auto before = parseUmamiComparedStats(R"({"pageviews":{"value":1e308,"change":-1e308}})");
    ASSERT_TRUE(before.ok()) << before.errorText();
    ASSERT_TRUE(before->before);
    EXPECT_EQ(before->before->Pageviews, 9200000000000000000);
}

// The count is taken from "x" if that key is there, even when it is 0 or null, and from "visitors"
// otherwise; an array is read through its element. Unlike the statistics, decimal texts are not
// accepted and count 0. A body that is not JSON also gives 0 rather than an error.
TEST(UmamiDecoding, ActiveVisitorShapes) {
    struct Case {
        const char* body;
        std::int64_t want;
    } cases[] = {
        {R"([{"x":3}])", 3},
        {R"({"x":3})", 3},
        {R"({"visitors":3})", 3},
        {"5", 5},
        {"[]", 0},
        {"{}", 0},
        {R"({"x":0})", 0},
        {R"({"x":0,"visitors":4})", 0},
        {R"({"x":null,"visitors":4})", 0},
        {R"({"visitors":"4"})", 0},
        {"not json", 0},
        {R"([{"x":"3"}])", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseUmamiActive(c.body), c.want) << c.body;
}

// A row's label is "x", then "t" when "x" is null, empty or missing, and "(none)" when neither
// holds a text. Counts are cut like the statistics: 3.7 becomes 3.
TEST(UmamiDecoding, MetricShapes) {
    auto rows = parseUmamiMetrics(
        R"([{"x":"/","y":46},{"x":null,"y":3.7,"t":"Direct"},{"x":"","y":1},{"y":2,"t":""}])");
    ASSERT_TRUE(rows.ok()) << rows.errorText();
    // The size has to be certain before the rows are indexed, as operator[] does not check bounds.
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].Label, "/");
    EXPECT_EQ((*rows)[0].Count, 46);
    EXPECT_EQ((*rows)[1].Label, "Direct");
    EXPECT_EQ((*rows)[1].Count, 3);
    EXPECT_EQ((*rows)[2].Label, "(none)");
    EXPECT_EQ((*rows)[3].Label, "(none)");

    auto data = parseUmamiMetrics(R"({"data":[{"x":"/a","y":2},{"x":null,"y":1}]})");
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data->size(), 2u);
    EXPECT_EQ((*data)[1].Label, "(none)");
    // A null "data" is an empty list, not a failure.
    auto none = parseUmamiMetrics(R"({"data":null})");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    // A label of the wrong type fails the list, and the message names the field, so the check
    // looks for that part of the text.
    auto bad = parseUmamiMetrics(R"([{"x":1}])");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.errorText().find("x: expected string"), std::string::npos) << bad.errorText();
}

TEST(UmamiDecoding, DailyShapesBecomeTheSevenDays) {
    const auto today = date::year{2024} / 3 / 7;  // the week is 03-01 to 03-07
    using Week = std::vector<std::int64_t>;
    // Each list runs from the oldest day to today. An empty `views` marks an expected error, so a
    // week of zeros has to be written out; it uses Week(7, 0) with parentheses because Week{7, 0}
    // would be the two values 7 and 0.
    struct Case {
        const char* name;
        std::string body;
        Week views, visitors;  // empty: an error
    } cases[] = {
        {"2.x, labels in the asked zone",
         R"({"pageviews":[{"x":"2024-03-01 00:00:00","y":311},{"x":"2024-03-02 00:00:00","y":402},{"x":"2024-03-03 00:00:00","y":0},{"x":"2024-03-04 00:00:00","y":5},{"x":"2024-03-05 00:00:00","y":6},{"x":"2024-03-06 00:00:00","y":7},{"x":"2024-03-07 00:00:00","y":8}],"sessions":[{"x":"2024-03-07 00:00:00","y":3}]})",
         {311, 402, 0, 5, 6, 7, 8},
         {0, 0, 0, 0, 0, 0, 3}},
        {"3.x without a zone, UTC labels",  // 17:00Z on 03-06 is 01:00 on 03-07 in Shanghai
         R"({"pageviews":[{"x":"2024-03-01T00:00:00Z","y":"311"},{"x":"2024-03-06T17:00:00Z","y":"12.0"}],"sessions":[{"x":"2024-03-06T15:59:59Z","y":"2"}]})",
         {311, 0, 0, 0, 0, 0, 12},
         {0, 0, 0, 0, 0, 2, 0}},
        {"days outside the week and unreadable labels are left out",
         R"({"pageviews":[{"x":"2024-02-29 00:00:00","y":9},{"x":"2024-03-08 00:00:00","y":9},{"x":"03/05/2024","y":9},{"x":"2024-13-01 00:00:00","y":9},{"x":"2024-03-05 00:00:00","y":4}]})",
         {0, 0, 0, 0, 4, 0, 0},
         {0, 0, 0, 0, 0, 0, 0}},
        {"an empty answer is a week of zeros", R"({"pageviews":[],"sessions":[]})", Week(7, 0),
         Week(7, 0)},
        {"no page views at all", R"({"error":"Unauthorized"})", {}, {}},
        {"not JSON", "<html>", {}, {}},
    };
    // Labels ending in Z are moved to the asked zone before the day is chosen: 15:59:59Z on 03-06
    // is 23:59:59 in Shanghai and stays in the sixth place, while 17:00Z falls into the seventh.
    // Days without a row are filled with 0. A missing "sessions" gives a week of zeros, but a
    // missing "pageviews" is an error.
    for (const auto& c : cases) {
        auto d = parseUmamiDaily(c.body, today, shanghai());
        if (c.views.empty()) {
            EXPECT_FALSE(d.ok()) << c.name;
            continue;
        }
        ASSERT_TRUE(d.ok()) << c.name << ": " << d.errorText();
        Week views, visitors;
        for (const auto& day : d->Pageviews) views.push_back(day.Value);
        for (const auto& day : d->Sessions) visitors.push_back(day.Value);
        EXPECT_EQ(views, c.views) << c.name;
        EXPECT_EQ(visitors, c.visitors) << c.name;
        // The ends of the two lists fix the order and the range: today − 6 days comes first and
        // today last.
        EXPECT_EQ(d->Pageviews.front().Day, date::year{2024} / 3 / 1) << c.name;
        EXPECT_EQ(d->Sessions.back().Day, today) << c.name;
    }
}

// The slash in the id has to be sent as %2F, or "a/b c" would become two path segments and name
// another endpoint. The expected target is compared as a whole, so it also fixes the order of the
// query parameters, which is alphabetical.
TEST(UmamiClient, RequestsCarryTheTokenAndEncodedPaths) {
    FakeUmami fake;
    auto stats = umamiGetStats(client, umamiAPI{fake.url() + "/api", "tok"}, "a/b c", kStart, kEnd);
    ASSERT_TRUE(stats.ok()) << stats.errorText();
    EXPECT_EQ(stats->Pageviews, 42);
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_EQ(fake.seen[0].target,
              "/api/websites/a%2Fb%20c/stats?endAt=1700086400000&startAt=1700000000000");
    EXPECT_EQ(fake.seen[0].authorization, "Bearer tok");
    EXPECT_EQ(fake.seen[0].accept, "application/json");

    // The limit is both sent in the query and expected to hold for the rows returned.
    auto rows = umamiGetMetrics(client, umamiAPI{fake.url() + "/api", "tok"}, "site", 2, kStart,
                                kEnd, {"path"});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->size(), 2u);  // the first `limit` rows, in the server's order
    EXPECT_EQ(
        fake.seen.back().target,
        "/api/websites/site/metrics?endAt=1700086400000&limit=2&startAt=1700000000000&type=path");
}

// A website can come bare or wrapped in "data". As soon as the outer object has a field of its own
// the wrapper is ignored, even if the name there is empty, so the two levels are not mixed. An
// empty object is a valid answer with empty texts.
TEST(UmamiClient, WebsiteShapes) {
    struct Case {
        std::string body;
        std::string name, domain;
    } cases[] = {
        {R"({"name":"","domain":"d.example.com","data":{"name":"ignored","domain":"x"}})", "",
         "d.example.com"},
        {R"({"data":{"name":"Wrapped","domain":"w.example.com"}})", "Wrapped", "w.example.com"},
        {"{}", "", ""},
    };
    for (const auto& c : cases) {
        FakeUmami fake;
        fake.website = {200, c.body};
        auto w = umamiGetWebsite(client, umamiAPI{fake.url() + "/api", "t"}, "site");
        ASSERT_TRUE(w.ok()) << c.body;
        EXPECT_EQ(w->Name, c.name) << c.body;
        EXPECT_EQ(w->Domain, c.domain) << c.body;
    }
}

// umamiGetMetrics tries the given types in order and moves on when one is refused. With both
// refused, the error of the last one is reported, after two requests; once "url" answers, its rows
// are returned and the refusal of "path" is dropped.
TEST(UmamiClient, FailuresAndFallbacks) {
    FakeUmami fake;
    fake.metrics["path"] = {400, R"({"error":{"message":"Invalid type: path","status":400}})"};
    fake.metrics["url"] = {400, R"({"message":"Invalid type: url"})"};
    auto rows = umamiGetMetrics(client, umamiAPI{fake.url() + "/api", "t"}, "s", 8, kStart, kEnd,
                                {"path", "url"});
    EXPECT_EQ(rows.errorText(), "Invalid type: url");
    EXPECT_EQ(fake.requests().size(), 2u);
    fake.metrics["url"] = {200, R"([{"x":"/","y":9}])"};
    rows = umamiGetMetrics(client, umamiAPI{fake.url() + "/api", "t"}, "s", 8, kStart, kEnd,
                           {"path", "url"});
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->front().Count, 9);
    // With no type to try there is no server error to pass on, so the call supplies its own.
    EXPECT_EQ(umamiGetMetrics(client, umamiAPI{fake.url() + "/api", "t"}, "s", 8, kStart, kEnd, {})
                  .errorText(),
              "no metrics");

    // An empty body leaves only the status to report. A 200 is no guarantee either: a body that is
    // not JSON, or a name that is not a text, fails the call.
    fake.website = {502, ""};
    EXPECT_EQ(umamiGetWebsite(client, umamiAPI{fake.url() + "/api", "t"}, "s").errorText(), "502");
    fake.website = {200, "<html>proxy</html>"};
    EXPECT_FALSE(umamiGetWebsite(client, umamiAPI{fake.url() + "/api", "t"}, "s").ok());
    fake.website = {200, R"({"name":5})"};
    EXPECT_FALSE(umamiGetWebsite(client, umamiAPI{fake.url() + "/api", "t"}, "s").ok());
    // The body is valid JSON and would decode if read whole. Cut short, it ends inside the 5 MiB
    // name without its closing quote, so it fails instead of giving a shortened name.
    fake.website = {200, R"({"name":")" + std::string(5 * 1024 * 1024, 'n') + "\"}"};
    EXPECT_FALSE(
        umamiGetWebsite(client, umamiAPI{fake.url() + "/api", "t"}, "s").ok());  // cut at 4 MiB
    // An unreadable body with status 200 counts as no active visitors, while a failed status stays
    // an error; callers can therefore tell a refusal from a quiet site.
    fake.active = {200, "garbage"};
    EXPECT_EQ(*umamiGetActive(client, umamiAPI{fake.url() + "/api", "t"}, "s"), 0);
    fake.active = {401, R"({"error":{"message":"Unauthorized"}})"};
    EXPECT_EQ(umamiGetActive(client, umamiAPI{fake.url() + "/api", "t"}, "s").errorText(),
              "Unauthorized");

    // A client with a 300 ms limit takes the place of the shared one, so that the test does not
    // sit through the full five seconds.
    testing::RawServer silent(testing::RawServer::Mode::Silent);
    auto hung =
        umamiGetStats(http::Client(300ms), umamiAPI{silent.url() + "/api", "t"}, "s", kStart, kEnd);
    EXPECT_NE(hung.errorText().find("timed out"), std::string::npos) << hung.errorText();
}

}  // namespace
}  // namespace meshdeck
