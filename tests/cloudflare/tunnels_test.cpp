// Reading an account's tunnels, their connectors and the routes to them, against the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "cloudflare/card.h"
#include "cloudflare/client.h"
#include "cloudflare/fake_api.h"
#include "cloudflare/fetch.h"
#include "cloudflare/record.h"
#include "cloudflare/screen.h"
#include "support/fakes.h"
#include "support/scratch.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::cfEnvelope;
using testing::CFTunnelEstate;
using testing::FakeCloudflare;
using testing::ScopedEnv;
using testing::TempDir;

class CloudflareTunnels : public ::testing::Test {
  protected:
    CloudflareTunnels() { CFTunnelEstate::install(fake); }
    cfSnapshot poll(cfPacing* pacing) {
        cfSnapshot s = fetchCloudflareAt(none, fake.api(), fake.statusBase(), 5s, pacing);
        clock = addDuration(clock, 45s);
        return s;
    }
    std::size_t asked(std::string_view part) {
        auto paths = fake.paths();
        return std::count_if(paths.begin(), paths.end(), [&](const std::string& p) {
            return p.find(part) != std::string::npos;
        });
    }
    const cfTunnel* named(const cfSnapshot& s, std::string_view name) {
        for (const cfTunnel& t : s.Tunnels)
            if (t.Name == name) return &t;
        return nullptr;
    }

    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv cfToken{"CLOUDFLARE_API_TOKEN", "t"};
    ScopedEnv cfShort{"CF_API_TOKEN", std::nullopt};
    FakeCloudflare fake;
    credentialChain none;
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed{[this] { return clock; }};
};

TEST_F(CloudflareTunnels, EveryAccountsTunnelsTheirConnectorsAndRoutes) {
    cfPacing pacing;
    pacing.certificateGap = 0ms;
    const cfSnapshot first = poll(&pacing);
    EXPECT_EQ(first.Err, "");
    EXPECT_EQ(first.Zones.size(), 2u);  // the tunnels' reading leaves the zones alone
    std::vector<std::string> names;
    for (const cfTunnel& t : first.Tunnels) names.push_back(t.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"office", "nas", "backup", "old"}));  // not "gone"
    // The account that refuses the token is said once, and not asked again for 12 hours.
    EXPECT_EQ(first.TunnelsNote, "tunnels: the token may not read Cloudflare Tunnel (Lab)");
    EXPECT_EQ(first.DnsNote, "");

    const cfTunnel& office = *named(first, "office");
    EXPECT_EQ(office.Account, CFTunnelEstate::kFieldCo);
    EXPECT_EQ(office.ConfigSrc, "cloudflare");
    EXPECT_EQ(office.TunType, "cfd_tunnel");
    EXPECT_TRUE(office.ConnsInactiveAt.isZero());
    ASSERT_EQ(office.Connectors.size(), 1u);
    EXPECT_EQ(office.Connectors[0].Version, "2025.10.1");
    EXPECT_EQ(office.Connectors[0].Arch, "linux_amd64");
    EXPECT_EQ(office.Connectors[0].RunAt, *parseRFC3339("2025-10-02T08:13:58Z"));
    ASSERT_EQ(office.Connectors[0].Connections.size(), 2u);
    const cfTunnelConnection& ams = office.Connectors[0].Connections[1];
    EXPECT_EQ(ams.ColoName, "ams01");
    EXPECT_TRUE(ams.IsPendingReconnect);
    EXPECT_EQ(ams.OriginIP, "198.51.100.7");
    EXPECT_EQ(ams.ClientVersion, "2025.10.1");
    EXPECT_EQ(named(first, "backup")->ConnsInactiveAt, *parseRFC3339("2025-10-03T12:05:00Z"));
    EXPECT_TRUE(named(first, "backup")->Connectors.empty());
    EXPECT_TRUE(named(first, "old")->Connectors.empty());
    // Connectors of every tunnel but the inactive one; rules only of remotely managed ones.
    EXPECT_EQ(asked("/connections"), 3u);
    EXPECT_EQ(asked(std::string(CFTunnelEstate::kOld) + "/connections"), 0u);
    EXPECT_EQ(asked(std::string(CFTunnelEstate::kNas) + "/configurations"), 0u);
    EXPECT_EQ(asked("/cfd_tunnel?is_deleted=false&per_page=50&page=1"), 2u);  // both accounts

    // The first poll's four routes: the three configurations and the first zone's records.
    EXPECT_TRUE(office.RulesRead);
    EXPECT_EQ(office.Ingress,
              (std::vector<cfIngressRule>{{"shop.example.org", "", "http://localhost:8001"},
                                          {"wiki.example.org", "^/docs", "https://10.0.0.5:8443"},
                                          {"ssh.example.org", "", "ssh://localhost:22"},
                                          {"*.example.net", "", "unix:/run/app.sock"},
                                          {"", "", "http_status:404"}}));
    EXPECT_TRUE(named(first, "backup")->RulesRead);  // not configured from the dashboard yet
    EXPECT_TRUE(named(first, "backup")->Ingress.empty());
    EXPECT_FALSE(named(first, "nas")->RulesRead);  // its rules live on its host
    ASSERT_EQ(first.DnsRecords.size(), 2u);
    EXPECT_EQ(first.DnsRecords[0].TunnelID, CFTunnelEstate::kOffice);
    EXPECT_TRUE(first.DnsRecords[0].Proxied);
    EXPECT_EQ(first.DnsRecords[1].Name, "odd.example.org");
    EXPECT_EQ(first.DnsRecords[1].TunnelID, "");  // its content only looks like a tunnel's
    EXPECT_EQ(
        asked("/dns_records?type=CNAME&content.endswith=.cfargotunnel.com&per_page=100&page=1"),
        1u);

    // The next poll: the other zone and the hostnames' own records (not the wildcard's).
    const cfSnapshot second = poll(&pacing);
    EXPECT_EQ(asked("/dns_records?name="), 3u);
    EXPECT_EQ(asked("/dns_records?name=wiki.example.org&"), 1u);
    EXPECT_EQ(asked("example.net&"), 0u);
    std::vector<std::string> records;
    for (const cfDnsRecord& r : second.DnsRecords) records.push_back(r.Name + " " + r.Type);
    std::sort(records.begin(), records.end());
    // shop's record, found both ways, is kept once.
    EXPECT_EQ(records, (std::vector<std::string>{"odd.example.org CNAME", "shop.example.org CNAME",
                                                 "wiki.example.org A"}));
    EXPECT_EQ(second.TunnelsNote, first.TunnelsNote);
    EXPECT_EQ(asked(std::string(CFTunnelEstate::kLab) + "/cfd_tunnel"), 1u);
    EXPECT_EQ(second.TunnelEvery, 0s);  // four tunnels: at every poll

    // Judged: the tunnel down fails the card, which counts three.
    const verdict v = judgeCloudflare(second);
    EXPECT_EQ(v.tone, toneBad);
    EXPECT_EQ(v.summary, "2 domains active · 3 tunnels");
    EXPECT_EQ(v.sub, "tunnel backup down");

    // Routes are read again only after 10 minutes.
    const std::size_t configs = asked("/configurations");
    poll(&pacing);
    EXPECT_EQ(asked("/configurations"), configs);
    clock = addDuration(clock, 10min);
    poll(&pacing);
    EXPECT_GT(asked("/configurations"), configs);

    // A "Refresh" press reads them again at once, within the few a poll; a poll after it,
    // not again.
    auto routesAsked = [&] { return asked("/configurations") + asked("/dns_records"); };
    std::size_t routes = routesAsked();
    for (int i = 0; i < 5; ++i) {  // until every route due has been read again
        poll(&pacing);
        if (std::exchange(routes, routesAsked()) == routes) break;
    }
    poll(&pacing);
    ASSERT_EQ(routesAsked(), routes);
    pacing.pressed();
    poll(&pacing);
    const std::size_t pressed = routesAsked();
    EXPECT_GT(pressed, routes);
    EXPECT_LE(pressed - routes, static_cast<std::size_t>(cfPacing::kRoutesEachPoll));
}

TEST_F(CloudflareTunnels, AOneOffCheckReadsTheTunnelsAndTheirConnectorsOnly) {
    const cfSnapshot s = poll(nullptr);
    EXPECT_EQ(s.Tunnels.size(), 4u);
    EXPECT_EQ(asked("/connections"), 3u);
    EXPECT_EQ(asked("/configurations") + asked("/dns_records"), 0u);
    EXPECT_EQ(judgeCloudflare(s).sub, "tunnel backup down");
}

TEST_F(CloudflareTunnels, WhatDoesNotDecodeIsSaidAndTheZonesStay) {
    cfPacing pacing;
    const cfSnapshot good = poll(&pacing);
    ASSERT_EQ(good.Tunnels.size(), 4u);
    fake.tunnels[CFTunnelEstate::kFieldCo] = {{200, cfEnvelope(R"({"id":"not a list"})")}};
    fake.connectors[CFTunnelEstate::kOffice] = {200, cfEnvelope(R"([{"conns":"nope"}])")};
    fake.tunnelRecords["023e105f4ecef8ad9ca31a8372d0c353"] = testing::kCFForbidden;
    const cfSnapshot bad = poll(&pacing);
    EXPECT_EQ(bad.Err, "");
    EXPECT_EQ(bad.Zones.size(), 2u);
    EXPECT_TRUE(bad.TunnelsNote.starts_with(
        "tunnels: the token may not read Cloudflare Tunnel (Lab) · tunnels: "))
        << bad.TunnelsNote;
    EXPECT_NE(bad.TunnelsNote.find("(Field Co)"), std::string::npos) << bad.TunnelsNote;
    EXPECT_EQ(bad.Tunnels, good.Tunnels);           // that account's tunnels as last listed
    EXPECT_EQ(judgeCloudflare(bad).tone, toneBad);  // and still judged: backup is down

    // A connector list that does not decode names its tunnel; its last reading stays.
    fake.tunnels[CFTunnelEstate::kFieldCo] = {
        {200, cfEnvelope("[" +
                         CFTunnelEstate::tunnel(CFTunnelEstate::kOffice, "office", "degraded",
                                                "cloudflare") +
                         "]")}};
    const cfSnapshot connectors = poll(&pacing);
    EXPECT_NE(connectors.TunnelsNote.find("(office)"), std::string::npos) << connectors.TunnelsNote;
    EXPECT_EQ(connectors.Tunnels.at(0).Connectors, good.Tunnels.at(0).Connectors);

    // A zone whose DNS the token may not read: said once, no DNS asked for 12 hours.
    clock = addDuration(clock, 11min);
    const std::size_t before = asked("/dns_records");
    const cfSnapshot dns = poll(&pacing);
    EXPECT_EQ(dns.DnsNote, "DNS: the token may not read DNS (example.org)");
    const std::size_t after = asked("/dns_records");
    EXPECT_EQ(after, before + 1);
    clock = addDuration(clock, 11min);
    EXPECT_EQ(poll(&pacing).DnsNote, dns.DnsNote);
    EXPECT_EQ(asked("/dns_records"), after);
}

// The zones' tunnel records kept in memory, as the window's history file keeps them.
struct RecordKeeper : expiryKeeper {
    std::map<std::string, keptZoneRecords> zones;
    std::optional<std::vector<keptExpiry>> kept(expiryKind) override {
        return std::vector<keptExpiry>{};
    }
    void keep(expiryKind, keptExpiry) override {}
    void forget(expiryKind, std::vector<std::string>) override {}
    std::optional<std::vector<keptZoneRecords>> keptRecords() override {
        std::vector<keptZoneRecords> out;
        for (const auto& [zone, read] : zones) out.push_back(read);
        return out;
    }
    void keepRecords(keptZoneRecords read) override { zones[read.zone] = read; }
    void forgetRecords(std::vector<std::string> gone) override {
        for (const std::string& zone : gone) zones.erase(zone);
    }
};

// A restart resumes the zones' record reads: its first reading shows what the last run
// found, reads the zone never read first and none of the others before its 10 minutes are
// up; a zone no longer listed is not shown, and forgotten.
TEST_F(CloudflareTunnels, ARestartHasTheZonesRecordsAndReadsOnlyTheZonesDue) {
    constexpr const char* kOrg = "023e105f4ecef8ad9ca31a8372d0c353";
    constexpr const char* kNet = "353c0d2738a13ac9da8fece4f501e320";
    constexpr const char* kCom = "7c1d9e2f3a4b5c6d7e8f9a0b1c2d3e4f";
    auto keeper = std::make_shared<RecordKeeper>();
    const Time start = clock;
    {
        cfPacing before{{keeper}};
        before.certificateGap = 0ms;
        poll(&before);  // example.org's records
        poll(&before);  // example.net's (none)
    }
    ASSERT_EQ(keeper->zones.size(), 2u);
    EXPECT_EQ(keeper->zones[kOrg].records.size(), 2u);
    EXPECT_EQ(keeper->zones[kOrg].readAt, start);
    EXPECT_TRUE(keeper->zones[kNet].records.empty());
    keeper->zones["gone"] = {"gone",
                             "gone.example",
                             start,
                             addDuration(start, 10min),
                             {{"r1", "gone.example", "CNAME",
                               std::string(CFTunnelEstate::kOffice) + ".cfargotunnel.com", true}}};
    fake.zonePages = {{200, cfEnvelope("[" + testing::cfZoneJSON(kOrg, "example.org") + "," +
                                       testing::cfZoneJSON(kNet, "example.net") + "," +
                                       testing::cfZoneJSON(kCom, "example.com") + "]")}};
    auto zoneReads = [&](const char* zone) {
        return asked(std::string(zone) + "/dns_records?type=CNAME");
    };

    cfPacing after{{keeper}};
    after.certificateGap = 0ms;
    const cfSnapshot first = poll(&after);
    std::vector<std::string> records;
    for (const cfDnsRecord& r : first.DnsRecords)
        records.push_back(r.Name + " " + r.TunnelID + " " + (r.Proxied ? "proxied" : "direct"));
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records,
              (std::vector<std::string>{
                  "odd.example.org  direct",
                  "shop.example.org " + std::string(CFTunnelEstate::kOffice) + " proxied"}));
    EXPECT_EQ(zoneReads(kCom), 1u);  // never read
    EXPECT_EQ(zoneReads(kOrg), 1u);  // the last run's read only
    EXPECT_EQ(zoneReads(kNet), 1u);
    EXPECT_FALSE(keeper->zones.contains("gone"));
    EXPECT_TRUE(keeper->zones.contains(kCom));

    // Ten minutes after the last run read it, example.org is due; example.net, read a poll
    // later, not yet.
    clock = addDuration(start, 10min + 5s);
    poll(&after);
    EXPECT_EQ(zoneReads(kOrg), 2u);
    EXPECT_EQ(zoneReads(kNet), 1u);
    EXPECT_EQ(keeper->zones[kOrg].readAt, addDuration(start, 10min + 5s));
}

TEST_F(CloudflareTunnels, ManyTunnelsAreRead20APollTheLongestUnreadFirst) {
    std::string list = "[";
    for (int i = 0; i < 45; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        list += (i ? "," : "") +
                CFTunnelEstate::tunnel(id, "t" + std::to_string(i), "healthy", "local");
    }
    fake.tunnels[CFTunnelEstate::kFieldCo] = {{200, cfEnvelope(list + "]")}};
    cfPacing pacing;
    pacing.certificateGap = 0ms;
    std::set<std::string> read;
    auto connectorsAsked = [&] {
        std::vector<std::string> out;
        for (const std::string& p : fake.paths())
            if (p.ends_with("/connections") && read.insert(p).second) out.push_back(p);
        return out.size();
    };
    const cfSnapshot first = poll(&pacing);
    EXPECT_EQ(connectorsAsked(), 20u);
    EXPECT_EQ(first.TunnelEvery, 135s);
    EXPECT_EQ(zonePacingLine(first), "tunnels every 135 s for 45 tunnels");
    EXPECT_EQ(first.Tunnels.size(), 45u);  // listed whole: one page
    poll(&pacing);
    EXPECT_EQ(connectorsAsked(), 20u);  // 20 others
    poll(&pacing);
    EXPECT_EQ(connectorsAsked(), 5u);  // the last five, then the oldest read again
    EXPECT_EQ(asked("/connections"), 60u);
}

TEST_F(CloudflareTunnels, ARateLimitStopsTheTunnelsReadsAndKeepsTheLastListing) {
    cfPacing pacing;
    const cfSnapshot good = poll(&pacing);
    fake.tunnels[CFTunnelEstate::kFieldCo] = {
        {429,
         R"({"success":false,"errors":[{"code":971,"message":"Please wait and consider throttling your request speed"}]})",
         "30"}};
    const std::size_t lab = asked(std::string(CFTunnelEstate::kLab) + "/cfd_tunnel");
    clock = addDuration(clock, 12h);  // Lab is due again, but is not asked while asked to wait
    const cfSnapshot limited = poll(&pacing);
    EXPECT_EQ(asked(std::string(CFTunnelEstate::kLab) + "/cfd_tunnel"), lab);
    EXPECT_EQ(limited.Tunnels, good.Tunnels);
    EXPECT_NE(limited.TunnelsNote.find("Please wait"), std::string::npos) << limited.TunnelsNote;
}

TEST_F(CloudflareTunnels, ThousandTunnelsAndTenThousandZonesStayWithinTheBudget) {
    fake.server.keepAlive();
    fake.zonePages = {{200, testing::cfZonePage(1, 50, 200)}};  // 10,000 zones in 200 pages
    std::vector<FakeCloudflare::Answer> pages;  // 1,000 tunnels in 20 pages
    for (int page = 1; page <= 20; ++page) pages.push_back({200, testing::cfTunnelPage(page, 50, 20)});
    fake.tunnels[CFTunnelEstate::kFieldCo] = pages;
    cfPacing pacing;
    pacing.certificateGap = 0ms;
    const cfSnapshot first = poll(&pacing);
    EXPECT_EQ(first.Tunnels.size(), 1000u);
    EXPECT_EQ(first.TunnelEvery, 50 * 45s);  // each tunnel's connectors every 50 polls
    EXPECT_EQ(judgeCloudflare(first).sub, "250 tunnels down");
    // Five minutes of polls: within half of the API's 1,200 requests a window.
    for (int i = 1; i < 7; ++i) EXPECT_EQ(poll(&pacing).Tunnels.size(), 1000u) << i;
    const auto api = [&] {
        std::size_t n = 0;
        for (const auto& p : fake.paths()) n += p.rfind("/client/v4/", 0) == 0;
        return n;
    }();
    EXPECT_LE(api, 600u);
    EXPECT_EQ(asked("/cfd_tunnel?"), 20u + 1u);  // listed once (and Lab asked once)
}

TEST(CloudflareTunnelClient, APagingLoopStopsAtTheFirstRepeatedPage) {
    FakeCloudflare fake;
    const std::string page = cfEnvelope(
        "[" + CFTunnelEstate::tunnel(CFTunnelEstate::kOffice, "office", "healthy", "cloudflare") +
            "]",
        50);
    fake.tunnels["a1"] = {{200, page}};  // every page answers as the first
    http::Client client(5s);
    int pages = 0;
    auto tunnels = cfListTunnels(client, "t", "a1", fake.api(), &pages);
    ASSERT_TRUE(tunnels.ok()) << tunnels.errorText();
    EXPECT_EQ(tunnels->size(), 1u);
    EXPECT_EQ(pages, 2);
    // Path segments are escaped: an id with "?" or a blank stays one segment.
    (void)cfTunnelConnectors(client, "t", "a?1", "x y", fake.api());
    EXPECT_EQ(fake.paths().back(), "/client/v4/accounts/a%3F1/cfd_tunnel/x%20y/connections");
}

TEST(CloudflareTunnelClient, OnlyAUuidAtCfargotunnelIsATunnelRecord) {
    struct Case {
        std::string content, tunnel;
    } cases[] = {
        {"f70ff985-a4ef-4643-bbbc-4a0ed4fc8415.cfargotunnel.com",
         "f70ff985-a4ef-4643-bbbc-4a0ed4fc8415"},
        {"F70FF985-A4EF-4643-BBBC-4A0ED4FC8415.CFArgoTunnel.com",
         "f70ff985-a4ef-4643-bbbc-4a0ed4fc8415"},
        {"f70ff985-a4ef-4643-bbbc-4a0ed4fc8415.cfargotunnel.com.evil.example", ""},
        {"x.f70ff985-a4ef-4643-bbbc-4a0ed4fc8415.cfargotunnel.com", ""},
        {"f70ff985a4ef-4643-bbbc-4a0ed4fc84155.cfargotunnel.com", ""},
        {"g70ff985-a4ef-4643-bbbc-4a0ed4fc8415.cfargotunnel.com", ""},
        {"shop.cfargotunnel.com", ""},
        {".cfargotunnel.com", ""},
        {"192.0.2.10", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cfTunnelOfContent(c.content), c.tunnel) << c.content;
}

TEST(CloudflareTunnelClient, NamesAreCutAndServicesKeptAsGiven) {
    const std::string longName(100 * 1024, 'n');
    auto tunnels =
        parseCFTunnels(R"([{"id":"t1","name":")" + longName +
                       R"(","status":"healthy","deleted_at":null},)"
                       R"({"id":"t2","name":"gone","deleted_at":"2025-09-10T23:00:00Z"}])");
    ASSERT_TRUE(tunnels.ok());
    ASSERT_EQ(tunnels->size(), 1u);
    EXPECT_LE(tunnels->at(0).Name.size(), kCFNameLimit);
    auto rules = parseCFTunnelConfiguration(
        R"({"config":{"ingress":[{"hostname":"a.example.org","service":"tcp://10.0.0.9:5432"},)"
        R"({"hostname":"b.example.org","service":"hello_world"},{"service":"http_status:404"}]}})");
    ASSERT_TRUE(rules.ok());
    EXPECT_EQ(rules->at(0).Service, "tcp://10.0.0.9:5432");
    EXPECT_EQ(rules->at(1).Service, "hello_world");
    EXPECT_EQ(rules->at(2).Hostname, "");  // the catch-all, kept as the fallback
    EXPECT_FALSE(parseCFConnectors(R"({"id":"x"})").ok());
    EXPECT_FALSE(parseCFTunnels(R"([{"name":3}])").ok());
}

}  // namespace
}  // namespace meshdeck
