// The Cloudflare screen's Tunnels section and a tunnel's own screen, through the app: the
// rows' words and tones, the filter the zones' field sets, the empty state, and the tunnel's
// connectors, rules and records with the way back.
#include <gtest/gtest.h>

#include "cloudflare/card.h"
#include "cloudflare/module.h"
#include "cloudflare/screen.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"

namespace meshdeck {
namespace {

using testing::Tree;

const Time kAt = *parseRFC3339("2026-03-01T07:00:00Z");  // 15:00 in the display zone

cfTunnelConnection conn(std::string colo, bool pending = false) {
    return {std::move(colo), pending, *parseRFC3339("2026-03-01T04:30:00Z"), "203.0.113.5",
            "2025.10.1"};
}

cfConnector connector(std::string id, std::string version, std::vector<cfTunnelConnection> conns) {
    return {std::move(id), std::move(version), "linux_amd64", *parseRFC3339("2026-03-01T04:29:00Z"),
            std::move(conns)};
}

cfTunnel tunnel(std::string id, std::string name, std::string status) {
    cfTunnel t;
    t.ID = std::move(id);
    t.Name = std::move(name);
    t.Account = "a1";
    t.Status = std::move(status);
    t.ConfigSrc = "cloudflare";
    t.RulesRead = true;
    return t;
}

cfDnsRecord record(std::string name, std::string tunnelID) {
    return {"r-" + name, "z1", name, "CNAME", tunnelID + ".cfargotunnel.com", true, tunnelID};
}

// An account with a tunnel of each kind: healthy on two versions with five hostnames, one
// degraded, one down since 14:05, one inactive and locally managed.
cfSnapshot account() {
    cfSnapshot s;
    s.FetchedAt = kAt;
    s.Accounts = {{"a1", "Field Co", "standard"}};
    s.Zones = {{"z1", "example.org", "active", false, "full", "Free", "Field Co", {}}};
    cfTunnel shop = tunnel("11111111-aaaa", "shop", "healthy");
    shop.Connectors = {connector("c1aaaaaaaa", "2025.10.1", {conn("fra08"), conn("ams01")}),
                       connector("c2bbbbbbbb", "2025.8.0", {conn("fra08")})};
    shop.Ingress = {{"shop.example.org", "", "http://10.0.0.5:8080"},
                    {"wiki.example.org", "^/edit", "https://10.0.0.6"},
                    {"git.example.org", "", "tcp://10.0.0.7:22"},
                    {"", "", "http_status:404"}};
    cfTunnel edge = tunnel("22222222-bbbb", "edge", "degraded");
    edge.Connectors = {connector("c3cccccccc", "2025.10.1", {conn("lhr01", true)})};
    cfTunnel office = tunnel("33333333-cccc", "office", "down");
    office.ConnsInactiveAt = *parseRFC3339("2026-03-01T06:05:00Z");
    cfTunnel lab = tunnel("44444444-dddd", "lab", "inactive");
    lab.ConfigSrc = "local";
    lab.RulesRead = false;
    s.Tunnels = {shop, edge, office, lab};
    s.DnsRecords = {record("shop.example.org", shop.ID), record("mail.example.org", shop.ID),
                    record("docs.example.org", shop.ID), record("office.example.org", office.ID)};
    return s;
}

class TunnelScreen : public testing::ScreenTest {
  protected:
    void SetUp() override { a.services().cloudflare.set(account()); }
    cloudflareScreenState& state() { return a.shown().state<cloudflareScreenState>(); }
    ScopedNow clock{[] { return kAt; }};
};

TEST(TunnelRowText, ConnectionsHostnamesAndDownSince) {
    const cfSnapshot s = account();
    // Connector versions that differ are each said; colos once each.
    EXPECT_EQ(tunnelConnectionsLine(s.Tunnels[0]),
              "3 connections · fra08 ams01 · 2025.10.1, 2025.8.0");
    EXPECT_EQ(tunnelConnectionsLine(s.Tunnels[1]), "1 connection · lhr01 · 2025.10.1");
    EXPECT_EQ(tunnelConnectionsLine(s.Tunnels[2]), "0 connections");
    EXPECT_EQ(tunnelConnectionsLine(s.Tunnels[3]), "");  // inactive: its connectors not read
    // The rules' hostnames in order, then the records' not already named; the catch-all none.
    EXPECT_EQ(tunnelHostnames(s, s.Tunnels[0]),
              (std::vector<std::string>{"shop.example.org", "wiki.example.org", "git.example.org",
                                        "mail.example.org", "docs.example.org"}));
    EXPECT_EQ(tunnelHostsLine(tunnelHostnames(s, s.Tunnels[0])),
              "shop.example.org, wiki.example.org +3");
    EXPECT_EQ(tunnelHostsLine({"a.example.org"}), "a.example.org");
    EXPECT_EQ(tunnelHostsLine({}), "");
    EXPECT_EQ(tunnelDownSince(s.Tunnels[2], kAt), "down since 14:05");
    EXPECT_EQ(tunnelDownSince(s.Tunnels[2], addDuration(kAt, std::chrono::hours(30))),
              "down since 2026-03-01 14:05");
    EXPECT_EQ(tunnelDownSince(s.Tunnels[0], kAt), "");  // healthy: not down
}

TEST_F(TunnelScreen, RowsWithTheirBadgesInTheToneColours) {
    Tree t = show(Screen::cloudflare);
    ASSERT_TRUE(t.has("Tunnels · 4"));
    struct Case {
        std::string badge;
        healthTone tone;
    } cases[] = {{"✓ healthy", toneOK},
                 {"! degraded", toneWarn},
                 {"× down", toneBad},
                 {"· inactive", toneNeutral}};
    for (const Case& c : cases) {
        const int b = t.find(c.badge);
        ASSERT_GE(b, 0) << c.badge;
        EXPECT_EQ(t.at(b).style.background, healthColors(c.tone).badge) << c.badge;
    }
    for (const char* text : {"3 connections · fra08 ams01 · 2025.10.1, 2025.8.0",
                             "shop.example.org, wiki.example.org +3", "office.example.org"})
        EXPECT_TRUE(t.has(text)) << text;
    EXPECT_EQ(t.at(t.find("down since 14:05")).style.color, theme.danger);
    // After the zones.
    const auto texts = t.texts();
    EXPECT_GT(std::find(texts.begin(), texts.end(), "Tunnels · 4"),
              std::find(texts.begin(), texts.end(), "example.org"));
}

TEST_F(TunnelScreen, TheZonesFieldFiltersTheTunnelsToo) {
    show(Screen::cloudflare);
    a.command(ui::Command::Find);
    build();
    frame.typed("wiki.example");  // a hostname the shop tunnel serves
    Tree t = build();
    EXPECT_TRUE(t.has("1 of 4"));
    EXPECT_TRUE(t.has("shop"));
    EXPECT_FALSE(t.has("office"));
    frame.typed("zzz");
    t = build();
    EXPECT_TRUE(t.has("No tunnels match 'wiki.examplezzz'")) << ::testing::PrintToString(t.texts());
    a.command(ui::Command::Dismiss);  // Escape clears the field
    t = build();
    EXPECT_TRUE(t.has("Tunnels · 4"));
    EXPECT_TRUE(t.has("office"));
}

TEST_F(TunnelScreen, NoTunnels) {
    cfSnapshot s = account();
    s.Tunnels.clear();
    a.services().cloudflare.set(s);
    Tree t = show(Screen::cloudflare);
    EXPECT_TRUE(t.has("Tunnels · 0"));
    EXPECT_TRUE(t.has("No tunnels in this account"));
}

TEST_F(TunnelScreen, ATunnelsScreenAndBack) {
    Tree t = show(Screen::cloudflare);
    click(t.at(t.find("shop")));
    t = build();
    EXPECT_EQ(state().openTunnel(), "11111111-aaaa");
    const auto texts = t.texts();
    const std::vector<std::string> want{
        "‹ Cloudflare",
        "shop",
        "✓ healthy",
        "Refresh",
        "remotely managed",
        "3 connections · fra08 ams01 · 2025.10.1, 2025.8.0",
        "Connectors · 2",
        "connector c1aaaaaa · 2025.10.1 · linux_amd64 · running since 12:29",
        "fra08 · opened 12:30 · from 203.0.113.5",
        "ams01 · opened 12:30 · from 203.0.113.5",
        "connector c2bbbbbb · 2025.8.0 · linux_amd64 · running since 12:29",
        "fra08 · opened 12:30 · from 203.0.113.5",
        "Ingress rules",
        "shop.example.org → http://10.0.0.5:8080",
        "wiki.example.org ^/edit → https://10.0.0.6",
        "git.example.org → tcp://10.0.0.7:22",
        "everything else → http_status:404",
        "DNS records · 3",
        "shop.example.org · CNAME · 11111111-aaaa.cfargotunnel.com · proxied",
        "mail.example.org · CNAME · 11111111-aaaa.cfargotunnel.com · proxied",
        "docs.example.org · CNAME · 11111111-aaaa.cfargotunnel.com · proxied",
    };
    ASSERT_GE(texts.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + want.size()), want);
    a.command(ui::Command::Dismiss);  // Escape: back to the account's screen
    t = build();
    EXPECT_EQ(a.screen(), Screen::cloudflare);
    EXPECT_TRUE(t.has("Tunnels · 4"));

    // A pending reconnect in the warning colour; a locally managed tunnel's rules are on its
    // host; "‹ Cloudflare" returns too.
    click(t.at(t.find("edge")));
    t = build();
    EXPECT_EQ(
        t.at(t.find("lhr01 · opened 12:30 · from 203.0.113.5 · pending reconnect")).style.color,
        theme.warning);
    click(t.at(t.find("‹ Cloudflare")));
    t = build();
    click(t.at(t.find("lab")));
    t = build();
    EXPECT_TRUE(t.has("rules kept on the connector's host"));
    EXPECT_TRUE(t.has("No connectors"));
    EXPECT_TRUE(t.has("No DNS records point at it"));
    a.command(ui::Command::Dismiss);
    a.command(ui::Command::Dismiss);  // and the second Escape: the overview
    build();
    EXPECT_EQ(a.screen(), Screen::overview);
}

// Ctrl+, on a tunnel's screen: the set-up form, not the tunnel's screen over it.
TEST_F(TunnelScreen, TheSetUpFormOpensFromATunnelsScreen) {
    state().showTunnel("11111111-aaaa");
    ASSERT_TRUE(show(Screen::cloudflare).has("‹ Cloudflare"));
    a.command(ui::Command::Settings);
    Tree t = build();
    EXPECT_TRUE(state().cloudflareForm().open);
    EXPECT_FALSE(t.has("‹ Cloudflare"));
    EXPECT_TRUE(t.has("‹ Overview"));
}

// A tunnel gone from the reading: its screen gives way to the account's.
TEST_F(TunnelScreen, ATunnelGoneShowsTheAccount) {
    state().showTunnel("gone");
    Tree t = show(Screen::cloudflare);
    EXPECT_TRUE(t.has("Tunnels · 4"));
}

}  // namespace
}  // namespace meshdeck

namespace meshdeck {
namespace {

// The episodes a tunnel's notices tell, as the card watch reviews each reading.
class TunnelNotices : public testing::ScreenTest {
  protected:
    void SetUp() override {
        a.cards().tell({.notifyTunnel = [this](const tunnelEvent& e) {
            told.push_back(e.id + ": " + e.told.summary + (e.told.critical ? " (critical)" : ""));
        }});
    }
    void store(cfSnapshot s) {
        a.services().cloudflare.set(std::move(s));
        a.cards().review(nullptr);
    }
    static cfSnapshot with(std::string_view id, std::string status, int connectors) {
        cfSnapshot s = account();
        for (cfTunnel& t : s.Tunnels)
            if (t.ID == id) {
                t.Status = std::move(status);
                t.Connectors.clear();
                for (int i = 0; i < connectors; ++i)
                    t.Connectors.push_back(
                        connector("k" + std::to_string(i), "2025.10.1", {conn("fra08")}));
            }
        return s;
    }
    std::vector<std::string> told;
    ScopedNow clock{[] { return kAt; }};
};

TEST_F(TunnelNotices, DownThenBackOfATunnelWithARecord) {
    store(with("11111111-aaaa", "healthy", 2));  // the first reading: nothing to compare
    store(with("11111111-aaaa", "down", 0));
    store(with("11111111-aaaa", "down", 0));  // still down: nothing more
    store(with("11111111-aaaa", "degraded", 1));
    store(with("11111111-aaaa", "healthy", 2));  // degraded to healthy: not an episode
    EXPECT_EQ(told, (std::vector<std::string>{
                        "11111111-aaaa: Tunnel shop is down · 0 connectors (critical)",
                        "11111111-aaaa: Tunnel shop is back · 1 connector"}));
    // The office tunnel, down from the start, comes back; a failed reading tells nothing.
    told.clear();
    store(with("33333333-cccc", "healthy", 2));
    EXPECT_EQ(told,
              std::vector<std::string>{"33333333-cccc: Tunnel office is back · 2 connectors"});
    told.clear();
    cfSnapshot failed;
    failed.Err = "Cloudflare API: Invalid request headers";
    store(failed);
    store(with("33333333-cccc", "down", 0));
    EXPECT_EQ(told, std::vector<std::string>{
                        "33333333-cccc: Tunnel office is down · 0 connectors (critical)"});
}

TEST_F(TunnelNotices, AnUnwatchedTunnelWithoutARecordTellsNothingUntilWatched) {
    testing::TempDir dir;
    EXPECT_FALSE(a.cards().loadWatchedTunnels(dir.file("watched-tunnels.tsv")));
    store(with("22222222-bbbb", "healthy", 1));  // edge: no DNS record points at it
    store(with("22222222-bbbb", "down", 0));
    store(with("22222222-bbbb", "healthy", 1));
    EXPECT_TRUE(told.empty());

    // "Watch" from its row's menu, then its episodes tell.
    Tree t = show(Screen::cloudflare);
    const ui::Node& row = t.at(t.find("edge"));
    frame.pointerPress(row.rect.x + 2, row.rect.y + 2, ui::Button::Right);
    ASSERT_TRUE(frame.menu());
    EXPECT_EQ(frame.menu()->items.front().label, "Watch");
    frame.key(ui::Key::Enter);
    EXPECT_TRUE(a.cards().watchesTunnel("22222222-bbbb"));
    store(with("22222222-bbbb", "down", 0));
    EXPECT_EQ(told, std::vector<std::string>{
                        "22222222-bbbb: Tunnel edge is down · 0 connectors (critical)"});
    t = build();
    const ui::Node& again = t.at(t.find("edge"));
    frame.pointerPress(again.rect.x + 2, again.rect.y + 2, ui::Button::Right);
    EXPECT_EQ(frame.menu()->items.front().label, "Stop watching");
    frame.key(ui::Key::Escape);

    // Kept across a restart.
    a.cards().flushFiles();
    testing::testApp restarted;
    EXPECT_FALSE(restarted.cards().loadWatchedTunnels(dir.file("watched-tunnels.tsv")));
    EXPECT_TRUE(restarted.cards().watchesTunnel("22222222-bbbb"));
    EXPECT_FALSE(restarted.cards().watchesTunnel("11111111-aaaa"));
}

// A notice chosen: the tunnel's own screen.
TEST_F(TunnelNotices, ChosenItOpensTheTunnelsScreen) {
    store(account());
    a.showTunnel("33333333-cccc");
    Tree t = build();
    EXPECT_EQ(a.screen(), Screen::cloudflare);
    EXPECT_TRUE(t.has("‹ Cloudflare"));
    EXPECT_TRUE(t.has("office"));
}

}  // namespace
}  // namespace meshdeck
