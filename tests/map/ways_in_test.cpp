/*
 * Checks how the readings of the tailnet, Cloudflare and Umami are joined into rows, one per
 * hostname, and how each row's links, problems and tone come out. Most of it is a table: a case
 * changes a fresh estate, joins it, and names the row and the link to look at, and one
 * parameterized test runs them all. The separate tests after it cover what a single row can't
 * show: merged spellings, cleaned names, the order of rows, and services that were not read.
 */
#include "map/ways_in.h"

#include <gtest/gtest.h>

#include <functional>

#include "map/estate.h"
#include "map/names.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

using testing::estate;
using testing::kNow;

// Whole days from the fixed present; a negative count gives a time already past.
Time daysFromNow(int d) {
    return addDuration(kNow, std::chrono::hours(24 * d));
}

// Finds a row by its key, the lower-case ASCII form of the hostname, not by the form shown. The
// pointer leads into the map passed in, so that map must be kept in a variable for as long as the
// row is used. Null means the join made no such row.
const wayInRow* rowOf(const waysIn& m, std::string_view key) {
    for (const wayInRow& r : m.rows)
        if (r.key == key) return &r;
    return nullptr;
}

// One change to the estate and what the join must make of it. The tone and the problem belong to
// the whole row, while kind, state and text look at a single link in it, so a case can check that
// the fault lands on the right link.
struct joinCase {
    const char* name;
    std::function<void(estate&)> change;
    const char* host;
    healthTone tone;
    const char* problem;  // the row's first; "" for none
    wayLinkKind kind;     // a link to look at
    wayLinkState state;
    const char* text;  // its name, detail or sentence holds this
};

// Every case starts from a new healthy estate, so cases don't affect one another and their order
// is free. The names become test names, so they must stay distinct once punctuation is replaced.
const joinCase kCases[] = {
    {"healthy end to end", [](estate&) {}, "shop.example.org", toneOK, "", wayLinkKind::origin,
     wayLinkState::known, "build-box"},
    {"tunnel down", [](estate& e) { e.cf.Tunnels[0].Status = "down"; }, "shop.example.org", toneBad,
     "tunnel office is down", wayLinkKind::tunnel, wayLinkState::broken, "office"},
    {"tunnel degraded", [](estate& e) { e.cf.Tunnels[0].Status = "degraded"; }, "shop.example.org",
     toneWarn, "tunnel office is degraded", wayLinkKind::tunnel, wayLinkState::known, "fra08"},
    {"record to a deleted tunnel",
     [](estate& e) { e.cf.DnsRecords.push_back(estate::record("old.example.org", "gone")); },
     "old.example.org", toneBad, "points at a tunnel that no longer exists", wayLinkKind::record,
     wayLinkState::broken, "CNAME"},
    {"record to a tunnel the token may not read",
     [](estate& e) {
         // No tunnel has the id "gone", just as in the case before. The note is the only
         // difference: with the tunnels unread, a missing one proves nothing, so the link is
         // unknown and the row neutral instead of broken.
         e.cf.DnsRecords.push_back(estate::record("old.example.org", "gone"));
         e.cf.TunnelsNote = "the token may not read tunnels";
     },
     "old.example.org", toneNeutral, "", wayLinkKind::tunnel, wayLinkState::unknown, "not read"},
    {"ingress hostname without a record", [](estate& e) { e.cf.DnsRecords.clear(); },
     "shop.example.org", toneBad, "no DNS record: nobody can reach it", wayLinkKind::record,
     wayLinkState::broken, "no DNS record"},
    {"DNS the token may not read",
     [](estate& e) {
         // The records are as empty as in the case of the missing record, but the note says they
         // could not be read, so their absence is not reported as a problem.
         e.cf.DnsRecords.clear();
         e.cf.DnsNote = "the token may not read DNS records";
     },
     "shop.example.org", toneNeutral, "", wayLinkKind::record, wayLinkState::unknown, "not read"},
    {"record whose tunnel's rules do not take it",
     [](estate& e) { e.cf.DnsRecords.push_back(estate::record("blog.example.org", "t1")); },
     "blog.example.org", toneBad, "no ingress rule: the tunnel answers 404", wayLinkKind::rule,
     wayLinkState::broken, "404"},
    {"locally managed tunnel: its rules unknown",
     [](estate& e) {
         // With its rules unread, the tunnel can't be said to refuse blog.example.org. The same
         // record gives a broken rule in the case above, where the rules were read.
         e.cf.Tunnels[0].ConfigSrc = "local";
         e.cf.Tunnels[0].RulesRead = false;
         e.cf.Tunnels[0].Ingress.clear();
         e.cf.DnsRecords.push_back(estate::record("blog.example.org", "t1"));
     },
     "blog.example.org", toneNeutral, "", wayLinkKind::rule, wayLinkState::unknown,
     "locally managed"},
    {"origin offline",
     [](estate& e) { e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://100.64.0.3"); },
     "shop.example.org", toneBad, "origin Old-Laptop is offline", wayLinkKind::origin,
     wayLinkState::broken, "Old-Laptop"},
    {"zone paused", [](estate& e) { e.cf.Zones[0].Paused = true; }, "shop.example.org", toneBad,
     "zone example.org is paused", wayLinkKind::zone, wayLinkState::broken, "example.org"},
    {"certificate within 14 days",
     [](estate& e) {
         // The extra hour keeps the time left off the day boundary: 5 days and 1 hour reads as "5
         // d".
         e.cf.Certificates = {
             {.ZoneID = "z1", .Zone = "example.org", .ExpiresOn = addDuration(daysFromNow(5), 1h)}};
     },
     "shop.example.org", toneWarn, "certificate expires in 5 d", wayLinkKind::zone,
     wayLinkState::known, "example.org"},
    {"certificate expired",
     [](estate& e) {
         e.cf.Certificates = {
             {.ZoneID = "z1", .Zone = "example.org", .ExpiresOn = daysFromNow(-1)}};
     },
     "shop.example.org", toneBad, "certificate expired", wayLinkKind::zone, wayLinkState::broken,
     "certificate expired"},
    {"registration within 14 days",
     [](estate& e) {
         // The registration's name differs in case from the zone's, and still has to be matched to
         // it.
         e.cf.Registrations = {
             {.Name = "Example.org", .ExpiresAt = addDuration(daysFromNow(9), 1h)}};
     },
     "shop.example.org", toneWarn, "registration expires in 9 d", wayLinkKind::zone,
     wayLinkState::known, "example.org"},
    {"tunnel inactive",
     [](estate& e) {
         e.cf.Tunnels[0].Status = "inactive";
         e.cf.Tunnels[0].Connectors.clear();
     },
     "shop.example.org", toneBad, "tunnel office is inactive", wayLinkKind::tunnel,
     wayLinkState::broken, "0 connectors"},
    {"record not proxied", [](estate& e) { e.cf.DnsRecords[0].Proxied = false; },
     "shop.example.org", toneWarn, "DNS record not proxied", wayLinkKind::record,
     wayLinkState::known, "not proxied"},
    {"wildcard rule takes a name below it",
     [](estate& e) {
         e.cf.Tunnels[0].Ingress.insert(
             e.cf.Tunnels[0].Ingress.begin(),
             {.Hostname = "*.example.org", .Service = "http://100.64.0.4"});
         e.cf.DnsRecords.push_back(estate::record("api.example.org", "t1"));
     },
     "api.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "nas"},
    {"wildcard does not take the zone's own name",
     [](estate& e) {
         // The wildcard needs a label before ".example.org", so the bare zone name passes it,
         // passes the rule for shop.example.org, and ends at the 404 rule.
         e.cf.Tunnels[0].Ingress.insert(
             e.cf.Tunnels[0].Ingress.begin(),
             {.Hostname = "*.example.org", .Service = "http://100.64.0.4"});
         e.cf.DnsRecords.push_back(estate::record("example.org", "t1"));
     },
     "example.org", toneBad, "no ingress rule: the tunnel answers 404", wayLinkKind::rule,
     wayLinkState::broken, ""},
    {"first match in order: the earlier rule wins",
     [](estate& e) {
         // Both the wildcard and the exact rule take shop.example.org. The origin is nas and not
         // build-box because position decides, not how exact the match is.
         auto& in = e.cf.Tunnels[0].Ingress;
         in.insert(in.begin(), {.Hostname = "*.example.org", .Service = "http://100.64.0.4"});
     },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "nas"},
    {"a rule whose path does not take / is passed over",
     [](estate& e) {
         // The row stands for the path "/", which "^/api/" does not match, so the search goes on
         // to the estate's own rule and reaches build-box.
         auto& in = e.cf.Tunnels[0].Ingress;
         in.insert(
             in.begin(),
             {.Hostname = "shop.example.org", .Path = "^/api/", .Service = "http://100.64.0.4"});
     },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "build-box"},
    {"a rule whose path takes / wins",
     [](estate& e) {
         // The group is optional, so this pattern matches a bare "/" and the rule in front wins,
         // giving nas.
         auto& in = e.cf.Tunnels[0].Ingress;
         in.insert(in.begin(), {.Hostname = "shop.example.org",
                                .Path = "^/(index\\.html)?$",
                                .Service = "http://100.64.0.4"});
     },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "nas"},
    {"a path that is no regular expression takes nothing",
     [](estate& e) {
         // An unclosed group can't be compiled as a regular expression. The join must pass over
         // the rule and carry on to build-box, not fail.
         auto& in = e.cf.Tunnels[0].Ingress;
         in.insert(in.begin(),
                   {.Hostname = "shop.example.org", .Path = "(", .Service = "http://100.64.0.4"});
     },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "build-box"},
    {"IPv6 origin",
     [](estate& e) {
         // The brackets, the port, the trailing slash and the upper-case digits all have to be set
         // aside before this equals build-box's fd7a:115c:a1e0::2.
         e.cf.Tunnels[0] = estate::tunnel("t1", "office", "https://[FD7A:115C:A1E0::2]:8443/");
     },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "build-box"},
    {"MagicDNS origin",
     [](estate& e) {
         // The name matches the peer's DNSName although it differs in case and ends in a dot.
         e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://Old-Laptop.tail9c3e.ts.net.:80");
     },
     "shop.example.org", toneBad, "origin Old-Laptop is offline", wayLinkKind::origin,
     wayLinkState::broken, "offline"},
    {"this node as the origin",
     [](estate& e) { e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://100.64.0.1:3000"); },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known, "desk"},
    {"localhost: the one peer with the connector's address",
     [](estate& e) { e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://localhost:8080"); },
     "shop.example.org", toneOK, "", wayLinkKind::origin, wayLinkState::known,
     "probably build-box, by its public address"},
    {"localhost: two peers with the connector's address",
     [](estate& e) {
         // A loopback service runs wherever the connector runs, so the origin is sought by the
         // connector's public address, 203.0.113.7. Giving nas that address too leaves two
         // candidates; the port differs, 41642 against 41641, but only the address counts. The
         // join then names both and picks neither.
         e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://127.0.0.1:8080");
         e.ts.Peers[2].Addrs = {"203.0.113.7:41642"};
     },
     "shop.example.org", toneNeutral, "", wayLinkKind::origin, wayLinkState::unknown,
     "ambiguous: build-box, nas"},
    {"localhost: no peer with the connector's address",
     [](estate& e) {
         // The connector now comes from an address that no peer has, so there is nothing to guess
         // the origin from.
         e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://localhost:8080");
         e.cf.Tunnels[0].Connectors[0].Connections[0].OriginIP = "192.0.2.1";
     },
     "shop.example.org", toneNeutral, "", wayLinkKind::origin, wayLinkState::unknown,
     "not on the tailnet"},
    {"an origin outside the tailnet",
     [](estate& e) { e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://10.0.0.5:8080"); },
     "shop.example.org", toneNeutral, "", wayLinkKind::origin, wayLinkState::unknown,
     "not on the tailnet"},
    {"a service that does not parse: the rule shown, its origin unknown",
     [](estate& e) { e.cf.Tunnels[0] = estate::tunnel("t1", "office", "localhost:8080"); },
     "shop.example.org", toneNeutral, "", wayLinkKind::origin, wayLinkState::unknown,
     "does not parse"},
    {"Funnel: this node serves it publicly",
     [](estate& e) {
         // This row comes from the tailnet reading alone. The target is loopback, but it is this
         // node that serves it, so the origin is known to be desk without comparing addresses.
         e.ts.Serving = {{.Address = "https://desk.tail9c3e.ts.net",
                          .Host = "desk.tail9c3e.ts.net",
                          .Path = "/",
                          .Target = "http://127.0.0.1:3000",
                          .Funnel = true}};
     },
     "desk.tail9c3e.ts.net", toneWarn, "public through Funnel", wayLinkKind::origin,
     wayLinkState::known, "desk"},
    {"Umami website: its figures on the row",
     [](estate& e) {
         // The change is (116 - 100) / 100, so +16 %. The domain's mixed case must not keep the
         // figures from their row.
         e.um.FetchedAt = kNow;
         e.um.WebsiteID = "w1";
         e.um.WebsiteDomain = "Shop.Example.org";
         e.um.Today.Pageviews = 120;
         e.um.Last7d.Pageviews = 116;
         e.um.Prev7d = 100;
     },
     "shop.example.org", toneOK, "", wayLinkKind::traffic, wayLinkState::known,
     "120 views today · +16 % vs the week before"},
};

class joinTable : public ::testing::TestWithParam<joinCase> {};

// Runs one case: change, join, find the row, then check the row before the link.
TEST_P(joinTable, rowAndLink) {
    const joinCase& c = GetParam();
    estate e;
    c.change(e);
    const waysIn m = e.join();
    const wayInRow* row = rowOf(m, c.host);
    // Must stop the test here, since the row is dereferenced next.
    ASSERT_NE(row, nullptr) << c.host;
    EXPECT_EQ(row->tone, c.tone);
    // Only the first problem is compared, which is the worst one; a case without a problem
    // requires the list to be empty.
    if (*c.problem) {
        ASSERT_FALSE(row->problems.empty());
        EXPECT_EQ(row->problems.front().text, c.problem);
    } else {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(row->problems.empty()) << row->problems.front().text;
    }
    const wayLink& l = row->link(c.kind);
    EXPECT_EQ(l.state, c.state) << wayLinkName(c.kind);
    // The three texts are searched together, so a case needn't say which of them carries its
    // words.
    const std::string all = l.name + " | " + l.detail + " | " + l.sentence;
    EXPECT_NE(all.find(c.text), std::string::npos) << all;
}

// GoogleTest accepts only letters, digits and underscores in these names, so "tunnel down" becomes
// "tunnel_down".
INSTANTIATE_TEST_SUITE_P(waysIn, joinTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold.
    return n;
});

// The rule and the website use the Unicode spelling in mixed case, the record and the zone use
// punycode. If any of them were keyed differently, there would be more than two rows: this one and
// the estate's own shop.example.org.
TEST(waysIn, punycodeAndUnicodeFormsAreOneRow) {
    estate e;
    e.cf.Zones.push_back({.ID = "z2", .Name = "xn--bcher-kva.example", .Status = "active"});
    e.cf.Tunnels[0].Ingress.insert(
        e.cf.Tunnels[0].Ingress.begin(),
        {.Hostname = "Shop.Bücher.Example", .Service = "http://100.64.0.2"});
    e.cf.DnsRecords.push_back(estate::record("shop.xn--bcher-kva.example", "t1"));
    e.um.FetchedAt = kNow;
    e.um.WebsiteDomain = "SHOP.BÜCHER.EXAMPLE";
    const waysIn m = e.join();
    ASSERT_EQ(m.rows.size(), 2u);
    const wayInRow* row = rowOf(m, "shop.xn--bcher-kva.example");
    ASSERT_NE(row, nullptr);
    // The row is found by its punycode key but shown in lower-case Unicode, and so is its zone.
    EXPECT_EQ(row->hostname, "shop.bücher.example");
    EXPECT_EQ(row->tone, toneOK);
    EXPECT_EQ(row->link(wayLinkKind::zone).name, "bücher.example");
    EXPECT_EQ(row->link(wayLinkKind::traffic).state, wayLinkState::known);
    EXPECT_EQ(row->link(wayLinkKind::origin).name, "build-box");
}

TEST(waysIn, namesFromOutsideLoseBidiControlsAndLineBreaks) {
    estate e;
    // The direction override is dropped and the line break becomes a space, which gives "office
    // next" in the problem's text.
    e.cf.Tunnels[0].Name = "off\u202Eice\nnext";
    e.cf.Tunnels[0].Status = "down";
    const waysIn m = e.join();
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(m.rows[0].problems.front().text, "tunnel office next is down");
    // In a key the trailing line break goes altogether, so it can't split one hostname into two
    // rows.
    EXPECT_EQ(hostKey("A\u202E.Example.org\n"), "a.example.org");
}

// By name alone shop.example.org would come last of the three; its broken tunnel puts it first.
// The other two are equally healthy, so their names decide, whichever order they were added in.
TEST(waysIn, rowsWorstFirstThenByNameAndEveryProblemWorstFirst) {
    estate e;
    e.cf.DnsRecords[0].Proxied = false;  // attention on the record...
    e.cf.Tunnels[0].Status = "down";     // ...after the tunnel's break
    e.cf.Tunnels.push_back(estate::tunnel("t2", "home-lab", "http://100.64.0.4", "a.example.org"));
    e.cf.DnsRecords.push_back(estate::record("a.example.org", "t2"));
    e.cf.Tunnels.push_back(estate::tunnel("t3", "spare", "http://100.64.0.4", "b.example.org"));
    e.cf.DnsRecords.push_back(estate::record("b.example.org", "t3"));
    const waysIn m = e.join();
    ASSERT_EQ(m.rows.size(), 3u);
    EXPECT_EQ(m.rows[0].key, "shop.example.org");
    EXPECT_EQ(m.rows[1].key, "a.example.org");
    EXPECT_EQ(m.rows[2].key, "b.example.org");
    EXPECT_EQ(m.rows[0].problems, (std::vector<wayProblem>{{toneBad, "tunnel office is down"},
                                                           {toneWarn, "DNS record not proxied"}}));
    // One row is broken, however many problems it lists, and the map takes the tone of its worst
    // row.
    EXPECT_EQ(m.brokenCount(), 1u);
    EXPECT_EQ(m.tone(), toneBad);
}

// Old-Laptop is offline in the estate, so with the tailnet read this row would be broken. Emptying
// that snapshot must leave the origin unknown and the tone neutral.
TEST(waysIn, unreadServicesGiveUnknownLinksNotBrokenOnes) {
    estate e;
    e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://100.64.0.3");  // Old-Laptop
    e.ts = {};  // the tailnet not read: its peer's state is not known
    e.um.FetchedAt = kNow;
    e.um.WebsiteDomain = "blog.example.net";
    waysIn m = e.join();
    const wayInRow* shop = rowOf(m, "shop.example.org");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->link(wayLinkKind::origin).state, wayLinkState::unknown);
    EXPECT_EQ(shop->tone, toneNeutral);
    // Cloudflare not read: the website's zone is unknown, not missing.
    m = joinWaysIn(nullptr, nullptr, &e.um, kNow);
    // The single row comes from the Umami website alone; a null snapshot counts as not read.
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(m.rows[0].link(wayLinkKind::zone).state, wayLinkState::unknown);
    EXPECT_EQ(m.rows[0].tone, toneNeutral);
    // With nothing read at all, the join still returns a map, one without rows.
    EXPECT_TRUE(joinWaysIn(nullptr, nullptr, nullptr, kNow).rows.empty());
}

}  // namespace
}  // namespace meshdeck
