/*
 * Feeds hand-made snapshots to the Cloudflare screen and compares the texts and colours it renders
 * with exact expectations. The text helpers are called directly; the fixture tests store a
 * cfSnapshot in the app's cloudflare service, show the screen and read the resulting Tree. The app
 * belongs to the fixture, so within one test a later build sees the form state an earlier one
 * left. The card and the overview screen are checked against the same stored snapshot, so their
 * words have to agree with the screen's.
 */
#include "cloudflare/screen.h"
#include "cloudflare/module.h"
#include "shell/screens.h"

#include <gtest/gtest.h>

#include "cloudflare/card.h"
#include "support/screen_fixture.h"

namespace meshdeck {
namespace {

using testing::Tree;

// The parameters are not in the order of cfZone's fields: here plan and account come before type,
// while the struct takes type, plan, account. The reordering below has to follow the struct, since
// all three are strings and a swap would still compile.
cfZone zone(std::string id, std::string name, std::string status, bool paused = false,
            std::string plan = "", std::string account = "", std::string type = "full",
            std::vector<std::string> ns = {}) {
    return cfZone{std::move(id),   std::move(name), std::move(status),  paused,
                  std::move(type), std::move(plan), std::move(account), std::move(ns)};
}

TEST(CloudflareScreenText, PlatformMetaAndAccounts) {
    // A description wins over the indicator; the words for the indicator are used only when the
    // description is empty.
    EXPECT_EQ(formatCFPlatform("major", "Partial outage in FRA"), "Partial outage in FRA");
    EXPECT_EQ(formatCFPlatform("none", ""), "All systems operational");
    EXPECT_EQ(formatCFPlatform("minor", ""), "Minor service issues");
    EXPECT_EQ(formatCFPlatform("major", ""), "Major service issues");
    EXPECT_EQ(formatCFPlatform("critical", ""), "Critical service issues");
    // An indicator outside the known words comes back unchanged, and an empty one stays empty.
    EXPECT_EQ(formatCFPlatform("maintenance", ""), "maintenance");
    EXPECT_EQ(formatCFPlatform("", ""), "");

    // The first argument says whether to name the account. With false, "Ops" is left out, and the
    // type "full" is left out in either case, so nothing remains here. Other types, such as
    // "partial", are shown.
    EXPECT_EQ(zoneMetaLine(false, zone("", "", "", false, "", "Ops", "full")), "");
    EXPECT_EQ(zoneMetaLine(false, zone("", "", "", false, "Pro", "Ops", "partial")),
              "Pro · partial");
    EXPECT_EQ(zoneMetaLine(true, zone("", "", "", false, "Pro", "Ops", "full")), "Pro · Ops");
    EXPECT_EQ(zoneMetaLine(true, zone("", "", "", false, "", "", "secondary")), "secondary");

    // What counts is distinct account names that are not empty: A and A make one, A and an empty
    // name still make one, and only A with B makes two.
    EXPECT_FALSE(
        cfMultiAccount({zone("", "", "", false, "", "A"), zone("", "", "", false, "", "A")}));
    EXPECT_FALSE(
        cfMultiAccount({zone("", "", "", false, "", "A"), zone("", "", "", false, "", "")}));
    EXPECT_TRUE(cfMultiAccount({zone("", "", "", false, "", ""), zone("", "", "", false, "", "A"),
                                zone("", "", "", false, "", "B")}));
}

class CloudflareScreen : public testing::ScreenTest {
  protected:
    // Hides the fixture's own build() without arguments, so a test that wants to redraw without
    // storing a snapshot has to call ScreenTest::build() by its full name.
    Tree build(const cfSnapshot& s) {
        a.services().cloudflare.set(s);
        return show(Screen::cloudflare);
    }
};

TEST_F(CloudflareScreen, ThreeBodies) {
    cfSnapshot missing;
    missing.MissingToken = true;
    missing.Err = "未配置 API Token / API token not configured";
    EXPECT_EQ(build(missing).texts(),
              (std::vector<std::string>{
                  "‹ Overview", "Cloudflare", "! 未配置", "Refresh", "未配置 API Token",
                  "写到 ~/.config/meshdeck/cloudflare.env", "Set up", "auto 45s"}));

    // An Err without MissingToken gives the error body, with the message in full and no "Set up".
    cfSnapshot failed;
    failed.Err = "Cloudflare API: Invalid request headers";
    Tree t = build(failed);
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{"‹ Overview", "Cloudflare", "× Error", "Refresh",
                                        "Cloudflare API: Invalid request headers", "auto 45s"}));
    EXPECT_EQ(t.at(t.find(failed.Err)).style.color, theme.danger);
    EXPECT_EQ(t.at(t.find("× Error")).style.background->rgb(), 0x1E293Bu);
    // The token refused: what it needs, and "Set up", which opens the form.
    failed.TokenRefused = true;
    // The same Err as before: the flag alone adds the permission list and the button, not the
    // wording of the message.
    t = build(failed);
    EXPECT_EQ(
        t.texts(),
        (std::vector<std::string>{
            "‹ Overview", "Cloudflare", "× Error", "Refresh",
            "Cloudflare API: Invalid request headers", "The token needs these permissions:",
            "Account → Account Settings → Read (the account, and anything at all)",
            "Zone → Zone → Read (the zone list)", "User → User Details → Read (the e-mail address)",
            "Account → Workers Scripts → Read (Workers · N)",
            "Account → Cloudflare Tunnel → Read (the tunnels)",
            "Zone → DNS → Read (the records that route to the tunnels)", "Set up", "auto 45s"}));
    click(t.at(t.find("Set up")));
    build(failed);
    EXPECT_TRUE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    // The form's state outlives a build, so it is put back to its default before the next bodies
    // are compared.
    a.shown().state<cloudflareScreenState>().cloudflareForm() = {};

    // Before the first fetch: the loaded body of an empty snapshot.
    EXPECT_EQ(build(cfSnapshot{}).texts(),
              (std::vector<std::string>{"‹ Overview", "Cloudflare", "· OK", "Refresh", "—",
                                        "Domains · 0", "暂无 domains", "Tunnels · 0",
                                        "No tunnels in this account", "auto 45s"}));

    cfSnapshot loaded;
    loaded.Err = "workers: Authentication error (need Workers Scripts Read)";  // not shown
    loaded.Accounts = {{"a1", "Ops Account", "standard"}, {"a2", "Side", "standard"}};
    // The three rows cover the variations. The first has three name servers: two are shown, the
    // trailing dot dropped, and the third becomes "+1". The second is active but paused, and the
    // pause decides its badge. The third has no id, status, plan or account, so it reads "unknown"
    // and has no meta line. With two account names among the zones, each named account appears in
    // its row's meta line.
    loaded.Zones = {
        zone("z1", "example.com", "active", false, "Free Website", "Ops Account", "full",
             {"ada.ns.cloudflare.com.", "bob.ns.cloudflare.com", "cruz.ns.cloudflare.com"}),
        zone("z2", "old.net", "active", true, "", "Side", "partial"),
        zone("", "noid.org", "", false, "", "", "full")};
    // StatusDesc is still empty here, so the line shown is the indicator's "Minor service issues".
    loaded.StatusInd = "minor";
    loaded.WorkerCount = 4;
    EXPECT_EQ(build(loaded).texts(),
              (std::vector<std::string>{
                  "‹ Overview", "Cloudflare", "✓ OK", "Refresh", "Ops Account", "Domains · 3",
                  "Minor service issues", "example.com", "✓ active", "Free Website · Ops Account",
                  "ada.ns.cloudflare.com · bob.ns.cloudflare.com +1", "old.net", "× paused",
                  "Side · partial", "noid.org", "· unknown", "Tunnels · 0",
                  "No tunnels in this account", "Workers · 4", "auto 45s"}));
    // A row's key is the zone's id, or its name when the id is empty. An index past the last zone,
    // 3 of 3 here, gives the index itself as the key.
    EXPECT_EQ(a.shown().state<cloudflareScreenState>().zoneList().rowKey(0),
              ui::RowKey{std::string("z1")});
    EXPECT_EQ(a.shown().state<cloudflareScreenState>().zoneList().rowKey(2),
              ui::RowKey{std::string("noid.org")});
    EXPECT_EQ(a.shown().state<cloudflareScreenState>().zoneList().rowKey(3),
              ui::RowKey{std::int64_t{3}});

    loaded.UserEmail = "ops@example.com";
    loaded.StatusDesc = "Scheduled maintenance";
    Tree withUser = build(loaded);
    EXPECT_TRUE(withUser.has("ops@example.com"));
    EXPECT_TRUE(withUser.has("Scheduled maintenance"));
}

TEST_F(CloudflareScreen, AReadableCredentialFileIsNamedInTheWarningColour) {
    cfSnapshot s;
    s.FileWarning =
        "/home/ops/.config/meshdeck/cloudflare.env can be read by other users: "
        "chmod 600 /home/ops/.config/meshdeck/cloudflare.env";
    // Both the loaded body and the error body have to carry the warning, so the same snapshot is
    // built with and without Err.
    for (bool failed : {false, true}) {
        s.Err = failed ? "Cloudflare API: Invalid request headers" : "";
        Tree t = build(s);
        ASSERT_TRUE(t.has(s.FileWarning)) << failed;
        EXPECT_EQ(t.at(t.find(s.FileWarning)).style.color, theme.warning);
        EXPECT_EQ(t.texts().end()[-2], s.FileWarning);  // just above "auto 45s"
    }
}

TEST_F(CloudflareScreen, ZoneBadgesFollowTheirWords) {
    struct Case {
        cfZone z;
        std::string badge;
        std::uint32_t color;
    } cases[] = {
        {zone("a", "a", "active"), "✓ active", 0x1D4ED8},
        {zone("b", "b", "pending"), "! pending", 0xB45309},
        {zone("c", "c", "initializing"), "! initializing", 0xB45309},
        {zone("d", "d", ""), "· unknown", 0xF1F5F9},
        {zone("e", "e", "moved"), "× moved", 0x1E293B},
        {zone("f", "f", "active", true), "× paused", 0x1E293B},
        {zone("g", "g", "Active"), "× Active", 0x1E293B},
    };
    // The status is matched with its case: "active" gets the tick, "Active" falls in with the
    // unrecognised words and gets the cross. Paused overrides an active status, and an empty
    // status becomes "unknown".
    for (const auto& c : cases) {
        cfSnapshot s;
        s.Zones = {c.z};
        Tree t = build(s);
        int b = t.find(c.badge);
        // find gives a negative index when the text is absent, so the test stops here before at()
        // is called with it.
        ASSERT_GE(b, 0) << c.badge;
        EXPECT_EQ(t.at(b).style.background->rgb(), c.color) << c.badge;
    }
}

TEST_F(CloudflareScreen, CardAndBadgeAgree) {
    cfSnapshot missing, failed, failedWithZones, zonesOnly, accountsOnly, none;
    missing.MissingToken = true;
    failed.Err = failedWithZones.Err = "x";
    failedWithZones.Zones = zonesOnly.Zones = {zone("z", "z", "active")};
    accountsOnly.Accounts = {{"a", "A", "standard"}};
    // Covers error, missing token and data alone, an error together with zones, and a snapshot
    // with nothing set. The card's face and the header's have to be equal in each.
    for (const cfSnapshot& s : {missing, failed, failedWithZones, zonesOnly, accountsOnly, none}) {
        a.services().cloudflare.set(s);
        const auto [card, header] = facesOf(Service::cloudflare);
        EXPECT_FALSE(card.text.empty());
        EXPECT_EQ(card, header);
    }
}

// The token and the registered domains as they near their expiry: the card names the
// nearest within 14 days, "Coming up" lists them, the screen says them in place.
TEST_F(CloudflareScreen, TheTokenAndRegistrationsNearTheirExpiry) {
    using namespace std::chrono_literals;
    const Time at = *parseRFC3339("2026-03-01T00:00:00Z");
    // The clock is held at the moment the dates are counted from, so the day counts below are
    // exact.
    ScopedNow clock([at] { return at; });
    cfSnapshot s;
    s.FetchedAt = at;
    s.Accounts = {{"a1", "Ops Account", "standard"}};
    s.Zones = {zone("z1", "example.org", "active"), zone("z2", "example.net", "active"),
               zone("z3", "later.example", "active")};
    // The five hours over ten days are dropped: the text says 10 d.
    s.TokenExpiresOn = addDuration(at, 10 * 24h + 5h);
    // The last value is auto-renew, which adds its words to the line. At 20 days with it the line
    // is muted; at 5 days without it the line has the warning colour.
    s.Registrations = {{"example.org", addDuration(at, 20 * 24h), true},
                       {"example.net", addDuration(at, 5 * 24h), false},
                       {"later.example", addDuration(at, 200 * 24h), true}};
    s.RegistrarNote = "registrations: the token may not read Registrar";
    s.DatesNote = "dates outside 1970–9999 not read: 2 certificates";
    // At 3 days the first certificate is nearer than the registration at 5 and the token at 10, so
    // it is the one the card names.
    s.Certificates = {{"z2", "example.net", addDuration(at, 3 * 24h)},
                      {"z3", "later.example", addDuration(at, 60 * 24h)}};
    Tree t = build(s);
    EXPECT_EQ(t.at(t.find("certificate expires in 3 d")).style.color, theme.warning);
    EXPECT_FALSE(t.has("certificate expires in 60 d"));  // a certificate shows within 14 days
    EXPECT_EQ(t.at(t.find("token expires in 10 d")).style.color, theme.warning);
    EXPECT_EQ(t.at(t.find("registration expires in 20 d · auto-renew")).style.color, theme.muted);
    EXPECT_EQ(t.at(t.find("registration expires in 5 d")).style.color, theme.warning);
    EXPECT_FALSE(t.has("registration expires in 200 d · auto-renew"));  // beyond 30 days
    EXPECT_EQ(t.at(t.find(s.RegistrarNote)).style.color, theme.muted);
    EXPECT_EQ(t.at(t.find(s.DatesNote)).style.color, theme.muted);

    Tree overview = show(Screen::overview);
    EXPECT_TRUE(overview.has("! Expiring"));                      // what made it amber, not "OK"
    EXPECT_TRUE(overview.has("example.net certificate in 3 d"));  // the nearest is named
    EXPECT_TRUE(overview.has("certificate · example.net · in 3 d"));
    EXPECT_TRUE(overview.has("domain · example.net · in 5 d"));
    EXPECT_TRUE(overview.has("API token · in 10 d"));
    EXPECT_TRUE(overview.has("domain · example.org · in 20 d"));
    click(overview.at(overview.find("API token · in 10 d")));
    // Redraws after the click without storing a snapshot; the class's own build would need one.
    ScreenTest::build();
    EXPECT_EQ(a.screen(), Screen::cloudflare);

    // One hour past is already expired, and it takes the card over from the certificate that still
    // has 3 days.
    s.TokenExpiresOn = addDuration(at, -1h);
    a.services().cloudflare.set(s);
    overview = show(Screen::overview);
    EXPECT_TRUE(overview.has("× Expired"));
    EXPECT_TRUE(overview.has("API token expired"));
    Tree screen = show(Screen::cloudflare);
    // The header's badge is the card's, word and colour.
    const int badge = screen.find("× Expired");
    ASSERT_GE(badge, 0);
    EXPECT_EQ(screen.at(badge).style.background, healthColors(toneBad).badge);
    EXPECT_EQ(screen.at(screen.find("token expired")).style.color, theme.danger);
}

}  // namespace
}  // namespace meshdeck
