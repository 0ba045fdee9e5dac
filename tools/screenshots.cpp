// Writes PNGs of every screen, light and dark, from fixture snapshots, for the README and
// for review: screenshots OUTPUT_DIR STATUS_JSON
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cloudflare/module.h"
#include "headless/map.h"
#include "history/store.h"
#include "monitor/registry.h"
#include "shell/app.h"
#include "tailscale/fetch.h"
#include "tailscale/screen.h"
#include "ui/qt/render.h"
#include "umami/module.h"

namespace {

using namespace meshdeck;

// Four zones that differ in shape, so the list shows its variants: a plain active one, a pending
// one, a partial one with no name servers, and a moved one with an empty plan and name servers
// that end in a dot.
cfSnapshot cloudflareFixture() {
    cfSnapshot s;
    // Taken when the fixture is built, so the reading counts as fresh when the screens are drawn.
    s.FetchedAt = now();
    s.TokenSource = "CLOUDFLARE_API_TOKEN";
    s.UserEmail = "ops@example.com";
    s.Accounts = {{"a1", "Ops Account", "standard"}};
    s.Zones = {
        {"z1",
         "example.com",
         "active",
         false,
         "full",
         "Free Website",
         "Ops Account",
         {"ada.ns.cloudflare.com", "bob.ns.cloudflare.com"}},
        {"z2",
         "example.org",
         "pending",
         false,
         "full",
         "Pro Website",
         "Ops Account",
         {"cruz.ns.cloudflare.com", "dina.ns.cloudflare.com"}},
        {"z3", "old-shop.net", "active", true, "partial", "Free Website", "Ops Account", {}},
        {"z4",
         "docs.example.dev",
         "moved",
         false,
         "full",
         "",
         "Ops Account",
         {"eve.ns.cloudflare.com.", "fay.ns.cloudflare.com.", "gus.ns.cloudflare.com."}},
    };
    s.WorkerCount = 3;
    s.Workers = {"edge-router", "img-resize", "cron-cleanup"};
    s.StatusInd = "none";
    s.StatusDesc = "All Systems Operational";
    return s;
}

umamiSnapshot umamiFixture() {
    umamiSnapshot s;
    s.FetchedAt = now();
    s.BaseURL = "https://analytics.example.com";
    s.WebsiteName = "Wayfarer Notes";
    s.WebsiteDomain = "notes.example.com";
    s.Active = 3;
    s.Today = {128, 57, 66};
    s.Last24h = {301, 140, 162};
    s.Last7d = {2087, 911, 1040};
    s.TopPages = {{"/", 612},
                  {"/posts/tailnet-notes", 240},
                  {"/posts/edge-workers-in-practice", 118},
                  {"/about", 64}};
    s.TopReferrers = {{"news.ycombinator.com", 88}, {"google.com", 51}};
    // These agree with the totals above: the seven days add up to the 2087 views and 911 visitors
    // of Last7d, and the last entries are today's 128 and 57. Change them together, or the screen
    // contradicts itself.
    const std::int64_t views[] = {311, 402, 256, 298, 512, 180, 128};
    const std::int64_t visitors[] = {140, 171, 118, 130, 205, 90, 57};
    // The calendar day in Shanghai, not in UTC: from 16:00 UTC on, this is already the next date.
    const date::sys_days today{calendarDate(inZone(s.FetchedAt, shanghai()))};
    for (int i = 0; i < 7; ++i) {
        // Oldest first: i = 0 gives the day six days ago, i = 6 today.
        s.Daily.Pageviews.push_back({today - date::days{6 - i}, views[i]});
        s.Daily.Sessions.push_back({today - date::days{6 - i}, visitors[i]});
    }
    return s;
}

// Three websites of one account, the second one's screen open: its referrers and countries.
umamiSnapshot sitesFixture() {
    // Starts from the single website's reading and replaces what differs; the daily series and the
    // top pages stay as they were there.
    umamiSnapshot s = umamiFixture();
    s.Several = true;
    auto site = [](const char* id, const char* name, const char* domain, std::int64_t today,
                   std::int64_t week, std::int64_t before, std::int64_t active) {
        umamiSiteReading r;
        r.ID = id;
        r.Name = name;
        r.Domain = domain;
        r.Today.Pageviews = today;
        r.Last7d.Pageviews = week;
        // Two visitors to every five views, in whole numbers: 2900 views give 1160.
        r.Last7d.Visitors = week * 2 / 5;
        r.Prev7d = before;
        r.Active = active;
        r.UpdatedAt = now();
        return r;
    };
    // Ordered by today's views, most first. The weeks cover both directions of change: 9100 after
    // 10000 is 9 % down, 2900 after 2500 is 16 % up, 700 after 1000 is 30 % down.
    s.Sites = {site("a", "Wayfarer Notes", "notes.example.com", 1310, 9100, 10000, 11),
               site("b", "Field Guide", "guide.example.com", 480, 2900, 2500, 3),
               site("c", "Old Shop", "shop.example.com", 17, 700, 1000, 0)};
    // This website keeps its figures beside the error, so its row has both to show.
    s.Sites[2].Err = "stats: Unauthorized";
    // The single website's sums have to go before the loop adds up the three: 1807 views today,
    // 12700 in the week and 14 active.
    s.Today = {};
    s.Last7d = {};
    s.Active = 0;
    for (const auto& r : s.Sites) {
        s.Today.Pageviews += r.Today.Pageviews;
        s.Last7d.Pageviews += r.Last7d.Pageviews;
        s.Active += r.Active;
    }
    // Must be the ID of one of the Sites above, and the same one that main opens for its
    // screenshot.
    s.OpenSite = "b";
    s.TopReferrers = {{"news.ycombinator.com", 88}, {"(direct)", 61}, {"google.com", 51}, {"github.com", 12}};
    s.TopCountries = {{"China", 812}, {"Germany", 301}, {"United States", 277}, {"Japan", 90}, {"Sweden", 41}};
    return s;
}

// A day of history in a scratch file: Tailscale connected but for a 2 min 15 s error three
// hours ago and three hours when the program was not running; Cloudflare and Umami fine.
std::shared_ptr<HistoryRecorder> historyFixture(const std::string& dir) {
    auto rec =
        std::make_shared<HistoryRecorder>(dir + "/history.db", serviceModules().size(), nullptr);
    constexpr Millis kMin = 60 * 1000;
    const Millis end = unixMillis(now()), start = end - kDayMs + kMin;
    for (Millis at = start; at <= end; at += 5 * kMin) {
        if (at > end - 14 * 60 * kMin && at < end - 11 * 60 * kMin) continue;  // not running
        const bool down = at >= end - 180 * kMin && at < end - 175 * kMin;
        rec->record({0, down ? toneBad : toneOK, down ? "× Error" : "✓ Connected",
                     down ? "failed to connect to local tailscaled; it doesn't appear to be running"
                          : "2 online · 4 peers",
                     down ? at + 2 * kMin : at, 40});
        if (down)
            rec->record(
                {0, toneOK, "✓ Connected", "2 online · 4 peers", at + 4 * kMin + 15000, 40});
        rec->record({1, toneOK, "✓ OK", "1 domains active", at, 300});
        rec->record({2, toneOK, "✓ OK", "Today 128 views", at, 250});
    }
    rec->flush();
    return rec;
}

// Exit nodes with a location (Mullvad's, say) beside the tailnet's own: the exit node menu
// as it opens, narrowed to Sweden, and a peer's ping on its row.
template <class Shoot>
bool shootActions(app& a, const statusSnapshot& status, Shoot& shoot) {
    // Works on a copy, so that the status passed in can be put back at the end.
    statusSnapshot s = status;
    const char* places[][3] = {{"Sweden", "Gothenburg", "se-got"}, {"Sweden", "Malmö", "se-mma"},
                               {"Germany", "Frankfurt", "de-fra"}, {"Japan", "Tokyo", "jp-tyo"}};
    // Sixteen peers go round the four places, four in each, so half of them are in Sweden and the
    // filter has something to leave out.
    for (int i = 0; i < 16; ++i) {
        peerInfo p;
        p.ID = "m" + std::to_string(i);
        // Pads the number to three digits: peer 0 is se-got-wg-000, peer 10 de-fra-wg-010.
        p.Hostname = std::string(places[i % 4][2]) + "-wg-" + (i < 10 ? "00" : "0") + std::to_string(i);
        p.DNSName = p.Hostname + ".mullvad.ts.net";
        p.IPv4 = "100.90.0." + std::to_string(i + 1);
        p.OS = "linux";
        // One peer, in Malmö, is offline.
        p.Online = i != 5;
        p.ExitNodeOpt = true;
        p.Country = places[i % 4][0];
        p.City = places[i % 4][1];
        s.Peers.push_back(p);
    }
    // Sorted before the status is stored and before front() is read below, so the ping belongs to
    // the first peer in the sorted order.
    sortPeers(s.Peers);
    a.services().tailscale.set(s);
    a.open(Screen::tailscale);
    // The lists as the tool would give them, and a ping answered.
    tailnetActions& tailnet = a.tailnet();
    // The host named here is peer 0 from the loop above, written with a closing dot. Rename the
    // peers and this name has to follow.
    tailnet.show({{{"a1b2", "example.org", "ops@example.com", true}}, "se-got-wg-000.mullvad.ts.net.", false},
                 peerKey(s.Peers.front()), {tsPing::Path::relay, "fra", 87});
    auto openExitMenu = [](const std::string& typed) {
        // The step keeps its own copy of the text, because it is run after openExitMenu has
        // returned.
        return [typed](ui::Frame& f) {
            for (const ui::Node& n : f.nodes())
                if (n.text.starts_with("Exit node:")) {
                    // Press and release at one point, four units inside the node's corner, make a
                    // click. The node is found by the start of its label, so a new wording there
                    // would leave the menu shut without an error.
                    f.pointerPress(n.rect.x + 4, n.rect.y + 4);
                    f.pointerRelease(n.rect.x + 4, n.rect.y + 4);
                    break;
                }
            // Typed after the click, so the menu is already open to take the text.
            if (!typed.empty()) f.typed(typed);
        };
    };
    // The first shot that fails skips the others, but the plain status is put back below in either
    // case.
    const bool shot = shoot("tailscale-actions") && shoot("tailscale-exit-menu", openExitMenu("")) &&
                      shoot("tailscale-exit-filter", openExitMenu("swe"));
    a.services().tailscale.set(status);
    return shot;
}

// A month of the Tailscale screen's history in a scratch file: connected, but for an hour
// stopped every few days, a 12-hour outage a fortnight ago and two days the laptop was off.
std::shared_ptr<HistoryRecorder> monthFixture(const std::string& dir) {
    const std::string path = dir + "/history.db";
    constexpr Millis kMin = 60 * 1000, kHour = 60 * kMin;
    const Millis end = unixMillis(now()), start = end - 30 * kDayMs;
    {
        auto opened = HistoryStore::open(path, end);
        if (!opened.store) return nullptr;
        sqliteError err;
        Millis at = start;
        auto run = [&](healthTone tone, const char* label, const char* reason, Millis length) {
            historyRun r{0, 0, tone, label, reason, at, at + length, std::max<Millis>(1, length / 5000)};
            opened.store->save(r, err);
            at += length + 5000;
        };
        for (int day = 0; day < 30; ++day) {
            const Millis dayEnd = start + (day + 1) * kDayMs;
            if (day == 9 || day == 10) {  // off
                at = dayEnd;
                continue;
            }
            if (day == 16) {
                run(toneOK, "✓ Connected", "3 online · 5 peers", 6 * kHour);
                run(toneBad, "× Error", "failed to connect to local tailscaled", 12 * kHour);
            } else if (day % 4 == 1) {
                run(toneOK, "✓ Connected", "3 online · 5 peers", 10 * kHour);
                run(toneBad, "× Stopped", "Tailscale is turned off", kHour);
            } else if (day % 7 == 3) {
                run(toneOK, "✓ Connected", "3 online · 5 peers", 15 * kHour);
                run(toneWarn, "! Needs login", "需要登录", 2 * kHour);
            }
            run(toneOK, "✓ Connected", "3 online · 5 peers", std::max<Millis>(0, dayEnd - at - 5000));
        }
    }
    return std::make_shared<HistoryRecorder>(path, serviceModules().size(), nullptr);
}

// The Cloudflare fixture with its tunnels: home-lab healthy, taking the websites' hostnames to
// build-box (by its tailnet address, and by the connector's public address for localhost)
// and to a peer with no name; office down, taking shop.example.com to nas; a record to
// home-lab that no rule takes.
cfSnapshot tunnelsFixture() {
    cfSnapshot s = cloudflareFixture();
    auto tunnel = [](const char* id, const char* name, const char* status) {
        cfTunnel t{.ID = id, .Name = name, .Status = status, .ConfigSrc = "cloudflare",
                   .RulesRead = true};
        t.Connectors = {{.ID = std::string(id) + "-c",
                         .Version = "2024.6.1",
                         .Connections = {{.ColoName = "fra08", .OriginIP = "198.51.100.7"}}}};
        return t;
    };
    cfTunnel home = tunnel("t1", "home-lab", "healthy");
    home.Ingress = {{.Hostname = "notes.example.com", .Service = "http://100.88.14.2:8080"},
                    {.Hostname = "guide.example.com", .Service = "http://localhost:3000"},
                    {.Hostname = "status.example.org", .Service = "http://100.64.9.9:9000"},
                    {.Service = "http_status:404"}};
    cfTunnel office = tunnel("t2", "office", "down");
    office.Connectors.clear();
    office.Ingress = {{.Hostname = "shop.example.com", .Service = "http://100.90.1.12:80"},
                      {.Service = "http_status:404"}};
    s.Tunnels = {home, office};
    auto record = [](const char* zone, const char* name, const char* tunnel, bool proxied) {
        return cfDnsRecord{.ID = std::string("r-") + name,
                           .ZoneID = zone,
                           .Name = name,
                           .Type = "CNAME",
                           .Content = std::string(tunnel) + ".cfargotunnel.com",
                           .Proxied = proxied,
                           .TunnelID = tunnel};
    };
    s.DnsRecords = {record("z1", "notes.example.com", "t1", true),
                    record("z1", "guide.example.com", "t1", true),
                    record("z1", "shop.example.com", "t2", true),
                    record("z1", "api.example.com", "t1", true),
                    record("z2", "status.example.org", "t1", false)};
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR STATUS_JSON\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream doc;
    doc << in.rdbuf();
    auto status = parseStatusJSON(doc.str());
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", argv[2], status.errorText().c_str());
        return 1;
    }

    // Nothing is fetched: the screens show the fixtures stored in the monitors.
    auto none = std::make_shared<const credentialChain>();
    monitors services(none);
    app a(services, none);
    a.services().tailscale.set(*status);
    a.services().cloudflare.set(cloudflareFixture());
    a.services().umami.set(umamiFixture());
    // At the window's first size, or (small) at the smallest it can be made.
    auto shootAt = [&](const char* name, bool small,
                       const std::function<void(ui::Frame&)>& interact) {
        for (bool dark : {false, true}) {
            QImage img = ui::qt::renderToImage([&](ui::Ctx& c) { a.view(c); },
                                               ui::Theme::forScheme(dark), small ? 360 : 440,
                                               small ? 400 : 560, 2.0, interact);
            QString path = QString("%1/%2-%3.png").arg(argv[1], name, dark ? "dark" : "light");
            if (!img.save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return false;
            }
        }
        return true;
    };
    auto shoot = [&](const char* name, const std::function<void(ui::Frame&)>& interact = {}) {
        return shootAt(name, false, interact);
    };
    const char* names[] = {"overview", "tailscale", "cloudflare", "umami"};
    for (int screen = 0; screen < 4; ++screen) {
        a.open(static_cast<Screen>(screen));
        if (!shoot(names[screen])) return 1;
    }
    // The smallest window: the screen scrolls as a whole, nothing is cut.
    a.open(Screen::tailscale);
    if (!shootAt("tailscale-small", true, {})) return 1;
    // The same with a day of history behind them.
    char scratch[] = "/tmp/meshdeck-shots-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    a.startHistory(historyFixture(scratch));
    const char* withHistory[] = {"overview-history", "tailscale-history"};
    for (int screen = 0; screen < 2; ++screen) {
        a.open(static_cast<Screen>(screen));
        if (!shoot(withHistory[screen])) return 1;
    }
    a.startHistory(nullptr);
    std::filesystem::remove_all(scratch);
    // A month behind the Tailscale screen, shown as 30 days.
    char monthScratch[] = "/tmp/meshdeck-shots-XXXXXX";
    if (!mkdtemp(monthScratch)) return 1;
    auto month = monthFixture(monthScratch);
    if (!month) return 1;
    a.startHistory(month);
    a.open(Screen::tailscale);
    a.shown().stateOf(Service::tailscale).chooseRange(historyRange::month);
    ui::qt::renderToImage([&](ui::Ctx& c) { a.view(c); }, ui::Theme::light(), 440, 560);
    month->flush();  // the range asked for, summarised
    if (!shoot("tailscale-history-30d")) return 1;
    a.shown().stateOf(Service::tailscale).chooseRange(historyRange::day);
    a.startHistory(nullptr);
    std::filesystem::remove_all(monthScratch);
    // This node's key due in 5 days, one peer's in 6, another's expired.
    statusSnapshot expiring = *status;
    expiring.KeyExpiry = addDuration(now(), std::chrono::hours(5 * 24 + 3));
    if (expiring.Peers.size() > 1) {
        expiring.Peers[0].KeyExpiry = addDuration(now(), std::chrono::hours(6 * 24));
        expiring.Peers[1].KeyExpired = true;
    }
    a.services().tailscale.set(expiring);
    // The API token due in 10 days, a domain's registration in 20.
    cfSnapshot account = cloudflareFixture();
    account.TokenExpiresOn = addDuration(now(), std::chrono::hours(10 * 24 + 5));
    account.Registrations = {{"example.com", addDuration(now(), std::chrono::hours(20 * 24 + 3)), true}};
    a.services().cloudflare.set(account);
    const char* withExpiry[] = {"overview-expiry", "tailscale-expiry", "cloudflare-expiry"};
    for (int screen = 0; screen < 3; ++screen) {
        a.open(static_cast<Screen>(screen));
        if (!shoot(withExpiry[screen])) return 1;
    }
    a.services().tailscale.set(*status);
    a.services().cloudflare.set(cloudflareFixture());
    if (!shootActions(a, *status, shoot)) return 1;
    // Several websites: their list, and one website's own screen.
    a.services().umami.set(sitesFixture());
    // Opening a website reads again at once: here, the same reading.
    a.services().umami.setFetch([] { return sitesFixture(); });
    a.open(Screen::umami);
    if (!shoot("umami-sites")) return 1;
    a.shown().state<umamiScreenState>().openUmamiSite("b");
    if (!shoot("umami-site")) return 1;
    a.shown().state<umamiScreenState>().openUmamiSite("");
    a.services().umami.set(umamiFixture());
    // The ways in: the overview's line, and the map at the window's first size and at the
    // smallest, where the chains wrap.
    // The map trusts a tailnet reading only once it is dated.
    statusSnapshot dated = *status;
    dated.FetchedAt = now();
    a.services().tailscale.set(dated);
    a.services().umami.set(sitesFixture());
    a.services().cloudflare.set(tunnelsFixture());
    a.open(Screen::overview);
    if (!shoot("overview-ways-in")) return 1;
    a.open(Screen::map);
    if (!shoot("ways-in")) return 1;
    // The same map as `--map --format dot` writes it, for Graphviz to draw beside them.
    if (const auto map = a.services().ways.latest()) {
        std::ofstream(std::filesystem::path(argv[1]) / "ways-in.dot") << headless::formatMapDot(*map);
    }
    if (!shootAt("ways-in-small", true, {})) return 1;
    a.services().tailscale.set(*status);
    a.services().umami.set(umamiFixture());
    a.services().cloudflare.set(cloudflareFixture());
    // The set-up form as a new user meets it: a token typed, masked, and checked.
    cfSnapshot missing;
    missing.MissingToken = true;
    a.services().cloudflare.set(missing);
    a.open(Screen::cloudflare);
    a.shown().state<cloudflareScreenState>().cloudflareForm().show();
    a.shown().state<cloudflareScreenState>().cloudflareForm().token = "3k9WQZtq7LxY2mVb8RcN4dHs";
    a.shown().state<cloudflareScreenState>().cloudflareForm().message =
        "token active · zones can be listed";
    if (!shoot("cloudflare-setup")) return 1;
    // Umami's form after a check listed the websites, one of them chosen.
    umamiSnapshot noAccount;
    noAccount.MissingAuth = true;
    a.services().umami.set(noAccount);
    a.open(Screen::umami);
    a.shown().state<umamiScreenState>().umamiForm().show();
    a.shown().state<umamiScreenState>().umamiForm().baseURL = "https://analytics.example.com";
    a.shown().state<umamiScreenState>().umamiForm().username = "admin";
    a.shown().state<umamiScreenState>().umamiForm().password = "correct horse battery";
    a.shown().state<umamiScreenState>().umamiForm().websites = {
        {"02d89813-7a72-41e1-87f0-8d668f85008b", "Wayfarer Notes", "notes.example.com"},
        {"7c1e5a40-1f0b-4c55-9a43-2b7d0e6c9f21", "Field Guide", "guide.example.com"}};
    a.shown().state<umamiScreenState>().umamiForm().websiteID =
        a.shown().state<umamiScreenState>().umamiForm().websites.front().ID;
    a.shown().state<umamiScreenState>().umamiForm().message =
        "signed in · 2 websites · Wayfarer Notes";
    if (!shoot("umami-setup")) return 1;
    return 0;
}
