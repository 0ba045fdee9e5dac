#include "headless/map.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <atomic>

#include "headless/metrics.h"
#include "map/estate.h"
#include "platform/process.h"
#include "support/scratch.h"

namespace meshdeck::headless {
namespace {

using testing::estate;
using testing::kNow;

// The estate with a second tunnel's hostname, a Funnel address and a broken tunnel: one
// row of each tone.
estate threeWays() {
    estate e;
    e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://localhost:8080");
    e.cf.Tunnels[0].Status = "down";
    e.cf.DnsRecords[0].Proxied = false;
    e.cf.Tunnels.push_back(
        estate::tunnel("t2", "home-lab", "http://100.64.0.4:80", "blog.example.org"));
    e.cf.DnsRecords.push_back(estate::record("blog.example.org", "t2"));
    e.ts.Serving = {{.Address = "https://desk.tail9c3e.ts.net",
                     .Host = "desk.tail9c3e.ts.net",
                     .Path = "/",
                     .Target = "http://127.0.0.1:3000",
                     .Funnel = true}};
    e.um.FetchedAt = kNow;
    e.um.WebsiteDomain = "shop.example.org";
    e.um.Today.Pageviews = 120;
    return e;
}

TEST(mapText, aLinePerHostnameWorstFirstWithItsChainAndVerdict) {
    EXPECT_EQ(formatMapText(threeWays().join()),
              "× shop.example.org: 120 views today → example.org → CNAME not proxied → × office → "
              "http://localhost:8080 → probably build-box, by its public address — tunnel office "
              "is down; DNS record not proxied\n"
              "! desk.tail9c3e.ts.net: desk → http://127.0.0.1:3000 — public through Funnel\n"
              "✓ blog.example.org: example.org → CNAME proxied → home-lab → http://100.64.0.4:80 → "
              "nas — healthy\n");
    // A broken link with no name and an unknown one say so in the chain.
    estate e;
    e.cf.DnsRecords.clear();
    e.cf.Tunnels[0] = estate::tunnel("t1", "office", "http://10.0.0.5");
    EXPECT_EQ(formatMapText(e.join()),
              "× shop.example.org: example.org → × record → office → http://10.0.0.5 → 10.0.0.5 "
              "(not on the tailnet) — no DNS record: nobody can reach it\n");
}

TEST(mapJSON, theRowsAndLinksAsData) {
    const std::string out = formatMapJSON(threeWays().join());
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    ASSERT_EQ(parser.parse(out).get(doc), simdjson::SUCCESS) << out;
    EXPECT_EQ(int64_t(doc["hostnames"]), 3);
    EXPECT_EQ(int64_t(doc["broken"]), 1);
    EXPECT_EQ(std::string_view(doc["tone"]), "failed");
    auto shop = doc["rows"].at(0);
    EXPECT_EQ(std::string_view(shop["hostname"]), "shop.example.org");
    EXPECT_EQ(int64_t(shop["views_today"]), 120);
    EXPECT_EQ(std::string_view(shop["problems"].at(0)["text"]), "tunnel office is down");
    EXPECT_EQ(std::string_view(shop["problems"].at(0)["tone"]), "failed");
    simdjson::dom::array links = shop["links"];
    ASSERT_EQ(links.size(), 6u);
    EXPECT_EQ(std::string_view(links.at(3)["kind"]), "tunnel");
    EXPECT_EQ(std::string_view(links.at(3)["state"]), "broken");
    EXPECT_EQ(std::string_view(links.at(3)["id"]), "t1");
    EXPECT_TRUE(bool(doc["rows"].at(1)["funnel"]));
    EXPECT_TRUE(doc["rows"].at(2)["views_today"].is_null());
    EXPECT_EQ(formatMapJSON(waysIn{}),
              "{\"hostnames\":0,\"broken\":0,\"tone\":\"unknown\",\"rows\":[]}\n");
}

// `dot -Tsvg` over the output: Graphviz is installed by the set-up script for the tests.
std::string drawn(const std::string& dot, const ::meshdeck::testing::TempDir& dir) {
    const std::string path = dir.write("ways.dot", dot);
    auto exe = process::lookPath("dot");
    if (!exe) {
        ADD_FAILURE() << "Graphviz's dot is not installed (scripts/setup installs it)";
        return "";
    }
    const auto out = process::run(*exe, {"-Tsvg", path});
    EXPECT_TRUE(out.success()) << out.description << ": " << out.output << "\n" << dot;
    return std::string(out.standardOutput.view());
}

TEST(mapDot, drawnByGraphvizHostnamesToZonesToTunnelsToPeersBrokenEdgesRed) {
    const ::meshdeck::testing::TempDir dir;
    const std::string dot = formatMapDot(threeWays().join());
    EXPECT_NE(dot.find("\"host:shop.example.org\" -> \"zone:z1\";"), std::string::npos) << dot;
    EXPECT_NE(dot.find("\"zone:z1\" -> \"tunnel:t1\" [color=red"), std::string::npos) << dot;
    EXPECT_NE(dot.find("\"tunnel:t1\" -> \"peer:p2\";"), std::string::npos) << dot;
    EXPECT_NE(dot.find("\"tunnel:t2\" -> \"peer:p4\";"), std::string::npos) << dot;
    const std::string svg = drawn(dot, dir);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // (SVG writes "-" as "&#45;".)
    for (const char* text : {"shop.example.org", "desk.tail9c3e.ts.net", "office", "home&#45;lab",
                             "build&#45;box", "nas"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    EXPECT_NE(svg.find("stroke=\"red\""), std::string::npos);
}

TEST(mapDot, HostnamesSharingAZoneAndTunnelDrawTheirEdgeOnceRedWhenBrokenOnAnyWay) {
    estate e = threeWays();
    e.cf.Tunnels[1].Ingress.insert(e.cf.Tunnels[1].Ingress.begin(),
                                   {"wiki.example.org", "", "http://100.64.0.4:80"});
    e.cf.DnsRecords.push_back(estate::record("wiki.example.org", "t2"));
    e.cf.DnsRecords.push_back(estate::record("api.example.org", "t1"));
    const std::string dot = formatMapDot(e.join());
    auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (auto at = dot.find(line); at != std::string::npos; at = dot.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"zone:z1\" -> \"tunnel:t2\""), 1u) << dot;
    EXPECT_EQ(count("\"tunnel:t2\" -> \"peer:p4\""), 1u) << dot;
    EXPECT_EQ(count("\"zone:z1\" -> \"tunnel:t1\""), 1u) << dot;
    EXPECT_NE(dot.find("\"zone:z1\" -> \"tunnel:t1\" [color=red"), std::string::npos) << dot;
}

TEST(mapDot, namesWithQuotesAndBackslashesStayInTheirLabels) {
    const ::meshdeck::testing::TempDir dir;
    estate e;
    e.cf.Tunnels[0].Name = "off\"ice\\ -> \"x\" {";
    e.cf.DnsRecords.push_back(estate::record("gone.example.org", "t-deleted"));
    const std::string svg = drawn(formatMapDot(e.join()), dir);
    EXPECT_NE(svg.find("off&quot;ice\\ &#45;&gt; &quot;x&quot; {"), std::string::npos) << svg;
    // A break with no node after it ends at its words, red.
    EXPECT_NE(svg.find("points at a tunnel that no longer exists"), std::string::npos);
}

struct argsCase {
    std::vector<std::string> args;
    bool ok;
    mapFormat format;
    long timeout;
};

TEST(mapArgs, formatsAndTheCheckTimeout) {
    const argsCase cases[] = {
        {{}, true, mapFormat::text, 30},
        {{"--format", "json"}, true, mapFormat::json, 30},
        {{"--format=dot", "--timeout", "5"}, true, mapFormat::dot, 5},
        {{"--timeout=7", "--format", "text"}, true, mapFormat::text, 7},
        {{"--format", "svg"}, false, {}, 0},
        {{"--format"}, false, {}, 0},
        {{"--timeout", "0"}, false, {}, 0},
        {{"tailscale"}, false, {}, 0},
        {{"map"}, false, {}, 0},
    };
    for (const argsCase& c : cases) {
        auto o = parseMapArgs(c.args);
        ASSERT_EQ(bool(o), c.ok) << ::testing::PrintToString(c.args);
        if (!c.ok) continue;
        EXPECT_EQ(o->format, c.format);
        EXPECT_EQ(o->timeout.count(), c.timeout);
    }
}

TEST(mapCheck, aBrokenHostnameIsCriticalAndNamed) {
    auto o = parseCheckArgs({"map"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->map);
    EXPECT_TRUE(o->services.empty());  // the map alone
    o = parseCheckArgs({"tailscale", "map"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->services, std::vector<Service>{Service::tailscale});

    const checkReport report = formatCheck({}, kNow, {mapCheckPart(threeWays().join())});
    EXPECT_EQ(report.status, 2);
    EXPECT_EQ(report.text,
              "MESHDECK CRITICAL - Ways in 3 hostnames · 1 broken (shop.example.org: tunnel office "
              "is down)|ways_in=3;;;0 ways_in_broken=1;;;0\n"
              "Ways in: shop.example.org: tunnel office is down; DNS record not proxied\n"
              "Ways in: desk.tail9c3e.ts.net: public through Funnel\n");
    estate healthy;
    EXPECT_EQ(formatCheck({}, kNow, {mapCheckPart(healthy.join())}).status, 0);
    estate funnel = healthy;
    funnel.ts.Serving = threeWays().ts.Serving;
    EXPECT_EQ(formatCheck({}, kNow, {mapCheckPart(funnel.join())}).status, 1);
}

TEST(mapMetrics, wayInOkByHostnameFromTheMonitorsLatestReadings) {
    const auto none = std::make_shared<const credentialChain>();
    monitors m{none};
    const estate e = threeWays();
    m.tailscale.set(e.ts);
    m.cloudflare.set(e.cf);
    m.umami.set(e.um);
    exporterMetrics metrics(m, kNow);
    const std::string text = exposition(metrics, kNow);
    EXPECT_NE(text.find("# TYPE meshdeck_way_in_ok gauge"), std::string::npos) << text;
    EXPECT_NE(text.find("meshdeck_way_in_ok{hostname=\"shop.example.org\"} 0"), std::string::npos);
    EXPECT_NE(text.find("meshdeck_way_in_ok{hostname=\"desk.tail9c3e.ts.net\"} 1"),
              std::string::npos);
    EXPECT_NE(text.find("meshdeck_way_in_ok{hostname=\"blog.example.org\"} 1"), std::string::npos);
    // No hostname, no family.
    monitors empty{none};
    exporterMetrics nothing(empty, kNow);
    EXPECT_EQ(exposition(nothing, kNow).find("meshdeck_way_in_ok"), std::string::npos);
}

}  // namespace
}  // namespace meshdeck::headless

namespace meshdeck::headless {
namespace {

// `--check map`: one fetch of each service, whichever are named, the named ones reported
// and the map's part after them.
TEST(mapCheck, fetchesEachServiceOnceAndReportsTheNamedOnes) {
    const auto none = std::make_shared<const credentialChain>();
    monitors m{none};
    const estate e = threeWays();
    std::atomic<int> ts = 0, cf = 0, um = 0;
    m.tailscale.setFetch([&] { return ++ts, e.ts; });
    m.cloudflare.setFetch([&] { return ++cf, e.cf; });
    m.umami.setFetch([&] { return ++um, e.um; });
    auto o = parseCheckArgs({"umami", "map"});
    ASSERT_TRUE(o);
    const checkReport report = checkWithMap(*o, m);
    EXPECT_EQ(ts.load(), 1);
    EXPECT_EQ(cf.load(), 1);
    EXPECT_EQ(um.load(), 1);
    EXPECT_EQ(report.status, 2);
    EXPECT_EQ(report.text.find("Tailscale"), std::string::npos) << report.text;
    EXPECT_NE(
        report.text.find("; Ways in 3 hostnames · 1 broken (shop.example.org: tunnel office is "
                         "down)|"),
        std::string::npos)
        << report.text;
    EXPECT_NE(report.text.find("\nUmami: "), std::string::npos) << report.text;
}

}  // namespace
}  // namespace meshdeck::headless
