// Several websites: the setting, the pacer that keeps within Umami Cloud's rate, a poll of
// thirty websites counted call by call in every 15 seconds, the sums and the order, a
// website that fails on its own, and a list longer than a poll can read.
#include "umami/sites.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "umami/card.h"
#include "umami/countries.h"
#include "umami/fake_umami.h"
#include "umami/fetch.h"
#include "umami/record.h"
#include "umami/umami_env.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeUmami;
using Clock = std::chrono::steady_clock;

TEST(UmamiSites, TheSettingNamesOneSeveralOrAll) {
    struct Case {
        const char* setting;
        bool all;
        std::vector<std::string> ids;
        bool several;
    } cases[] = {
        {"02d89813", false, {"02d89813"}, false},
        {"*", true, {}, true},
        {" * ", true, {}, true},
        {"a, b ,a,,c", false, {"a", "b", "c"}, true},
        {"a,", false, {"a"}, false},
        {"", false, {}, false},
    };
    for (const auto& c : cases) {
        const umamiWebsites w = parseWebsites(c.setting);
        EXPECT_EQ(w.all, c.all) << c.setting;
        EXPECT_EQ(w.ids, c.ids) << c.setting;
        EXPECT_EQ(w.several(), c.several) << c.setting;
    }
}

TEST(UmamiSites, CountriesByTheirCodes) {
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {{"CN", "China"}, {"cn", "China"}, {"KR", "South Korea"}, {"US", "United States"},
                 {"", "(unknown)"}, {"XK", "XK"}, {"EU", "EU"}};
    for (const auto& c : cases) EXPECT_EQ(countryName(c.code), c.name) << c.code;
}

// A clock the pacer's waits move on, read by the fake server as each request arrives.
struct FakeClock {
    Clock::time_point at{};
    umamiPacerSeams seams() {
        return {.now = [this] { return at; }, .sleep = [this](Clock::duration d) { at += d; }};
    }
};

// The most requests in any 15 seconds.
std::size_t busiestWindow(const std::vector<Clock::time_point>& times) {
    std::size_t most = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::size_t n = 0;
        for (std::size_t j = i; j < times.size() && times[j] - times[i] < 15s; ++j) ++n;
        most = std::max(most, n);
    }
    return most;
}

TEST(UmamiSites, ThePacerKeepsEveryWindowWithinTheLimit) {
    FakeClock clock;
    umamiCallPacer pacer(kUmamiCallLimit, kUmamiCallWindow, clock.seams());
    std::vector<Clock::time_point> calls;
    for (int i = 0; i < 200; ++i) {
        pacer.beforeCall();
        calls.push_back(clock.at);
        if (i % 7 == 0) clock.at += 100ms;  // the calls themselves take time
    }
    EXPECT_LE(busiestWindow(calls), static_cast<std::size_t>(kUmamiCallLimit));
    EXPECT_EQ(busiestWindow({calls.begin(), calls.begin() + 45}), 45u);  // no wait before then
    EXPECT_LT(calls.back() - calls.front(), 70s);  // and no more wait than that
}

class Sites : public testing::UmamiEnv {
  protected:
    void SetUp() override {
        UmamiEnv::SetUp();
        env("UMAMI_BASE_URL", fake.url());
        env("UMAMI_API_TOKEN", "t");
        env("UMAMI_WEBSITE_ID", "*");
        listSites(30);
        // Today's views of site-N are N; the week's 100 + N against 100 the week before.
        fake.statsBySite = [this](const std::string& id, int) {
            const std::string n = id.substr(id.find('-') + 1);
            if (failing == id) return FakeUmami::Answer{500, R"({"error":"boom"})"};
            const bool week = lastStats_[id]++ % 2 == 1;
            return FakeUmami::Answer{
                200, week ? R"({"pageviews":)" + std::to_string(100 + std::stoi(n)) +
                                R"(,"visitors":10,"visits":11,"comparison":{"pageviews":100}})"
                          : R"({"pageviews":)" + n + R"(,"visitors":1,"visits":1})"};
        };
        fake.onRequest = [this](const httplib::Request&) { times.push_back(clock.at); };
    }
    void listSites(int n) {
        std::string rows;
        for (int i = 0; i < n; ++i)
            rows += std::string(rows.empty() ? "" : ",") + R"({"id":"site-)" + std::to_string(i) +
                    R"(","name":"Site )" + std::to_string(i) + R"(","domain":"s)" + std::to_string(i) + R"(.example"})";
        fake.websites = {200, R"({"data":[)" + rows + R"(],"count":)" + std::to_string(n) +
                                  R"(,"page":1,"pageSize":100})"};
    }
    umamiSnapshot poll() {
        wall = addDuration(wall, 60s);
        clock.at += 60s;
        return fetchUmami({}, &state);
    }
    std::size_t asked(const std::string& part) {
        std::size_t n = 0;
        for (const auto& r : fake.requests(true)) n += r.find(part) != std::string::npos;
        return n;
    }

    FakeUmami fake;
    FakeClock clock;
    umamiSitesState state{clock.seams()};
    std::vector<Clock::time_point> times;
    std::map<std::string, int> lastStats_;
    std::string failing;
    Time wall = *parseRFC3339("2026-12-17T06:00:00Z");
    ScopedNow fixed{[this] { return wall; }};
};

// Thirty websites: each poll asks each one's today, week and active visitors (90 calls
// and the listing), no more than 45 in any 15 seconds; the open website alone its top
// pages, days, referrers and countries.
TEST_F(Sites, ThirtyWebsitesWithinTheRate) {
    umamiSnapshot s;
    for (int i = 0; i < 3; ++i) s = poll();
    EXPECT_EQ(s.Err, "");
    EXPECT_TRUE(s.Several);
    ASSERT_EQ(s.Sites.size(), 30u);
    EXPECT_EQ(asked("/stats"), 3u * 60);
    EXPECT_EQ(asked("/active"), 3u * 30);
    EXPECT_EQ(asked("/websites?"), 1u);  // listed once in ten minutes
    EXPECT_EQ(asked("/metrics") + asked("/pageviews"), 0u);
    EXPECT_LE(busiestWindow(times), 50u);
    EXPECT_FALSE(s.PartlyRefreshed);
    // Most views today first; the card sums them.
    EXPECT_EQ(s.Sites.front().ID, "site-29");
    EXPECT_EQ(s.Sites.back().ID, "site-0");
    EXPECT_EQ(s.Today.Pageviews, 29 * 30 / 2);
    EXPECT_EQ(s.Sites.front().Prev7d, 100);
    EXPECT_EQ(weekChangeText(s.Sites.front().Last7d.Pageviews, s.Sites.front().Prev7d),
              "+29 % vs the week before");
    EXPECT_EQ(umSub(s), "30 websites · 7d " + std::to_string(30 * 100 + 29 * 30 / 2));

    state.open("site-7");
    s = poll();
    EXPECT_EQ(s.OpenSite, "site-7");
    EXPECT_EQ(asked("/websites/site-7/metrics"), 3u);  // pages, referrers, countries
    EXPECT_EQ(asked("/websites/site-7/pageviews"), 1u);
    EXPECT_EQ(asked("/metrics") + asked("/pageviews"), 4u);
    EXPECT_EQ(s.Prev7d, 100);
    EXPECT_LE(busiestWindow(times), 50u);
}

// A website whose own calls fail: the card turns to attention and a report names it; the
// API failing for every website fails the card.
TEST_F(Sites, AWebsiteThatFailsOnItsOwn) {
    failing = "site-3";
    umamiSnapshot s = poll();
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(umHealth(s), toneWarn);
    const verdict v = judgeUmami(s);
    EXPECT_EQ(v.detail, "s3.example: stats: boom");
    const auto* site = umFailingSite(s);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Err, "stats: boom");
    // The exporter's families by website; the failing one has no figures to give there.
    std::set<std::string> labelled;
    for (const auto& g : v.gauges)
        if (g.name == "meshdeck_umami_pageviews_today" ||
            g.name == "meshdeck_umami_active_visitors")
            for (const auto& sample : g.samples)
                labelled.insert(g.name + " " + sample.labels[0].second);
    EXPECT_TRUE(labelled.count("meshdeck_umami_pageviews_today s29.example"));
    EXPECT_FALSE(labelled.count("meshdeck_umami_pageviews_today s3.example"));
    EXPECT_FALSE(labelled.count("meshdeck_umami_active_visitors s3.example"));

    fake.statsBySite = [](const std::string&, int) { return FakeUmami::Answer{401, R"({"error":"Unauthorized"})"}; };
    s = poll();
    EXPECT_EQ(s.Err, "stats: Unauthorized");
    EXPECT_EQ(umHealth(s), toneBad);
}

// A refused sign-in token: one fresh sign-in and a second pass, never a third, as for one
// website; a configured token is not retried.
TEST_F(Sites, OneRetryAfterARefusedSignInToken) {
    env("UMAMI_API_TOKEN", "");
    env("UMAMI_USERNAME", "admin");
    env("UMAMI_PASSWORD", "hunter2");
    listSites(3);
    // The refusal's words are the server's own (3.x writes them in capitals).
    const std::string refused = R"({"error":{"message":"UNAUTHORIZED","status":401}})";
    fake.statsBySite = [&](const std::string&, int) { return FakeUmami::Answer{401, refused}; };
    umamiSnapshot s = poll();
    EXPECT_EQ(asked("/auth/login"), 2u);
    EXPECT_EQ(asked("/stats"), 2u * 3);  // each website's first call, in each pass
    EXPECT_EQ(s.Err, "stats: UNAUTHORIZED");

    // A server failing otherwise is not helped by signing in again.
    fake.seen.clear();
    fake.statsBySite = [](const std::string&, int) { return FakeUmami::Answer{500, R"({"error":"boom"})"}; };
    s = poll();
    EXPECT_EQ(asked("/auth/login"), 0u);  // the cached sign-in token
    EXPECT_EQ(s.Err, "stats: boom");
}

// More websites than a poll can read within the rate: a part each poll, the longest unread
// first, each row then saying when it was read.
TEST_F(Sites, AListLongerThanAPollCanRead) {
    listSites(70);
    umamiSnapshot s = poll();
    EXPECT_TRUE(s.PartlyRefreshed);
    std::size_t read = 0;
    for (const auto& r : s.Sites) read += !r.UpdatedAt.isZero();
    const std::size_t perPoll = read;
    EXPECT_LT(perPoll, 70u);
    EXPECT_EQ(asked("/active"), perPoll);
    s = poll();
    for (const auto& r : s.Sites) EXPECT_FALSE(r.UpdatedAt.isZero()) << r.ID;  // the rest, then
    EXPECT_LE(busiestWindow(times), 50u);
}

// The single website, with one id: everything as before, no pacing, no sites.
// A listing of one website a hundred times on every page: one website, summed once.
TEST_F(Sites, AWebsiteListedAgainAndAgainIsOne) {
    std::string rows;
    for (int i = 0; i < 100; ++i) rows += std::string(i ? "," : "") + R"({"id":"site-7"})";
    fake.websitesByPage = [&](int) {
        return FakeUmami::Answer{200, R"({"data":[)" + rows + R"(],"count":10000})"};
    };
    umamiSnapshot s = poll();
    ASSERT_EQ(s.Sites.size(), 1u);
    EXPECT_EQ(s.Today.Pageviews, 7);
    EXPECT_EQ(umSub(s), "1 website · 7d 107");
    EXPECT_EQ(asked("/websites?"), 1u);
}

// Websites whose figures are each as large as a count can be: the sums are held at the
// largest, never wrapping round to negative totals; a website answering with a negative
// figure fails on its own, and the others are summed without it.
TEST_F(Sites, SumsSaturateAndANegativeFigureFailsItsWebsite) {
    listSites(4);
    fake.statsBySite = [](const std::string& id, int) {
        if (id == "site-3") return FakeUmami::Answer{200, R"({"pageviews":5,"visits":-15})"};
        return FakeUmami::Answer{200, R"({"pageviews":1e308,"visitors":1e308,"visits":3})"};
    };
    umamiSnapshot s = poll();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(s.Today.Pageviews, kMax);
    EXPECT_EQ(s.Today.Visitors, kMax);
    EXPECT_EQ(s.Today.Visits, 9);
    EXPECT_EQ(s.Last7d.Pageviews, kMax);
    const auto* failing = umFailingSite(s);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->ID, "site-3");
    EXPECT_EQ(failing->Err, "stats: a negative figure in the answer");
    for (const auto& g : judgeUmami(s).gauges)
        for (const auto& sample : g.samples) EXPECT_GE(sample.value, 0) << g.name;
}

TEST_F(Sites, OneIdIsOneWebsite) {
    env("UMAMI_WEBSITE_ID", "site-4");
    const umamiSnapshot s = poll();
    EXPECT_FALSE(s.Several);
    EXPECT_TRUE(s.Sites.empty());
    EXPECT_EQ(s.Today.Pageviews, 4);
    EXPECT_EQ(asked("/metrics?"), 2u);  // its top pages and referrers, as always
}

}  // namespace
}  // namespace meshdeck
