#include "cloudflare/fetch.h"

#include <gtest/gtest.h>

#include "cloudflare/fake_api.h"
#include "cloudflare/screen.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "support/fakes.h"
#include "support/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeCloudflare;
using testing::cfZonePage;
using testing::ScopedEnv;
using testing::TempDir;

// A clean environment: no token variables, the config home in a fresh folder.
class CloudflareFetch : public ::testing::Test {
  protected:
    cfSnapshot fetch() { return fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s); }
    // The token and its source, through credentials with no keyring unless given one.
    std::pair<std::string, std::string> token(const credentialChain& from = {}) {
        auto t = loadCloudflareToken(from);
        return {t.token, t.source};
    }
    void writeToken(const std::string& content) {
        config.write("meshdeck/cloudflare.env", content);
    }

    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv cfToken{"CLOUDFLARE_API_TOKEN", std::nullopt};
    ScopedEnv cfShort{"CF_API_TOKEN", std::nullopt};
    FakeCloudflare fake;
    credentialChain none;
};

TEST_F(CloudflareFetch, TokenLookupOrder) {
    EXPECT_EQ(token(), (std::pair<std::string, std::string>{"", ""}));
    writeToken("# token for the dashboard\nCF_API_TOKEN=\"from-file\"\n");
    EXPECT_EQ(token(), (std::pair<std::string, std::string>{
                                         "from-file", config.file("meshdeck/cloudflare.env")}));
    {
        ScopedEnv blank("CLOUDFLARE_API_TOKEN", "  \t ");
        ScopedEnv second("CF_API_TOKEN", " from-env ");
        EXPECT_EQ(token(),
                  (std::pair<std::string, std::string>{"from-env", "CF_API_TOKEN"}));
        ScopedEnv first("CLOUDFLARE_API_TOKEN", "winner");
        EXPECT_EQ(token(),
                  (std::pair<std::string, std::string>{"winner", "CLOUDFLARE_API_TOKEN"}));
    }
    writeToken("x=" + std::string(70000, 'a') + "\ntoken=late\n");  // stops at the long line
    EXPECT_EQ(token().first, "");
}

using testing::MapKeyring;

TEST_F(CloudflareFetch, TheKeyringComesAfterTheVariablesAndTheFile) {
    auto keyring = std::make_shared<MapKeyring>();
    const credentialChain saved(keyring);
    keyring->items["CLOUDFLARE_API_TOKEN"] = " saved ";
    EXPECT_EQ(token(saved).first, "");  // not asked: nothing says it holds one
    ASSERT_TRUE(saveSetting(kCFTokenSaved, kInKeyring).ok());
    struct Case {
        std::optional<std::string> env, file;
        std::string token, source;
    } cases[] = {
        {std::nullopt, std::nullopt, "saved", "the keyring"},
        {std::nullopt, "token=from-file\n", "from-file", config.file("meshdeck/cloudflare.env")},
        {"from-env", "token=from-file\n", "from-env", "CLOUDFLARE_API_TOKEN"},
        {std::nullopt, "token=\n", "saved", "the keyring"},  // an empty file names no token
    };
    for (const auto& c : cases) {
        ScopedEnv env("CLOUDFLARE_API_TOKEN", c.env);
        std::filesystem::remove(config.file("meshdeck/cloudflare.env"));
        if (c.file) writeToken(*c.file);
        EXPECT_EQ(token(saved), (std::pair<std::string, std::string>{c.token, c.source}))
            << c.token;
    }
    // Saved, but the keyring cannot give it: not configured, and the reason kept.
    keyring->unavailable = true;
    auto t = loadCloudflareToken(saved);
    EXPECT_EQ(t.token, "");
    EXPECT_EQ(t.keyringNote, "no keyring");
    keyring->locked = true;
    EXPECT_EQ(loadCloudflareToken(saved).keyringNote, "keyring locked");
    EXPECT_EQ(loadCloudflareToken(none).keyringNote, "no keyring");
}

TEST_F(CloudflareFetch, TheFileIsReadAfreshAtEveryPoll) {
    writeToken("token=first\n");
    EXPECT_EQ(token().first, "first");
    writeToken("token=second\n");  // replaced between two polls
    EXPECT_EQ(token().first, "second");
    std::string path = config.file("meshdeck/cloudflare.env");
    if (geteuid() != 0) {  // root reads whatever the mode says
        chmod(path.c_str(), 0);
        EXPECT_EQ(token().first, "");
        chmod(path.c_str(), 0600);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(token().first, "");
    std::filesystem::create_directories(path);  // a folder where the file was
    EXPECT_EQ(token().first, "");
    EXPECT_TRUE(fetch().MissingToken);
}

TEST_F(CloudflareFetch, AFileOthersCanReadIsUsedAndNamed) {
    fake.zonePages = {{200, testing::cfEnvelope("[]")}};
    writeToken("token=t\n");
    std::string path = config.file("meshdeck/cloudflare.env");
    chmod(path.c_str(), 0640);
    cfSnapshot s = fetch();
    EXPECT_EQ(s.TokenSource, path);
    EXPECT_EQ(s.FileWarning, path + " can be read by other users: chmod 600 " + path);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(fetch().FileWarning, "");
    ScopedEnv fromEnv("CLOUDFLARE_API_TOKEN", "t");  // the file is not read at all
    chmod(path.c_str(), 0644);
    EXPECT_EQ(fetch().FileWarning, "");
}

TEST_F(CloudflareFetch, NoTokenMakesNoRequest) {
    Time before = now();
    cfSnapshot s = fetch();
    EXPECT_TRUE(s.MissingToken);
    EXPECT_EQ(s.Err, "未配置 API Token / API token not configured");
    EXPECT_FALSE(s.FetchedAt.isZero());
    EXPECT_GE(elapsed(before, s.FetchedAt).count(), 0);
    EXPECT_TRUE(fake.paths().empty());
    EXPECT_EQ(s.StatusInd, "");
}

TEST_F(CloudflareFetch, ATokenWithAControlCharacterIsNotSent) {
    const std::string secret = "abc\r\nX-Injected: 1";
    {
        ScopedEnv token("CLOUDFLARE_API_TOKEN", secret);
        cfSnapshot s = fetch();
        EXPECT_EQ(s.Err,
                  "Cloudflare API: the credential from CLOUDFLARE_API_TOKEN holds a "
                  "control character; not sent");
        EXPECT_EQ(s.TokenSource, "CLOUDFLARE_API_TOKEN");
        EXPECT_FALSE(s.MissingToken);
        EXPECT_TRUE(s.TokenRefused);  // the token is the cause: "Set up" is offered
    }
    writeToken(
        "token=abc\x01"
        "def\n");
    cfSnapshot s = fetch();
    EXPECT_NE(s.Err.find(config.file("meshdeck/cloudflare.env")), std::string::npos) << s.Err;
    EXPECT_EQ(s.Err.find("abc"), std::string::npos);
    EXPECT_TRUE(fake.paths().empty());
}

TEST_F(CloudflareFetch, FullReading) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "good-token");
    fake.zonePages = {{200, testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                              "/cloudflare/fixtures/zones_page1.json")}};
    cfSnapshot s = fetch();
    EXPECT_EQ(s.Err, "");
    EXPECT_FALSE(s.MissingToken);
    EXPECT_EQ(s.TokenSource, "CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(s.UserEmail, "ops@example.com");
    EXPECT_EQ(s.UserID, "7c5dae5552338874e5053f2534d2767a");
    ASSERT_EQ(s.Accounts.size(), 1u);
    EXPECT_EQ(s.Accounts[0].Type, "standard");
    EXPECT_EQ(s.Zones.size(), 3u);
    EXPECT_EQ(s.WorkerCount, 2);
    EXPECT_EQ(s.Workers, (std::vector<std::string>{"edge-router", "img-resize"}));
    EXPECT_EQ(s.StatusInd, "minor");
    EXPECT_EQ(s.StatusDesc, "Minor Service Outage");
    EXPECT_EQ(
        fake.paths(),
        (std::vector<std::string>{
            "/client/v4/user", "/client/v4/accounts?per_page=50",
            "/client/v4/zones?per_page=50&page=1",
            "/client/v4/accounts/01a7362d577a6c3019a474fd6f485823/workers/scripts?per_page=50",
            "/client/v4/user/tokens/verify",
            "/client/v4/accounts/01a7362d577a6c3019a474fd6f485823/registrar/domains",
            "/client/v4/accounts/01a7362d577a6c3019a474fd6f485823/cfd_tunnel"
            "?is_deleted=false&per_page=50&page=1",
            "/api/v2/status.json"}));
    for (const auto& seen : fake.seen)
        EXPECT_EQ(seen.authorization,
                  seen.path == "/api/v2/status.json" ? "" : "Bearer good-token");
}

TEST_F(CloudflareFetch, FailuresFoldIntoOneErrorText) {
    const std::string rejected =
        R"({"success":false,"errors":[{"code":6003,"message":"Invalid request headers","error_chain":[{"code":6111,"message":"Invalid format for Authorization header"}]}],"messages":[],"result":null})";
    const std::string forbidden =
        R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}],"messages":[],"result":null})";
    const std::string zonesOK = testing::cfZonePage(1, 2, 1);

    struct Case {
        const char* name;
        FakeCloudflare::Answer user, accounts, zones, workers;
        std::string err;
        std::size_t zoneCount;
        std::size_t requests;
        bool refused = false;  // the token is the cause: the screen offers "Set up"
    } cases[] = {
        {"rejected token",
         {400, rejected},
         {400, rejected},
         {200, zonesOK},
         {200, ""},
         "Cloudflare API: Invalid request headers",
         0,
         3,
         true},
        {"rejected without errors",
         {403, "{}"},
         {403, R"({"success":false,"errors":[]})"},
         {200, zonesOK},
         {200, ""},
         "Cloudflare API: 403 Forbidden",
         0,
         3,
         true},
        {"empty account list",
         {200, "{}"},
         {200, testing::cfEnvelope("[]")},
         {200, zonesOK},
         {500, ""},
         "",
         2,
         4},
        {"zones and workers fail",
         {200, "{}"},
         {},
         {403, forbidden},
         {403, forbidden},
         "zones: Authentication error",
         0,
         8,
         true},  // the token's expiry, the registrations and the tunnels are still asked
        {"workers fail only",
         {200, "{}"},
         {},
         {200, zonesOK},
         {403, forbidden},
         "workers: Authentication error (need Workers Scripts Read)",
         2,
         8},
    };
    ScopedEnv token("CF_API_TOKEN", "bad-token");
    for (const auto& c : cases) {
        FakeCloudflare f;
        f.user = c.user;
        if (!c.accounts.body.empty()) f.accounts = c.accounts;
        f.zonePages = {c.zones};
        f.workers = c.workers;
        cfSnapshot s = fetchCloudflareAt(none, f.api(), f.statusBase(), 5s);
        EXPECT_EQ(s.Err, c.err) << c.name;
        EXPECT_EQ(s.TokenRefused, c.refused) << c.name;
        EXPECT_EQ(s.Zones.size(), c.zoneCount) << c.name;
        EXPECT_EQ(f.paths().size(), c.requests) << c.name;
        EXPECT_EQ(s.StatusInd, "minor") << c.name;  // the status page is always read
        EXPECT_EQ(s.UserEmail, "") << c.name;
        EXPECT_EQ(s.Err.find("bad-token"), std::string::npos);
        if (std::string(c.name) == "empty account list") {
            EXPECT_EQ(s.WorkerCount, 0);
        }
    }
}

// A server (or a proxy before it) that quotes the token back: wherever its words enter the
// reading, the token is masked there, so no screen, check, history or notice shows it.
TEST_F(CloudflareFetch, ATokenQuotedBackIsMaskedInTheReading) {
    const std::string secret = "cf-0123456789abcdefghij";
    const auto echoOf = [](const std::string& message) {
        return R"({"success":false,"errors":[{"code":6003,"message":")" + message + "\"}]}";
    };
    const std::string echo = echoOf("bad token " + secret + " (" + secret + ")");
    const std::string filler(280, 'x');  // the message is cut to 300 bytes inside the token
    struct Case {
        const char* name;
        FakeCloudflare::Answer accounts, zones, workers;
        bool paced;
        std::string err;
    } cases[] = {
        {"accounts", {400, echo}, {}, {}, false, "Cloudflare API: bad token ••• (•••)"},
        {"zones", {}, {403, echo}, {}, false, "zones: bad token ••• (•••)"},
        {"workers",
         {},
         {200, cfZonePage(1, 1, 1)},
         {403, echo},
         false,
         "workers: bad token ••• (•••) (need Workers Scripts Read)"},
        {"rate limited", {429, echo}, {}, {}, true, "Cloudflare API: bad token ••• (•••)"},
        {"cut inside the token",
         {400, echoOf(filler + " " + secret)},
         {},
         {},
         false,
         "Cloudflare API: " + filler + " •••…"},
    };
    ScopedEnv token("CF_API_TOKEN", secret);
    for (const auto& c : cases) {
        FakeCloudflare f;
        if (!c.accounts.body.empty()) f.accounts = c.accounts;
        f.zonePages = {c.zones.body.empty() ? FakeCloudflare::Answer{200, cfZonePage(1, 1, 1)}
                                            : c.zones};
        if (!c.workers.body.empty()) f.workers = c.workers;
        cfPacing pacing;
        const cfSnapshot s =
            fetchCloudflareAt(none, f.api(), f.statusBase(), 5s, c.paced ? &pacing : nullptr);
        EXPECT_EQ(s.Err, c.err) << c.name;
    }
}

TEST_F(CloudflareFetch, HungServerGivesTheClientsTimeoutText) {
    ScopedEnv token("CF_API_TOKEN", "t");
    testing::FakeServer slow;
    slow.routes().Get(R"(/client/v4/.*)", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(700ms);
        res.set_content("{}", "application/json");
    });
    slow.start();
    cfSnapshot s = fetchCloudflareAt(none, slow.url("/client/v4"), "http://127.0.0.1:1", 200ms);
    EXPECT_TRUE(s.Err.starts_with("Cloudflare API: ")) << s.Err;
    EXPECT_NE(s.Err.find("timed out"), std::string::npos) << s.Err;
    EXPECT_FALSE(s.TokenRefused);  // no answer says nothing of the token
}

TEST(CloudflareZones, StatusWordsAndNameServers) {
    auto zone = [](std::string status, bool paused, std::vector<std::string> ns = {}) {
        cfZone z;
        z.Status = std::move(status);
        z.Paused = paused;
        z.NameServers = std::move(ns);
        return z;
    };
    EXPECT_EQ(formatZoneStatus(zone("active", true)), "paused");
    EXPECT_EQ(formatZoneStatus(zone("", false)), "unknown");
    EXPECT_EQ(formatZoneStatus(zone("read only", false)), "read only");
    EXPECT_EQ(formatZoneStatus(zone("moved", false)), "moved");

    EXPECT_EQ(zoneNSSummary(zone("", false)), "");
    EXPECT_EQ(zoneNSSummary(zone("", false, {"ada.ns.cloudflare.com."})), "ada.ns.cloudflare.com");
    EXPECT_EQ(zoneNSSummary(zone("", false, {"a.ns.", " b.ns ", "c.ns"})), "a.ns · b.ns +1");
    EXPECT_EQ(shortenNS("two.dots.."), "two.dots.");
}

TEST(CloudflarePacing, ZonesAreListedAsOftenAsHalfTheBudgetAllows) {
    struct Case {
        int pages;
        std::chrono::seconds every;
        std::chrono::milliseconds gap{0};
    } cases[] = {
        // 7 polls fall in any 5 minutes, 231 requests of theirs (the user, the accounts,
        // the Workers, four zones' certificates, two pages of tunnels, 20 tunnels'
        // connectors and four reads of their routes); 369 are left for pages.
        {1, 45s},    {52, 45s},   {53, 90s},   {92, 90s},  {93, 135s},
        {124, 180s}, {184, 180s}, {185, 315s}, {369, 315s},
        // Too many for the budget at once: the pages are spread, the listing as long.
        {370, 315s, 814ms}, {1000, 855s, 814ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cfPacing::zoneEvery(c.pages, 45s), c.every) << c.pages;
        EXPECT_EQ(cfPacing::pageGap(c.pages, 45s), c.gap) << c.pages;
    }
}

TEST_F(CloudflareFetch, ALargeAccountIsListedOnOneConnectionAndWithinTheBudget) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    fake.server.keepAlive();
    fake.zonePages = {{200, cfZonePage(1, 50, 200)}};  // 10,000 zones in 200 pages
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed([&] { return clock; });
    cfPacing pacing;
    pacing.certificateGap = 0ms;  // their number counts here, not their spacing
    auto poll = [&] {
        cfSnapshot s = fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s, &pacing);
        clock = addDuration(clock, 45s);
        return s;
    };
    cfSnapshot first = poll();
    EXPECT_EQ(first.Zones.size(), 10000u);
    EXPECT_EQ(first.ZonePages, 200);
    EXPECT_EQ(first.ZoneEvery, 315s);
    EXPECT_EQ(fake.connections(), 1u);  // every page of the fetch on one connection
    // Five minutes of polls: the zones come along from the last listing between listings,
    // and no more than half of the API's 1,200 requests a window are asked.
    for (int i = 1; i < 7; ++i) {
        cfSnapshot s = poll();
        EXPECT_EQ(s.Zones.size(), 10000u) << i;
        EXPECT_EQ(s.ZonesListedAt == s.FetchedAt, i % 7 == 0) << i;
    }
    const auto api = [&] {
        std::size_t n = 0;
        for (const auto& p : fake.paths()) n += p.rfind("/client/v4/", 0) == 0;
        return n;
    }();
    EXPECT_LE(api, 600u);
    EXPECT_EQ(zonePacingLine(first), "zones every 315 s for 200 pages");
}

TEST_F(CloudflareFetch, ARateLimitKeepsTheLastListingAndWaitsAsAsked) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    fake.zonePages = {{200, cfZonePage(1, 3, 1)}};
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");  // 14:00 in the display zone
    ScopedNow fixed([&] { return clock; });
    cfPacing pacing;
    auto poll = [&](std::chrono::seconds after) {
        clock = addDuration(clock, after);
        return fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s, &pacing);
    };
    const cfSnapshot answered = poll(0s);
    ASSERT_EQ(answered.Zones.size(), 3u);
    const std::string limited =
        R"({"success":false,"errors":[{"code":10000,"message":"Rate limited"}]})";
    struct Step {
        std::chrono::seconds after;
        std::string retryAfter;  // "": the server answers, none: no header
        bool asked;
        std::string line;
    } steps[] = {
        {45s, "120", true, "rate limited · next try 14:02"},  // Retry-After honoured
        {45s, "", false, "rate limited · next try 14:02"},    // nothing sent meanwhile
        {75s, "none", true, "rate limited · next try 14:03"},  // then 60 s...
        {60s, "none", true, "rate limited · next try 14:05"},  // ...doubling on repeats
    };
    for (const auto& step : steps) {
        fake.user = step.retryAfter.empty()
                        ? fake.user
                        : FakeCloudflare::Answer{429, limited,
                                                 step.retryAfter == "none" ? "" : step.retryAfter};
        const std::size_t before = fake.paths().size();
        cfSnapshot s = poll(step.after);
        EXPECT_EQ(fake.paths().size() > before, step.asked) << step.line;
        EXPECT_EQ(s.Zones.size(), 3u) << step.line;  // the last listing stays, its age
        EXPECT_EQ(s.FetchedAt, answered.FetchedAt) << step.line;  // showing, until it is stale
        EXPECT_EQ(s.Err, "") << step.line;
        EXPECT_EQ(zonePacingLine(s), step.line);
    }
    fake.user.status = 200;
    fake.user.retryAfter.clear();
    fake.user.body = FakeCloudflare{}.user.body;
    EXPECT_TRUE(poll(300s).RateLimitedUntil.isZero());  // answered: back to normal
}

// The token's expiry is asked at most once an hour, the registrations every 12 hours; a
// token that may not read them is said once and not asked again for 12 hours, and a
// registrar that fails otherwise is asked again in an hour.
TEST_F(CloudflareFetch, ExpiriesAreReadFarLessOftenThanTheAccount) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    fake.zonePages = {{200, cfZonePage(1, 1, 1)}};
    fake.verify.body =
        R"({"result":{"id":"x","status":"active","expires_on":"2026-12-26T06:00:00Z"},"success":true,"errors":[],"messages":[]})";
    fake.registrar.body =
        R"({"success":true,"errors":[],"messages":[],"result":[{"id":"example.org","name":"example.org","expires_at":"2027-01-05T00:00:00Z","auto_renew":true},{"id":"no-date.example","expires_at":null}]})";
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed([&] { return clock; });
    cfPacing pacing;
    auto poll = [&](std::chrono::seconds after) {
        clock = addDuration(clock, after);
        return fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s, &pacing);
    };
    auto asked = [&](std::string_view what) {
        const auto paths = fake.paths();
        return std::count_if(paths.begin(), paths.end(),
                             [&](const std::string& p) { return p.ends_with(what); });
    };
    cfSnapshot s = poll(0s);
    EXPECT_EQ(formatRFC3339(s.TokenExpiresOn), "2026-12-26T06:00:00Z");
    EXPECT_EQ(s.Registrations,
              (std::vector<cfRegistration>{{"example.org", *parseRFC3339("2027-01-05T00:00:00Z"), true}}));
    for (int i = 0; i < 80; ++i) s = poll(45s);  // an hour
    EXPECT_EQ(asked("/tokens/verify"), 2);
    EXPECT_EQ(asked("/registrar/domains"), 1);
    EXPECT_EQ(s.Registrations.size(), 1u);  // what was read stays with every reading

    fake.registrar = {403, R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}]})"};
    s = poll(12h);
    EXPECT_EQ(s.Err, "");  // not a failed card
    EXPECT_EQ(s.RegistrarNote, "registrations: the token may not read Registrar");
    EXPECT_TRUE(s.Registrations.empty());
    s = poll(11h);
    EXPECT_EQ(asked("/registrar/domains"), 2);
    fake.registrar = {500, R"({"success":false,"errors":[{"code":1,"message":"Internal"}]})"};
    s = poll(1h);
    EXPECT_EQ(asked("/registrar/domains"), 3);
    EXPECT_EQ(s.RegistrarNote, "registrations: the token may not read Registrar");  // kept
    poll(30min);
    EXPECT_EQ(asked("/registrar/domains"), 3);
    poll(30min);
    EXPECT_EQ(asked("/registrar/domains"), 4);  // an hour after the failure
}

// One bad row of the registrar's list is left out and counted in the screen's line, and
// the others stay (a leap second is a good date); a token expiring in year 0 has no
// expiry, which is said once.
TEST_F(CloudflareFetch, BadDatesAreLeftOutAndSaid) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    fake.zonePages = {{200, cfZonePage(1, 1, 1)}};
    fake.verify.body = testing::cfEnvelope(
        R"({"id":"x","status":"active","expires_on":"0000-01-01T00:00:00Z"})");
    fake.registrar.body = testing::cfEnvelope(
        R"([{"name":"example.org","expires_at":"2027-01-05T00:00:00Z"},)"
        R"({"name":"bad.example","expires_at":"2027-01-05"},)"
        R"({"name":"leap.example","expires_at":"2016-12-31T23:59:60Z"},)"
        R"({"name":"year0.example","expires_at":"0000-01-01T00:00:00Z"}])");
    cfSnapshot s = fetch();
    EXPECT_EQ(s.Err, "");
    EXPECT_EQ(s.Registrations,
              (std::vector<cfRegistration>{{"example.org", *parseRFC3339("2027-01-05T00:00:00Z")},
                                           {"leap.example", *parseRFC3339("2016-12-31T23:59:59Z")}}));
    EXPECT_EQ(s.RegistrarNote,
              "registrations: 2 rows not read (malformed, or dated outside 1970–9999)");
    EXPECT_TRUE(s.TokenExpiresOn.isZero());
    EXPECT_EQ(s.DatesNote, "dates outside 1970–9999 not read: the API token's expiry");

    fake.registrar = {403, R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}]})"};
    fake.verify.body = testing::cfEnvelope(
        R"({"id":"x","status":"active","expires_on":"2027-01-05T00:00:00Z"})");
    s = fetch();
    EXPECT_EQ(s.RegistrarNote, "registrations: the token may not read Registrar");
    EXPECT_EQ(formatRFC3339(s.TokenExpiresOn), "2027-01-05T00:00:00Z");
    EXPECT_EQ(s.DatesNote, "");
}

// A keeper in memory, as the window's history file keeps the reads between runs; not
// ready until told.
struct MemoryKeeper : expiryKeeper {
    std::map<std::string, keptExpiry> reads;
    bool ready = true;
    std::optional<std::vector<keptExpiry>> kept(expiryKind kind) override {
        EXPECT_EQ(kind, expiryKind::certificate);
        if (!ready) return std::nullopt;
        std::vector<keptExpiry> out;
        for (const auto& [key, read] : reads) out.push_back(read);
        return out;
    }
    void keep(expiryKind, keptExpiry read) override { reads[read.key] = read; }
    void forget(expiryKind, std::vector<std::string> keys) override {
        for (const auto& k : keys) reads.erase(k);
    }
};

// The certificate reads of a 2,000-zone account poll after poll, on one connection, with
// the clock moved on between polls.
class CertificateReads : public CloudflareFetch {
  protected:
    CertificateReads() {
        fake.server.keepAlive();
        fake.certificates.body = testing::cfEnvelope(
            R"([{"id":"p1","status":"active","certificates":[)"
            R"({"status":"active","expires_on":"2027-03-01T00:00:00Z"},)"
            R"({"status":"active","expires_on":"2027-02-01T00:00:00Z"},)"
            R"({"status":"expired","expires_on":"2026-01-01T00:00:00Z"}]},)"
            R"({"id":"p2","status":"pending_validation","certificates":[{"expires_on":"2026-12-20T00:00:00Z"}]}])");
        for (int i = 0; i < 2000; ++i)
            account.Zones.push_back({"zone" + std::to_string(i), "site-" + std::to_string(i) + ".example.com",
                                     "active"});
    }
    // One poll's certificate step, `after` the last; what it shows.
    cfSnapshot poll(cfPacing& pacing, std::chrono::seconds after = 45s) {
        clock = addDuration(clock, after);
        cfSnapshot s = account;
        s.FetchedAt = s.ZonesListedAt = clock;
        readCertificates(client, "t", fake.api(), s, pacing);
        return s;
    }
    // Whether no zone was asked for twice.
    bool noneTwice() {
        const auto all = asked();
        return std::set<std::string>(all.begin(), all.end()).size() == all.size();
    }
    // The certificate requests so far.
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (const auto& p : fake.paths())
            if (p.find("/ssl/certificate_packs?status=all") != std::string::npos) out.push_back(p);
        return out;
    }

    cfSnapshot account;
    http::Client client{5s};
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed{[this] { return clock; }};
};

// A few active zones at each poll, the ones never read first, each zone again after 12
// hours: the first hour of a 2,000-zone account is 80 polls of 4 zones, none twice, 28 in
// any 5 minutes. A token that may not read them is said once and not asked for 12 hours.
TEST_F(CertificateReads, AFewZonesAPollWithinTheBudget) {
    cfPacing pacing;
    pacing.certificateGap = 0ms;
    cfSnapshot s = poll(pacing, 0s);
    ASSERT_EQ(s.Certificates.size(), 4u);
    EXPECT_EQ(formatRFC3339(s.Certificates[0].ExpiresOn), "2027-02-01T00:00:00Z");  // the earliest active
    std::vector<std::size_t> byPoll{asked().size()};
    while (elapsed(*parseRFC3339("2026-12-16T06:00:00Z"), clock) < 1h - 45s) {
        s = poll(pacing);
        byPoll.push_back(asked().size());
    }
    ASSERT_EQ(byPoll.size(), 80u);
    EXPECT_EQ(asked().size(), 80u * cfPacing::kCertificatesEachPoll);
    for (std::size_t i = 7; i < byPoll.size(); ++i)  // 7 polls of 45 s span 5 minutes
        EXPECT_LE(byPoll[i] - byPoll[i - 7], 28u);
    EXPECT_TRUE(noneTwice());
    EXPECT_EQ(s.Certificates.size(), 320u);

    fake.certificates = {403, R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}]})"};
    const auto before = asked().size();
    s = poll(pacing);
    EXPECT_EQ(s.CertificatesNote, "certificates: the token may not read SSL and Certificates");
    EXPECT_EQ(s.Certificates.size(), 320u);  // what was read stays
    s = poll(pacing, 11h);
    EXPECT_EQ(asked().size(), before + 1);
    EXPECT_EQ(s.CertificatesNote, "certificates: the token may not read SSL and Certificates");
}

// A zone whose certificate date is out of range keeps its other certificates' earliest,
// and one line counts such zones; a read with good dates takes the zone off it.
TEST_F(CertificateReads, DatesOutOfRangeAreCountedOnce) {
    fake.certificates.body = testing::cfEnvelope(
        R"([{"status":"active","certificates":[{"expires_on":"0000-01-01T00:00:00Z"},)"
        R"({"expires_on":"2027-03-01T00:00:00Z"}]}])");
    account.Zones.resize(3);
    cfPacing pacing;
    pacing.certificateGap = 0ms;
    cfSnapshot s = poll(pacing, 0s);
    ASSERT_EQ(s.Certificates.size(), 3u);
    EXPECT_EQ(formatRFC3339(s.Certificates[0].ExpiresOn), "2027-03-01T00:00:00Z");
    EXPECT_EQ(s.DatesNote, "dates outside 1970–9999 not read: 3 certificates");
    s = poll(pacing);  // nothing read again: still said, not counted twice
    EXPECT_EQ(s.DatesNote, "dates outside 1970–9999 not read: 3 certificates");
    fake.certificates.body = testing::cfEnvelope(
        R"([{"status":"active","certificates":[{"expires_on":"2027-03-01T00:00:00Z"}]}])");
    s = poll(pacing, 12h);
    EXPECT_EQ(s.DatesNote, "");
}

// What was read is kept, so that a restart goes on where the last run stopped: a new
// pacing over the same keeper reads the next zones, not the first again. A zone no longer
// listed is forgotten there too; a failed read is asked again an hour later.
TEST_F(CertificateReads, ARestartResumesFromWhatWasKept) {
    auto keeper = std::make_shared<MemoryKeeper>();
    {
        cfPacing first({keeper});
        first.certificateGap = 0ms;
        poll(first, 0s);
        poll(first);
    }
    ASSERT_EQ(keeper->reads.size(), 8u);
    EXPECT_EQ(keeper->reads["zone0"].readAt, *parseRFC3339("2026-12-16T06:00:00Z"));
    EXPECT_EQ(keeper->reads["zone0"].dueAt, *parseRFC3339("2026-12-16T18:00:00Z"));

    keeper->ready = false;  // the history file is not open yet: nothing is read meanwhile
    cfPacing restarted({keeper});
    restarted.certificateGap = 0ms;
    const auto before = asked().size();
    EXPECT_TRUE(poll(restarted).Certificates.empty());
    EXPECT_EQ(asked().size(), before);
    keeper->ready = true;
    cfSnapshot s = poll(restarted);
    EXPECT_EQ(s.Certificates.size(), 12u);  // the eight kept and four more
    EXPECT_TRUE(noneTwice());

    account.Zones.erase(account.Zones.begin());  // zone0 is gone from the account
    fake.certificates = {500, "oops"};
    s = poll(restarted);
    EXPECT_FALSE(keeper->reads.contains("zone0"));
    EXPECT_EQ(s.Certificates.size(), 11u);
    const auto failed = asked().size();
    poll(restarted, 30min);  // the four that failed wait an hour; four others are read
    const auto retried = asked();
    EXPECT_EQ(retried.size(), failed + 4);
    fake.certificates.status = 200;
    poll(restarted, 31min);  // an hour on, the failed four come first again
    const auto again = asked();
    EXPECT_EQ(std::vector<std::string>(again.end() - 4, again.end()),
              std::vector<std::string>(retried.end() - 8, retried.end() - 4));
}

// A one-off check reads no certificate itself: it shows what the window kept.
TEST_F(CertificateReads, AOneOffReadsOnlyWhatWasKept) {
    auto keeper = std::make_shared<MemoryKeeper>();
    keeper->reads["zone7"] = {"zone7", "site-7.example.com", *parseRFC3339("2027-01-02T00:00:00Z"),
                              clock, addDuration(clock, 12h)};
    keeper->reads["zone8"] = {"zone8", "site-8.example.com", {}, clock, addDuration(clock, 12h)};
    cfPacing once({keeper, false});
    cfSnapshot s = poll(once);
    EXPECT_TRUE(asked().empty());
    ASSERT_EQ(s.Certificates.size(), 1u);  // zone8 had no active certificate
    EXPECT_EQ(s.Certificates[0], (cfCertificate{"zone7", "site-7.example.com",
                                                *parseRFC3339("2027-01-02T00:00:00Z")}));
}

// The pause between two certificate reads keeps them one a second.
TEST_F(CloudflareFetch, CertificateReadsAreASecondApart) {
    ScopedEnv token("CLOUDFLARE_API_TOKEN", "t");
    fake.zonePages = {{200, cfZonePage(1, 3, 1)}};
    cfPacing pacing;
    const auto start = std::chrono::steady_clock::now();
    cfSnapshot s = fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s, &pacing);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);  // three zones: two pauses
    EXPECT_EQ(s.Err, "");
}

}  // namespace
}  // namespace meshdeck
