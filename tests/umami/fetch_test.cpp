/*
 * Runs whole fetches against HTTP servers started inside the test process and checks both ends:
 * the snapshot that comes back and the requests the server recorded. Settings go in through
 * environment variables, answers through the fake's fields, and the time, where it matters,
 * through a scoped clock. A sign-in token outlives a single fetch, so several tests fetch more
 * than once and tell a fresh sign-in from a cached one by AuthSource and the recorded calls.
 * Answers picked by call index rely on the order of the calls: the website, then statistics for
 * today, 24 hours and seven days.
 */
#include "umami/fetch.h"

#include <gtest/gtest.h>

#include <thread>

#include "umami/card.h"
#include "umami/fake_umami.h"
#include "umami/umami_env.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeUmami;

// The same id as in the fake's website answer. The fake's routes accept any id, so only the
// recorded paths show that this one was asked for.
constexpr const char* kSite = "02d89813-7a72-41e1-87f0-8d668f85008b";

// Gives each test its own fake but sets no credential: a test adds the password, token or key it
// needs.
class UmamiFetch : public testing::UmamiEnv {
  protected:
    // The base class goes first, so the values set here are the ones that stand. The extra slash
    // must be dropped: BaseURL is expected without it, and the recorded paths have no double
    // slash.
    void SetUp() override {
        UmamiEnv::SetUp();
        env("UMAMI_BASE_URL", fake.url() + "/");
        env("UMAMI_WEBSITE_ID", kSite);
    }
    // Other tests repeat these values literally: the expected sign-in body holds both, and
    // SignInFailure searches the error for the password. Change them together.
    void usePassword() {
        env("UMAMI_USERNAME", "admin");
        env("UMAMI_PASSWORD", "hunter2");
    }
    // Its constructor starts the server, so the address is already known when SetUp runs.
    FakeUmami fake;
};

// The address, website id and time are filled in even though no call is made. The name stays empty
// here, unlike after a failed website call (see FailureTable).
TEST_F(UmamiFetch, WithoutCredentialsNothingIsSent) {
    umamiSnapshot s = fetchUmami({});
    EXPECT_TRUE(s.MissingAuth);
    EXPECT_EQ(s.Err, "未配置 Umami 账号 / Umami account not configured");
    EXPECT_EQ(s.BaseURL, fake.url());
    EXPECT_EQ(s.WebsiteID, kSite);
    EXPECT_EQ(s.WebsiteName, "");
    EXPECT_FALSE(s.FetchedAt.isZero());
    EXPECT_TRUE(fake.seen.empty());
}

TEST_F(UmamiFetch, TheRequestSequence) {
    usePassword();
    // 00:30 in the display zone: "today" is half an hour long.
    const Time fetchedAt = *parseRFC3339("2024-03-06T16:30:00Z");
    // A fixed instant makes every startAt and endAt below an exact number.
    ScopedNow clock([&] { return fetchedAt; });
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.AuthSource, "login");
    EXPECT_EQ(s.FetchedAt, fetchedAt);
    EXPECT_EQ(s.WebsiteName, "Field Notes");
    EXPECT_EQ(s.WebsiteDomain, "notes.example.com");
    EXPECT_EQ(s.Today.Pageviews, 42);
    EXPECT_EQ(s.Last24h.Visitors, 51);
    EXPECT_EQ(s.Last7d.Visits, 210);
    EXPECT_EQ(s.Active, 3);
    ASSERT_EQ(s.TopPages.size(), 4u);
    // The third row's "x" is null: it is kept and labelled, not dropped, hence four pages.
    EXPECT_EQ(s.TopPages[2].Label, "(none)");
    EXPECT_EQ(s.TopReferrers.size(), 3u);
    ASSERT_EQ(s.Daily.Pageviews.size(), 7u);  // 03-01 to 03-07, today
    EXPECT_EQ(s.Daily.Pageviews[0].Day, date::year{2024} / 3 / 1);
    EXPECT_EQ(s.Daily.Pageviews[1].Value, 402);
    // The answer has no row for 03-03. Missing days are filled with 0, so an index is the number
    // of days since 03-01, and index 6 is 03-07.
    EXPECT_EQ(s.Daily.Pageviews[2].Value, 0);
    EXPECT_EQ(s.Daily.Sessions[6].Value, 17);

    const std::string site = std::string("/api/websites/") + kSite;
    const std::string end = "endAt=1709742600000";
    // Compares the whole list, so the number and order of calls count as much as their parameters.
    // Times are Unix milliseconds: endAt less 1,800,000 (30 minutes) is the start of today, and
    // that less six days (518,400,000) is the start of the daily series.
    EXPECT_EQ(
        fake.requests(true),
        (std::vector<std::string>{
            "POST /api/auth/login",
            "GET " + site,
            "GET " + site + "/stats?" + end + "&startAt=1709740800000",  // 00:00 in Shanghai
            "GET " + site + "/stats?" + end + "&startAt=1709656200000",  // 24 hours
            "GET " + site + "/stats?" + end + "&startAt=1709137800000",  // 168 hours
            "GET " + site + "/active",
            "GET " + site + "/metrics?" + end + "&limit=8&startAt=1709137800000&type=path",
            // From 00:00 on 03-01 in Shanghai: seven calendar days, today the last.
            "GET " + site + "/pageviews?" + end +
                "&startAt=1709222400000&timezone=Asia%2FShanghai&unit=day",
            "GET " + site + "/metrics?" + end + "&limit=5&startAt=1709137800000&type=referrer",
        }));
    EXPECT_EQ(fake.seen[0].body, R"({"password":"hunter2","username":"admin"})");
    // Starts at 1 because the sign-in itself has no token to carry yet.
    for (std::size_t i = 1; i < fake.seen.size(); ++i) {
        EXPECT_EQ(fake.seen[i].authorization, "Bearer signed-in-token");
        EXPECT_EQ(fake.seen[i].accept, "application/json");
    }

    // The next fetch reuses the signed-in token.
    fake.seen.clear();
    EXPECT_EQ(fetchUmami({}).AuthSource, "login-cache");
    EXPECT_EQ(fake.requests().front(), "GET " + site);
}

// With no zone to look up, the day is still cut at UTC+8. 15:59Z is 23:59 there, so today began at
// 16:00Z the day before; one minute later a new day would start. The configured token means no
// sign-in, so the second request is the statistics call for today.
TEST_F(UmamiFetch, TodayStartsAtSixteenUTCWithoutTheZoneDatabase) {
    env("UMAMI_API_TOKEN", "key");
    ScopedZoneDatabase none([](std::string_view) -> const date::time_zone* { return nullptr; });
    ScopedNow clock([] { return *parseRFC3339("2024-03-06T15:59:00Z"); });
    fetchUmami({});
    auto reqs = fake.requests(true);
    ASSERT_GE(reqs.size(), 2u);
    EXPECT_NE(reqs[1].find("startAt=1709654400000"), std::string::npos)
        << reqs[1];  // 2024-03-05T16:00Z
}

// Shows which failures reach Err and which only leave a gap. Losing one period, the active count,
// the referrers or the daily series is silent; losing the website call or all three periods is
// reported.
TEST_F(UmamiFetch, FailureTable) {
    env("UMAMI_API_TOKEN", "configured");
    const std::string notFound = R"({"error":{"message":"Website not found","status":404}})";
    struct Case {
        const char* name;
        std::function<void(FakeUmami&)> setup;
        std::string err;
        // Page views of today and of seven days, then the active count; a figure whose call failed
        // is 0.
        std::int64_t today, week, active;
        std::size_t pages;
        std::string websiteName;
        // A full fetch with a configured token makes 8 calls. 4 means it stopped after the website
        // and the three periods, 9 that the page list was asked for twice.
        std::size_t requests;
    } cases[] = {
        {"website fails, figures pass",
         [&](FakeUmami& f) {
             // The figures are still read after this failure. The expected name is not one the
             // fake sends, so it is a fallback.
             f.website = {404, notFound};
         },
         "website: Website not found", 42, 420, 3, 4, "Wayfarer Notes", 8},
        {"no name or domain",
         [](FakeUmami& f) {
             // A successful answer without a name is no error: Err stays empty, but the name falls
             // back as it does after the 404.
             f.website = {200, R"({"id":"x"})"};
         },
         "", 42, 420, 3, 4, "Wayfarer Notes", 8},
        {"today fails",
         [](FakeUmami& f) {
             // The old function is copied before it is replaced, and captured by value because
             // this setup has returned by the time the fetch calls it. Index 0 is today, so the
             // other two periods keep their normal figures.
             auto base = f.stats;
             f.stats = [base](int i) { return i == 0 ? FakeUmami::Answer{500, "boom"} : base(i); };
         },
         "", 0, 420, 3, 4, "Field Notes", 8},
        {"all statistics fail",
         [](FakeUmami& f) {
             // The index in the text tells the three failures apart: "stats down 2" in Err is the
             // last one. The lists and the active count are then not asked for.
             f.stats = [](int i) {
                 return FakeUmami::Answer{500, "stats down " + std::to_string(i)};
             };
         },
         "stats: stats down 2", 0, 0, 0, 0, "Field Notes", 4},
        {"zero views, no failure",
         [](FakeUmami& f) {
             // Zeros that arrive are a success, unlike the zeros left by the row above: Err is
             // empty and the remaining calls are made.
             f.stats = [](int) {
                 return FakeUmami::Answer{200, R"({"pageviews":0,"visitors":0,"visits":0})"};
             };
         },
         "", 0, 0, 3, 4, "Field Notes", 8},
        {"active and referrers fail",
         [](FakeUmami& f) {
             f.active = {500, ""};
             f.metrics["referrer"] = {500, ""};
         },
         "", 42, 420, 0, 4, "Field Notes", 8},
        {"daily figures fail: dropped, nothing else changes",
         [](FakeUmami& f) {
             f.pageviews = {500, "boom"};
         },
         "", 42, 420, 3, 4, "Field Notes", 8},
        {"path rejected, url asked",
         [](FakeUmami& f) {
             // The fake's "url" list has one row where "path" has four, so one page in the
             // snapshot shows that the second call supplied it.
             f.metrics["path"] = {400, R"({"error":{"message":"Invalid type"}})"};
         },
         "", 42, 420, 3, 1, "Field Notes", 9},
    };
    for (const auto& c : cases) {
        // A new fake for each row starts its call counters at 0, so index 0 means today in every
        // case. Its address is new too and has to be set again.
        FakeUmami f;
        c.setup(f);
        env("UMAMI_BASE_URL", f.url());
        umamiSnapshot s = fetchUmami({});
        EXPECT_EQ(s.Err, c.err) << c.name;
        EXPECT_EQ(s.Today.Pageviews, c.today) << c.name;
        EXPECT_EQ(s.Last7d.Pageviews, c.week) << c.name;
        EXPECT_EQ(s.Active, c.active) << c.name;
        EXPECT_EQ(s.TopPages.size(), c.pages) << c.name;
        EXPECT_EQ(s.WebsiteName, c.websiteName) << c.name;
        EXPECT_EQ(f.requests().size(), c.requests) << c.name;
        // Finds its row by the start of the name: renaming that row would drop these two checks
        // without any failure.
        if (std::string_view(c.name).starts_with("daily")) {
            EXPECT_TRUE(s.Daily.empty());
            EXPECT_EQ(umHealth(s), toneOK);
        }
        EXPECT_EQ(s.AuthSource, "UMAMI_API_TOKEN") << c.name;
        EXPECT_FALSE(s.MissingAuth);
    }
}

// A refused sign-in ends the fetch after one request. AuthSource then names the variable the
// account came from, not "login".
TEST_F(UmamiFetch, SignInFailure) {
    usePassword();
    fake.login = {401,
                  R"({"error":{"message":"Unauthorized","code":"unauthorized","status":401}})"};
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.Err, "auth: Unauthorized");
    EXPECT_EQ(s.AuthSource, "UMAMI_USERNAME");
    EXPECT_EQ(fake.seen.size(), 1u);
    EXPECT_EQ(s.Err.find("hunter2"), std::string::npos);
}

TEST_F(UmamiFetch, ThePasswordNeverFollowsARedirectToAnotherServer) {
    usePassword();
    FakeUmami elsewhere;
    testing::FakeServer redirecting;
    std::string away = elsewhere.url() + "/api/auth/login";
    // A 307 keeps the method and the body, so a client that followed it would repeat the POST with
    // the password in it.
    redirecting.routes().Post(
        "/api/auth/login",
        [away](const httplib::Request&, httplib::Response& res) { res.set_redirect(away, 307); });
    redirecting.start();
    env("UMAMI_BASE_URL", redirecting.url());
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.Err.rfind("auth: ", 0), 0u) << s.Err;
    EXPECT_NE(s.Err.find("another origin"), std::string::npos) << s.Err;
    EXPECT_EQ(s.Today.Pageviews, 0);
    EXPECT_TRUE(elsewhere.seen.empty());
}

TEST_F(UmamiFetch, TheAPIKeyNeverFollowsARedirectToAnotherServer) {
    env("UMAMI_API_KEY", "api_k3y");
    // This server would accept the key, so a followed redirect would give a good reading and an
    // empty Err instead of the refusal.
    FakeUmami elsewhere(FakeUmami::Cloud{"api_k3y"});
    testing::FakeServer redirecting;
    std::string away = elsewhere.url();
    redirecting.routes().Get(R"(/v1/(.*))",
                             [away](const httplib::Request& req, httplib::Response& res) {
                                 res.set_redirect(away + req.path, 302);
                             });
    redirecting.start();
    env("UMAMI_BASE_URL", redirecting.url() + "/v1");
    umamiSnapshot s = fetchUmami({});
    // The website call is redirected as well, but when both fail the statistics error is the one
    // reported.
    EXPECT_EQ(s.Err, "stats: redirect to another origin refused: the request carries a credential");
    EXPECT_TRUE(elsewhere.seen.empty());
}

TEST_F(UmamiFetch, ASignInTokenIsOnlySentToTheServerAndUserItCameFrom) {
    usePassword();
    // Stops the test here if no token was obtained, since the checks below would then prove
    // nothing.
    ASSERT_EQ(fetchUmami({}).AuthSource, "login");  // server A's token is cached
    FakeUmami b;
    // Both fakes issue the same token by default; a different one makes the first server's token
    // recognisable in the second's requests.
    b.login.body = R"({"token":"token-of-b"})";
    env("UMAMI_BASE_URL", b.url());
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.AuthSource, "login");
    for (const auto& seen : b.seen) EXPECT_NE(seen.authorization, "Bearer signed-in-token");
    EXPECT_EQ(b.requests().front(), "POST /api/auth/login");
    EXPECT_EQ(fetchUmami({}).AuthSource, "login-cache");  // B's own token is kept

    b.seen.clear();
    env("UMAMI_USERNAME", "someone-else");  // same server, another user
    EXPECT_EQ(fetchUmami({}).AuthSource, "login");
    EXPECT_EQ(b.requests().front(), "POST /api/auth/login");
}

// A server (or a proxy before it) that quotes back what the requests carried: each secret
// is masked in the reading, one website or several; the sign-in's token too.
TEST_F(UmamiFetch, CredentialsQuotedBackAreMaskedInTheReading) {
    const std::string password = "correct-horse-battery", token = "umami-token-0123456789",
                      key = "api_k3y_0123456789";
    // The words go into the JSON unescaped, so they must not contain a quote or a backslash.
    const auto echo = [](const std::string& words) {
        return FakeUmami::Answer{404, R"({"error":")" + words + R"("})"};
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::function<void(FakeUmami&)> setup;
        std::string err, siteErr;  // siteErr: each of several websites'
        // Picks both the fake (one that accepts only the key) and the "/v1" base address; rows
        // that leave it out get the self-hosted one.
        bool cloud = false;
    } cases[] = {
        {"password",
         {{"UMAMI_USERNAME", "admin"}, {"UMAMI_PASSWORD", password}},
         [&](FakeUmami& f) { f.login = echo("no admin with " + password); },
         "auth: no admin with •••"},
        {"sign-in token",
         {{"UMAMI_USERNAME", "admin"}, {"UMAMI_PASSWORD", password}},
         [&](FakeUmami& f) { f.website = echo("not yours, signed-in-token"); },
         "website: not yours, •••"},
        {"API token",
         {{"UMAMI_API_TOKEN", token}},
         [&](FakeUmami& f) { f.website = echo(token + " may not read it"); },
         "website: ••• may not read it"},
        {"API key",
         {{"UMAMI_API_KEY", key}},
         [&](FakeUmami& f) { f.website = echo("key " + key); },
         "website: key •••",
         "",
         true},
        {"several websites",
         {{"UMAMI_API_TOKEN", token}, {"UMAMI_WEBSITE_ID", std::string(kSite) + ",b2"}},
         [&](FakeUmami& f) { f.stats = [&](int) { return echo("down for " + token); }; },
         "stats: down for •••",
         "stats: down for •••"},
    };
    for (const auto& c : cases) {
        // Two rows use the same account, and a token left by an earlier row must not replace a
        // row's own sign-in.
        umamiClearCachedToken();
        auto server = c.cloud ? std::make_unique<FakeUmami>(FakeUmami::Cloud{key})
                              : std::make_unique<FakeUmami>();
        FakeUmami& f = *server;
        c.setup(f);
        // Each of the five variables is either set or removed for every row, so no credential from
        // outside the row can be chosen instead. The vector keeps them in force until the end of
        // the iteration.
        std::vector<std::unique_ptr<testing::ScopedEnv>> vars;
        for (const char* name : {"UMAMI_USERNAME", "UMAMI_PASSWORD", "UMAMI_API_TOKEN",
                                 "UMAMI_API_KEY", "UMAMI_WEBSITE_ID"}) {
            auto it = c.vars.find(name);
            vars.push_back(std::make_unique<testing::ScopedEnv>(
                name, it != c.vars.end() ? std::optional(it->second)
                                         : (std::string(name) == "UMAMI_WEBSITE_ID"
                                                ? std::optional<std::string>(kSite)
                                                : std::nullopt)));
        }
        vars.push_back(std::make_unique<testing::ScopedEnv>(
            "UMAMI_BASE_URL", f.url() + (c.cloud ? "/v1" : "")));
        const umamiSnapshot s = fetchUmami({});
        EXPECT_EQ(s.Err, c.err) << c.name;
        for (const umamiSiteReading& site : s.Sites) EXPECT_EQ(site.Err, c.siteErr) << c.name;
        // With a single website Sites is empty and the loop above checks nothing. This line makes
        // sure the list is there exactly when a row expects errors in it.
        EXPECT_EQ(s.Sites.empty(), c.siteErr.empty()) << c.name;
    }
}

TEST_F(UmamiFetch, ACredentialWithAControlCharacterIsNotSent) {
    for (const char* name : {"UMAMI_API_TOKEN", "UMAMI_API_KEY"}) {
        // In a header, the line break would end the value and start a second header. The error may
        // name the variable but must not quote its value.
        testing::ScopedEnv credential(name, "secret\nX-Injected: 1");
        umamiSnapshot s = fetchUmami({});
        EXPECT_EQ(s.Err, "auth: the credential from " + std::string(name) +
                             " holds a control character; not sent");
        EXPECT_EQ(s.Err.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(fake.seen.empty());
}

// "." or ".." as a website id (alone or in a list) is said as the fetch's error before
// anything is sent, the sign-in included: with it the calls would reach other endpoints.
TEST_F(UmamiFetch, ADotIdIsSaidAndNothingIsSent) {
    usePassword();
    struct Case {
        const char* setting;
        const char* err;
        // True for a list even though the fetch fails. The third row also shows that the space
        // before ".." is ignored, and that a valid first id does not let the fetch go ahead.
        bool several;
    } cases[] = {
        {"..", R"(The website id cannot be "..")", false},
        {".", R"(The website id cannot be ".")", false},
        {"site-1, ..", R"(The website id cannot be "..")", true},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv id("UMAMI_WEBSITE_ID", c.setting);
        umamiSnapshot s = fetchUmami({});
        EXPECT_EQ(s.Err, c.err) << c.setting;
        EXPECT_EQ(s.Several, c.several) << c.setting;
        EXPECT_TRUE(umFailed(s)) << c.setting;
    }
    EXPECT_EQ(fake.requests(), std::vector<std::string>{});
}

TEST_F(UmamiFetch, AnAPIKeyReadsUmamiCloud) {
    ScopedNow clock([] { return *parseRFC3339("2024-03-06T16:30:00Z"); });  // 03-07 in Shanghai
    FakeUmami cloud(FakeUmami::Cloud{"api_k3y"});
    env("UMAMI_API_KEY", "api_k3y");
    env("UMAMI_BASE_URL", cloud.url() + "/v1/");  // the API root, as for Umami Cloud
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.AuthSource, "UMAMI_API_KEY");
    EXPECT_EQ(s.WebsiteName, "Field Notes");
    EXPECT_EQ(s.Today.Pageviews, 42);
    EXPECT_EQ(s.Active, 3);
    EXPECT_EQ(s.BaseURL, cloud.url() + "/v1");
    auto reqs = cloud.requests();
    ASSERT_EQ(reqs.size(), 8u);  // no sign-in: website, three periods, active, two lists, days
    EXPECT_EQ(reqs[0], "GET /v1/websites/" + std::string(kSite));
    EXPECT_EQ(reqs[1], "GET /v1/websites/" + std::string(kSite) + "/stats");
    ASSERT_EQ(s.Daily.Pageviews.size(), 7u);  // UTC days read as Shanghai days
    // The counts arrive as texts ("311") and are read as numbers. 2024-03-06T00:00Z is 08:00 on
    // the same date in Shanghai, so 512 lands at index 5, counted from 03-01.
    EXPECT_EQ(s.Daily.Pageviews[0].Value, 311);
    EXPECT_EQ(s.Daily.Pageviews[5].Value, 512);
    EXPECT_EQ(s.Daily.Sessions[5].Value, 102);
    for (const auto& seen : cloud.seen) {
        EXPECT_EQ(seen.apiKey, "api_k3y");
        EXPECT_EQ(seen.authorization, "");
    }
    EXPECT_TRUE(fake.seen.empty());

    // A token beats the key as before, and goes to the self-hosted API with a bearer.
    env("UMAMI_API_TOKEN", "tok");
    // The key's variable is still set; the empty apiKey below shows that it is not sent along with
    // the token.
    env("UMAMI_BASE_URL", fake.url());
    EXPECT_EQ(fetchUmami({}).Err, "");
    EXPECT_EQ(fake.seen.front().authorization, "Bearer tok");
    EXPECT_EQ(fake.seen.front().apiKey, "");
}

TEST_F(UmamiFetch, AnAPIKeyAloneGoesToUmamiCloud) {
    env("UMAMI_API_KEY", "api_k3y");
    testing::ScopedEnv noBase("UMAMI_BASE_URL", std::nullopt);
    // Only the settings, the credential and the API root are resolved here: a fetch would go to
    // the public service.
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.BaseURL, "https://api.umami.is/v1");
    auto token = umamiResolveToken(http::Client(1s), cfg);
    ASSERT_TRUE(token.ok());
    EXPECT_TRUE(token->apiKey);
    umamiAPI api = umamiAPIFor(cfg, *token);
    EXPECT_EQ(api.root, "https://api.umami.is/v1");
    // With a password instead, the self-hosted default stays.
    testing::ScopedEnv noKey("UMAMI_API_KEY", std::nullopt);
    usePassword();
    EXPECT_EQ(loadUmamiConfig({}).BaseURL, "http://localhost:3000");
}

TEST_F(UmamiFetch, Umami300SumsAsTextCount) {
    env("UMAMI_API_TOKEN", "tok");
    // Umami 3.0.0 on PostgreSQL: the flat shape, sums as decimal texts.
    fake.stats = [](int) {
        return FakeUmami::Answer{
            200,
            R"({"pageviews":"12151","visitors":5975,"visits":7012,"bounces":5050,"totaltime":"528666","comparison":{"pageviews":"11020","visitors":5511,"visits":6480,"bounces":4700,"totaltime":"501234"}})"};
    };
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.Today.Pageviews, 12151);
    // The line combines today's views with the active count, which still comes from the fake's
    // default answer.
    EXPECT_EQ(umSummary(s), "Today 12151 views · 3 active");
    EXPECT_EQ(umHealth(s), toneOK);
}

TEST_F(UmamiFetch, RefusalsOfOlderReleasesReadAsTheirText) {
    usePassword();
    fake.login = {401, R"({"error":"message.incorrect-username-password"})"};
    umamiSnapshot refusedSignIn = fetchUmami({});
    // Here "error" is a plain string, not an object with a "message"; the text is passed on as it
    // stands.
    EXPECT_EQ(refusedSignIn.Err, "auth: message.incorrect-username-password");
    EXPECT_TRUE(refusedSignIn.CredentialsRefused);  // the screen offers "Set up"

    // A 2.20 server refusing a cached token: the retry still recognises the word.
    fake.login = FakeUmami().login;
    // Signs in normally so that the next fetch starts from a cached token.
    fetchUmami({});
    fake.seen.clear();
    fake.website = {401, R"({"error":"Unauthorized"})"};
    umamiSnapshot s = fetchUmami({});
    auto reqs = fake.requests();
    // The first pass used the cached token, so this one sign-in belongs to the retry. The second
    // refusal does not lead to another.
    EXPECT_EQ(std::count(reqs.begin(), reqs.end(), "POST /api/auth/login"), 1);
    EXPECT_EQ(s.Err, "website: Unauthorized");
}

TEST_F(UmamiFetch, OneRetryAfterARefusedSignInToken) {
    usePassword();
    const std::string refused = R"({"error":{"message":"UNAUTHORIZED","status":401}})";
    fake.website = {401, refused};
    fake.stats = [&](int) { return FakeUmami::Answer{401, refused}; };
    umamiSnapshot s = fetchUmami({});
    // Sign-in, a pass of four, a fresh sign-in, a second pass of four: never a third.
    auto reqs = fake.requests();
    // One sign-in and four calls, twice over: 1 + 4 + 1 + 4.
    EXPECT_EQ(reqs.size(), 10u);
    EXPECT_EQ(std::count(reqs.begin(), reqs.end(), "POST /api/auth/login"), 2);
    EXPECT_EQ(s.Err, "stats: UNAUTHORIZED");
    EXPECT_TRUE(s.CredentialsRefused);
    EXPECT_EQ(s.AuthSource, "login");

    // With a configured token the same answer is not retried.
    fake.seen.clear();
    env("UMAMI_API_TOKEN", "configured");
    s = fetchUmami({});
    // The website and the three periods, once, with no sign-in.
    EXPECT_EQ(fake.requests().size(), 4u);
    EXPECT_EQ(s.Err, "stats: UNAUTHORIZED");
}

TEST_F(UmamiFetch, TheRetrysSecondPassBuildsOnTheFirst) {
    usePassword();
    fetchUmami({});  // a cached sign-in token
    // The cached token is refused once; the fresh one works, but then statistics fail.
    const FakeUmami::Answer site = fake.website;
    // Call 0 belongs to the fetch above, call 1 to the cached token's pass, call 2 to the retry.
    fake.websiteByCall = [&](int call) {
        return call == 1 ? FakeUmami::Answer{401, R"({"error":"Unauthorized"})"} : site;
    };
    auto normal = fake.stats;
    // Three calls a pass: 0 to 2 for the fetch above, 3 to 5 for the first pass, which succeeds,
    // and from 6 on for the retry, which fails.
    fake.stats = [&](int call) { return call < 6 ? normal(call) : FakeUmami::Answer{500, "down"}; };
    umamiSnapshot s = fetchUmami({});
    auto reqs = fake.requests();
    EXPECT_EQ(std::count(reqs.begin(), reqs.end(), "POST /api/auth/login"), 2);
    EXPECT_EQ(s.AuthSource, "login");  // was "login-cache" in the first pass
    // The retry got the website and the first pass had the statistics, so neither failure is left
    // to report.
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.WebsiteName, "Field Notes");
    EXPECT_EQ(s.Today.Pageviews, 42);  // the first pass's figures stand
    EXPECT_EQ(s.Last7d.Pageviews, 420);
}

TEST_F(UmamiFetch, ARetryWhoseSignInFailsKeepsTheFirstPass) {
    usePassword();
    fake.website = {401, "Unauthorized"};
    fetchUmami({});  // fills the cache, then the retry signs in again
    fake.seen.clear();
    // The cached token is refused again, but now the retry gets no fresh one, so there is no
    // second pass and the first pass's source, error and figures remain.
    fake.login = {500, "login broken"};
    umamiSnapshot s = fetchUmami({});
    EXPECT_EQ(s.AuthSource, "login-cache");
    EXPECT_EQ(s.Err, "website: Unauthorized");
    EXPECT_EQ(s.Today.Pageviews, 42);
}

TEST_F(UmamiFetch, HungServerGivesTheClientsTimeoutText) {
    // A configured token avoids the sign-in POST, for which the slow server has no route.
    env("UMAMI_API_TOKEN", "key");
    testing::FakeServer slow;
    slow.routes().Get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
        // Well beyond the 150 ms limit passed below, so no answer arrives in time.
        std::this_thread::sleep_for(600ms);
        res.set_content("{}", "application/json");
    });
    slow.start();
    env("UMAMI_BASE_URL", slow.url());
    umamiSnapshot s = fetchUmamiWithLimit({}, 150ms);
    EXPECT_TRUE(s.Err.starts_with("stats: ")) << s.Err;
    EXPECT_NE(s.Err.find("timed out"), std::string::npos) << s.Err;
}

}  // namespace
}  // namespace meshdeck
