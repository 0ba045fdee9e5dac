/*
 * Checks the Cloudflare client against local servers and its parsers against literal JSON. Most
 * request tests set answers on a FakeCloudflare, call a list or get function with its base URL,
 * then look at the result and at the paths the fake recorded. Tests of single envelopes and
 * redirects use a bare FakeServer, and broken transports come from RawServer. Several tests draw
 * the line between input that fails a whole call and input that merely drops one row.
 */
#include "cloudflare/client.h"

#include <gtest/gtest.h>

#include "cloudflare/fake_api.h"
#include "support/raw_server.h"
#include "support/scratch.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::cfEnvelope;
using testing::cfZonePage;
using testing::FakeCloudflare;
using testing::FakeServer;

// Shared by the tests in this file. The one that waits for a timeout makes its own client with 300
// ms instead of these five seconds.
const http::Client client(5s);

// Success takes both a good HTTP status and a true "success" member, so a 403 that says success
// still fails. The error text is the first error's message, or the status line when there are no
// errors. A body that does not decode gives "HTTP", the status and "invalid JSON".
TEST(CloudflareClient, EnvelopeRules) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string err;  // "" for success
    } cases[] = {
        {"success", 200,
         R"({"success":true,"errors":[],"messages":[{"code":10000,"message":"deprecated"}],"result":{"id":"u"}})",
         ""},
        {"success false", 200,
         R"({"success":false,"errors":[{"code":7003,"message":"Could not route","error_chain":[{"code":7000,"message":"x"}]}],"result":null})",
         "Could not route"},
        {"403 says success", 403,
         R"({"success":true,"errors":[{"code":10000,"message":"Authentication error"}],"result":{}})",
         "Authentication error"},
        {"403 without errors", 403, R"({"success":false,"errors":[],"result":null})",
         "403 Forbidden"},
        {"400 bad token", 400,
         R"({"success":false,"errors":[{"code":6003,"message":"Invalid request headers","error_chain":[{"code":6111,"message":"Invalid format for Authorization header"}]}],"messages":[],"result":null})",
         "Invalid request headers"},
        {"first message empty", 400,
         R"({"success":false,"errors":[{"code":1,"message":""},{"code":2,"message":"later"}]})",
         ""},
        {"success missing", 200, R"({"errors":[],"result":{}})", "200 OK"},
        {"not JSON", 200, "<html>oops</html>", "HTTP 200: invalid JSON"},
        {"empty body", 502, "", "HTTP 502: invalid JSON"},
        {"HTML error page", 502, "<html><body>502 Bad Gateway</body></html>",
         "HTTP 502: invalid JSON"},
        {"wrong member type", 200, R"({"success":"yes","result":{}})", "HTTP 200: invalid JSON"},
        {"errors of wrong shape", 400, R"({"success":false,"errors":"bad"})",
         "HTTP 400: invalid JSON"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh server, so no route or answer carries over from the case before
        // it. The handler holds the case by reference, which lives as long as the loop's pass.
        FakeServer srv;
        srv.routes().Get("/client/v4/user", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            // The type is JSON even for the HTML and empty bodies, so those cases show that the
            // body itself is what gets judged.
            res.set_content(c.body, "application/json");
        });
        srv.start();
        auto r = cfDoAt(client, "tok", "GET", srv.url("/client/v4"), "/user");
        // An empty expected error normally stands for success. The case whose first message is
        // empty must fail with an empty text, so only its name can tell it apart; the later
        // message is not used in its place.
        bool wantOK = c.err.empty() && std::string(c.name) != "first message empty";
        EXPECT_EQ(r.ok(), wantOK) << c.name;
        if (!r.ok()) {
            EXPECT_EQ(r.errorText(), c.err) << c.name;
        }
    }
}

TEST(CloudflareClient, SendsTheTokenOnlyToTheAPIHost) {
    FakeServer other;
    // A header that is absent would be read as "", so this start value tells "no request came"
    // from "a request came without the token".
    std::string leaked = "unset";
    other.routes().Get("/elsewhere", [&](const httplib::Request& req, httplib::Response& res) {
        leaked = req.get_header_value("Authorization");
        res.set_content(cfEnvelope(R"({"id":"u","email":"e"})"), "application/json");
    });
    other.start();
    FakeServer api;
    std::string auth, contentType;
    api.routes().Get("/client/v4/user", [&](const httplib::Request& req, httplib::Response& res) {
        auth = req.get_header_value("Authorization");
        contentType = req.get_header_value("Content-Type");
        // The target is a second server, which the client takes for another origin and refuses to
        // follow.
        res.set_redirect(other.url("/elsewhere"), 302);
    });
    api.start();
    auto user = cfGetUser(client, "s3cret-token", api.url("/client/v4"));
    ASSERT_FALSE(user.ok());
    // The refusal is an error of its own, not the 302 passed on as an answer.
    EXPECT_NE(user.errorText().find("another origin"), std::string::npos) << user.errorText();
    EXPECT_EQ(auth, "Bearer s3cret-token");
    EXPECT_EQ(contentType, "application/json");
    EXPECT_EQ(leaked, "unset");  // not followed: nothing reached the other server
}

TEST(CloudflareClient, BadTransportsAndBodies) {
    // A 5 MiB body is cut at 4 MiB and no longer decodes.
    FakeServer big;
    big.routes().Get("/client/v4/user", [](const httplib::Request&, httplib::Response& res) {
        // The envelope is valid as a whole. Only the cut, which falls inside the long string
        // before its closing quote, makes it undecodable, and the message still carries the status
        // 200.
        res.set_content(cfEnvelope("\"" + std::string(5 * 1024 * 1024, 'x') + "\""),
                        "application/json");
    });
    big.start();
    EXPECT_EQ(cfDoAt(client, "t", "GET", big.url("/client/v4"), "/user").errorText(),
              "HTTP 200: invalid JSON");

    testing::RawServer silent(testing::RawServer::Mode::Silent);
    // The short limit keeps the wait for a server that does not answer down to 300 ms.
    auto hung = cfDoAt(http::Client(300ms), "t", "GET", silent.url(), "/user");
    ASSERT_FALSE(hung.ok());
    EXPECT_NE(hung.errorText().find("timed out"), std::string::npos) << hung.errorText();

    testing::RawServer reset(testing::RawServer::Mode::Reset);
    auto r = cfDoAt(client, "t", "GET", reset.url(), "/user");
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.errorText().empty());
    // The token is the single letter "t", which ordinary words contain, so the check looks for it
    // with a quote after it.
    EXPECT_EQ(r.errorText().find("t\""), std::string::npos);

    testing::RawServer midBody(testing::RawServer::Mode::ResetMidBody);
    // Here the connection breaks within the body. What had arrived by then must not pass for an
    // answer.
    auto cut = cfDoAt(client, "t", "GET", midBody.url(), "/user");
    ASSERT_FALSE(cut.ok());
    EXPECT_FALSE(cut.errorText().empty());

    // A host with a space in it comes back as a failed result, not as an exception.
    EXPECT_FALSE(cfDoAt(client, "t", "GET", "http://exa mple.com", "/user").ok());
}

TEST(CloudflareClient, PayloadDecoding) {
    FakeCloudflare fake;
    fake.user.body = R"({"success":true,"errors":[]})";  // no result at all
    // A missing result is an error for the user, who must exist. For the accounts below, a null
    // result is an empty list.
    EXPECT_FALSE(cfGetUser(client, "t", fake.api()).ok());
    fake.accounts.body = R"({"success":true,"errors":[],"result":null})";
    auto none = cfListAccounts(client, "t", fake.api());
    ASSERT_TRUE(none.ok()) << none.errorText();
    EXPECT_TRUE(none->empty());
    // A number where the id's string belongs fails the whole account list; the registrar's list,
    // tested further down, only drops such a row.
    fake.accounts.body = cfEnvelope(R"([{"id":1}])");
    EXPECT_FALSE(cfListAccounts(client, "t", fake.api()).ok());

    std::string scripts = "[";
    // Builds 35 scripts, w0 to w34, with a comma before each but the first.
    for (int i = 0; i < 35; ++i)
        scripts += (i ? "," : "") + std::string(R"({"id":"w)") + std::to_string(i) + "\"}";
    fake.workers.body = cfEnvelope(scripts + "]", 3);
    auto w = cfListWorkers(client, "t", "acc123", fake.api());
    ASSERT_TRUE(w.ok()) << w.errorText();
    // The count covers all 35 scripts, but only the first 20 ids are held, which makes w19 the
    // last one.
    EXPECT_EQ(w->Count, 35);
    ASSERT_EQ(w->IDs.size(), 20u);
    EXPECT_EQ(w->IDs.back(), "w19");
    EXPECT_EQ(fake.paths().back(), "/client/v4/accounts/acc123/workers/scripts?per_page=50");
    // An account's id from an answer is one path segment, whatever it holds (as the zones'
    // and the registrar's are).
    (void)cfListWorkers(client, "t", "a?b", fake.api());
    EXPECT_EQ(fake.paths().back(), "/client/v4/accounts/a%3Fb/workers/scripts?per_page=50");
}

// These parsers take the bare result, not the envelope around it, so no server is needed.
TEST(CloudflareClient, ExpiryDocuments) {
    struct Token {
        const char* result;
        std::string expires;  // "" for none, "error" for a refused document
    } tokens[] = {
        {R"({"id":"x","status":"active","expires_on":"2027-01-01T00:00:00Z"})", "2027-01-01T00:00:00Z"},
        {R"({"id":"x","status":"active"})", ""},  // never expires
        {R"({"id":"x","status":"active","expires_on":null})", ""},
        {R"({"id":"x","status":"expired","expires_on":"2019-03-01T12:00:00Z"})", "2019-03-01T12:00:00Z"},
        {R"({"id":"x","status":"active","expires_on":"next year"})", "error"},
    };
    for (const auto& t : tokens) {
        auto info = parseCFTokenInfo(t.result);
        if (t.expires == "error") {
            EXPECT_FALSE(info.ok()) << t.result;
            continue;
        }
        ASSERT_TRUE(info.ok()) << t.result << ": " << info.errorText();
        // A missing and a null expiry both become the zero time, shown here as "". An expired
        // token still decodes, with its past date; a date that cannot be read refuses the whole
        // document.
        EXPECT_EQ(info->ExpiresOn.isZero() ? "" : formatRFC3339(info->ExpiresOn), t.expires);
    }
    // A domain is named by "name", else by its id; one without a date is left out.
    auto domains = parseCFRegistrations(
        R"([{"id":"example.org","name":"example.org","expires_at":"2027-01-06T00:00:00Z","auto_renew":true},)"
        R"({"id":"by-id.example","expires_at":"2019-03-01T12:00:00Z"},)"
        R"({"id":"no-date.example","expires_at":null},{"id":"","name":"","expires_at":"2027-01-06T00:00:00Z"}])");
    ASSERT_TRUE(domains.ok()) << domains.errorText();
    // Four rows go in and two come out: one has no date, and the last has neither a name nor an
    // id. A row that does not mention auto_renew gets false.
    EXPECT_EQ(domains->Domains, (std::vector<cfRegistration>{
                                    {"example.org", *parseRFC3339("2027-01-06T00:00:00Z"), true},
                                    {"by-id.example", *parseRFC3339("2019-03-01T12:00:00Z"), false}}));
    // The two rows left out are not counted: this number is for rows that could not be read or
    // whose date is out of range.
    EXPECT_EQ(domains->Skipped, 0);
    EXPECT_TRUE(parseCFRegistrations("null")->Domains.empty());
    // A single object instead of a list is refused as a whole, while "null" above is an empty
    // list.
    EXPECT_FALSE(parseCFRegistrations(R"({"name":"x"})").ok());
}

// The registrar's list is read row by row: a row that does not decode, or whose date no
// expiry can have, is left out and counted, and the good rows around it stay.
TEST(CloudflareClient, OneBadRegistrationHidesNoOther) {
    const std::string good = R"({"name":"good.example","expires_at":"2027-01-06T00:00:00Z"})";
    // A leap second is kept as the second before it, 23:59:59. The year 9999 is still accepted,
    // but one second before 1970 is not. A wrong type in auto_renew drops the row even though its
    // date is good.
    const struct {
        const char* row;
        const char* kept;  // the date the row's domain is kept with; "" when it is left out
    } rows[] = {
        {R"({"name":"leap.example","expires_at":"2016-12-31T23:59:60Z"})", "2016-12-31T23:59:59Z"},
        {R"({"name":"bad.example","expires_at":"2027-13-01T00:00:00Z"})", ""},
        {R"({"name":"bad.example","expires_at":"next year"})", ""},
        {R"({"name":"bad.example","expires_at":20270106})", ""},
        {R"({"name":"bad.example","expires_at":"2027-01-06T00:00:00Z","auto_renew":"yes"})", ""},
        {R"("bad.example")", ""},
        {R"({"name":"year0.example","expires_at":"0000-01-01T00:00:00Z"})", ""},
        {R"({"name":"early.example","expires_at":"1969-12-31T23:59:59Z"})", ""},
        {R"({"name":"late.example","expires_at":"9999-12-31T23:59:59Z"})", "9999-12-31T23:59:59Z"},
    };
    for (const auto& r : rows) {
        // The tested row stands between two good ones, so the list has three domains when it is
        // kept and two when it is not.
        auto domains = parseCFRegistrations("[" + good + "," + r.row + "," + good + "]");
        ASSERT_TRUE(domains.ok()) << r.row << ": " << domains.errorText();
        const bool kept = *r.kept != '\0';
        ASSERT_EQ(domains->Domains.size(), kept ? 3u : 2u) << r.row;
        EXPECT_EQ(domains->Skipped, kept ? 0 : 1) << r.row;
        // Good rows at both ends show that a bad one neither stops the reading nor disturbs what
        // was read before it.
        EXPECT_EQ(domains->Domains.front().Name, "good.example");
        EXPECT_EQ(domains->Domains.back().Name, "good.example");
        if (kept) {
            EXPECT_EQ(formatRFC3339(domains->Domains[1].ExpiresAt), r.kept) << r.row;
        }
    }
}

// A certificate dated outside 1970–9999 is left out (and counted) like one without a date.
TEST(CloudflareClient, ACertificateDateOutOfRangeIsLeftOut) {
    int outOfRange = 0;
    auto earliest = parseCFCertificateExpiry(
        R"([{"status":"active","certificates":[{"expires_on":"0000-01-01T00:00:00Z"},)"
        R"({"expires_on":"2027-03-01T00:00:00Z"},{"expires_on":"2027-02-01T00:00:00Z"}]}])",
        &outOfRange);
    ASSERT_TRUE(earliest.ok()) << earliest.errorText();
    // The year 0 would be the earliest date if it took part. Of the other two, February wins
    // although it is listed after March, so the dates are compared and not taken in order.
    EXPECT_EQ(formatRFC3339(*earliest), "2027-02-01T00:00:00Z");
    EXPECT_EQ(outOfRange, 1);
}

// A zone's plan is the plan's name, or its legacy_id when the name is empty, as "business" shows,
// or "" for a null plan. A null or absent account gives an empty name.
TEST(CloudflareClient, ZoneMapping) {
    auto zones = parseCFZones(R"([
        {"id":"a","name":"a.com","status":"active","paused":false,"type":"full","plan":{"name":"Pro Website","legacy_id":"pro"},"account":{"id":"x","name":"Ops"},"name_servers":["n1","n2"]},
        {"id":"b","name":"b.com","status":"pending","paused":true,"type":"partial","plan":{"name":"","legacy_id":"business"},"account":null},
        {"id":"c","name":"c.com","status":"","plan":null}
    ])");
    ASSERT_TRUE(zones.ok()) << zones.errorText();
    ASSERT_EQ(zones->size(), 3u);
    const cfZone& a = (*zones)[0];
    EXPECT_EQ(a.Plan, "Pro Website");
    EXPECT_EQ(a.Account, "Ops");
    EXPECT_EQ(a.NameServers, (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ((*zones)[1].Plan, "business");
    EXPECT_TRUE((*zones)[1].Paused);
    EXPECT_EQ((*zones)[1].Account, "");
    EXPECT_EQ((*zones)[2].Plan, "");
    EXPECT_TRUE((*zones)[2].NameServers.empty());
    // One member of the wrong type fails the whole zone list, and so does an object in place of
    // the list.
    EXPECT_FALSE(parseCFZones(R"([{"id":"a","paused":"no"}])").ok());
    EXPECT_FALSE(parseCFZones(R"({"id":"a"})").ok());

    // A page as the real API writes it, with every member we do not read.
    FakeCloudflare fake;
    fake.zonePages = {{200, testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                              "/cloudflare/fixtures/zones_page1.json")}};
    auto real = cfListZonesAt(client, "t", fake.api());
    ASSERT_TRUE(real.ok()) << real.errorText();
    ASSERT_EQ(real->size(), 3u);
    EXPECT_EQ((*real)[0].Plan, "Free Website");
    EXPECT_EQ((*real)[1].Plan, "pro");
    EXPECT_EQ((*real)[1].Account, "Side Projects");
    EXPECT_TRUE((*real)[2].Paused);
}

TEST(CloudflareClient, EqualNameServerListsAreHeldOnceAcrossPages) {
    // Only the id and the name servers are given; the zone still decodes without its other
    // members.
    auto zone = [](const std::string& id, const std::string& ns) {
        return R"({"id":")" + id + R"(","name_servers":[)" + ns + "]}";
    };
    std::string pair = R"("ada.ns.cloudflare.com","bob.ns.cloudflare.com")";
    std::string other = R"("cruz.ns.cloudflare.com","bob.ns.cloudflare.com")";
    FakeCloudflare fake;
    // Zones "a" and "c" have equal lists but come on different pages, so sharing has to reach
    // beyond the decoding of one page. Zone "d" has an empty list.
    fake.zonePages = {{200, cfEnvelope("[" + zone("a", pair) + "," + zone("b", other) + "]", 2)},
                      {200, cfEnvelope("[" + zone("c", pair) + "," + zone("d", "") + "]", 2)}};
    auto zones = cfListZonesAt(client, "t", fake.api());
    ASSERT_TRUE(zones.ok()) << zones.errorText();
    ASSERT_EQ(zones->size(), 4u);
    const auto& z = *zones;
    // Addresses are compared, not contents: equal lists must be one object in memory. "b" shares
    // one server with "a" and still needs its own, since the list as a whole differs.
    EXPECT_EQ(&z[0].NameServers.get(), &z[2].NameServers.get());
    EXPECT_NE(&z[0].NameServers.get(), &z[1].NameServers.get());
    EXPECT_EQ(z[1].NameServers,
              (std::vector<std::string>{"cruz.ns.cloudflare.com", "bob.ns.cloudflare.com"}));
    EXPECT_TRUE(z[3].NameServers.empty());
    // The finished vector holds no spare room from growing page by page.
    EXPECT_EQ(zones->capacity(), zones->size());
}

TEST(CloudflareClient, ZonePaging) {
    // Three pages of 50, 50 and 7 zones give 107 in three requests. An empty page ends the listing
    // early, so page 3 is not asked for. A missing or zero total_pages means a single page, and
    // 5000 announced pages stop at 1000 requests.
    struct Case {
        const char* name;
        std::vector<FakeCloudflare::Answer> pages;
        std::size_t zones;
        std::size_t requests;
        std::string err;
    } cases[] = {
        {"no result_info",
         {{200, R"({"success":true,"errors":[],"result":[{"id":"z"}]})"}},
         1,
         1,
         ""},
        {"three pages",
         {{200, cfZonePage(1, 50, 3)}, {200, cfZonePage(2, 50, 3)}, {200, cfZonePage(3, 7, 3)}},
         107,
         3,
         ""},
        {"empty page 2 of 3", {{200, cfZonePage(1, 50, 3)}, {200, cfEnvelope("[]", 3)}}, 50, 2, ""},
        {"page 2 fails",
         {{200, cfZonePage(1, 50, 3)},
          {403,
           R"({"success":false,"errors":[{"code":9109,"message":"Unauthorized to access requested resource"}]})"}},
         0,
         2,
         "Unauthorized to access requested resource"},
        // Every page of a large account (the fake answers the last page given for the rest,
        // here of one zone each), and no more than 1,000 pages.
        {"total_pages 200", {{200, cfZonePage(1, 1, 200)}}, 200, 200, ""},
        {"total_pages past 1,000", {{200, cfZonePage(1, 1, 5000)}}, 1000, 1000, ""},
        {"rate limited",
         {{200, cfZonePage(1, 50, 3)},
          {429, R"({"success":false,"errors":[{"code":971,"message":"Please wait and consider throttling your request speed"}]})"}},
         0,
         2,
         "Please wait and consider throttling your request speed"},
        {"zero total_pages", {{200, cfZonePage(1, 2, 0)}}, 2, 1, ""},
    };
    for (auto& c : cases) {
        FakeCloudflare fake;
        fake.zonePages = c.pages;
        auto zones = cfListZonesAt(client, "t", fake.api());
        // Checked before the outcome, so the failing cases also show that paging stops at the
        // failed page: two requests, not three.
        EXPECT_EQ(fake.paths().size(), c.requests) << c.name;
        if (c.err.empty()) {
            ASSERT_TRUE(zones.ok()) << c.name << ": " << zones.errorText();
            EXPECT_EQ(zones->size(), c.zones) << c.name;
        } else {
            // A failed page fails the whole listing; the 50 zones already read are not handed back
            // as if they were all.
            EXPECT_EQ(zones.errorText(), c.err) << c.name;
        }
    }
    FakeCloudflare fake;
    fake.zonePages = {{200, cfZonePage(1, 50, 2)}, {200, cfZonePage(2, 1, 2)}};
    ASSERT_TRUE(cfListZonesAt(client, "t", fake.api()).ok());
    // The exact strings fix the order of the query's parameters and the start at page 1.
    EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/client/v4/zones?per_page=50&page=1",
                                                      "/client/v4/zones?per_page=50&page=2"}));
}

// The platform status has no error result. Whatever goes wrong, the caller gets a value with both
// strings empty.
TEST(CloudflareClient, PlatformStatusNeverFails) {
    FakeCloudflare fake;
    fake.status.status = 503;  // still a well-formed document
    auto s = cfFetchPlatformStatus(client, fake.statusBase());
    EXPECT_EQ(s.Indicator, "minor");
    EXPECT_EQ(s.Description, "Minor Service Outage");
    // The status page needs no token, and none is sent: the function does not even take one.
    EXPECT_EQ(fake.seen.back().authorization, "");
    fake.status.body = "<html>maintenance</html>";
    s = cfFetchPlatformStatus(client, fake.statusBase());
    EXPECT_EQ(s.Indicator, "");
    EXPECT_EQ(s.Description, "");
    // None of the test's servers is at this address, which makes it the case without any answer.
    s = cfFetchPlatformStatus(client, "http://127.0.0.1:1");
    EXPECT_EQ(s.Indicator, "");
    // Well-formed but past the 1 MiB cap: the cut document does not decode.
    fake.status.body = R"({"status":{"indicator":"none","description":"All Systems Operational"},)"
                       R"("pad":")" +
                       std::string(1024 * 1024, 'x') + R"("})";
    // The padding alone is as long as the cap, so the cut falls inside it. The status object lies
    // complete before the cut and is still not used: a document counts whole or not at all.
    s = cfFetchPlatformStatus(client, fake.statusBase());
    EXPECT_EQ(s.Indicator, "");
    EXPECT_EQ(s.Description, "");
}

TEST(CloudflareClient, AccountsAndWorkersAreOneRequestWhateverTheirPaging) {
    FakeCloudflare fake;
    // Both answers claim three pages, yet the recorded paths must show one request for each list,
    // unlike the zones, which are paged to the end.
    fake.accounts.body = cfEnvelope(R"([{"id":"acc1","name":"A","type":"standard"}])", 3);
    fake.workers.body = cfEnvelope(R"([{"id":"w1"}])", 3);
    ASSERT_TRUE(cfListAccounts(client, "t", fake.api()).ok());
    ASSERT_TRUE(cfListWorkers(client, "t", "acc1", fake.api()).ok());
    EXPECT_EQ(fake.paths(),
              (std::vector<std::string>{"/client/v4/accounts?per_page=50",
                                        "/client/v4/accounts/acc1/workers/scripts?per_page=50"}));
}

}  // namespace
}  // namespace meshdeck
