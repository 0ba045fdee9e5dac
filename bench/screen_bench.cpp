// Build + layout + paint of the detail screens: the virtual lists and the shared
// snapshots keep the cost of a frame flat whatever the number of rows; the Umami screen's
// chart should cost less than a Tailscale screen of 20 peers.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "cloudflare/module.h"
#include "map/screen.h"
#include "tailscale/module.h"
#include "monitor/registry.h"
#include "resources.h"
#include "shell/app.h"
#include "tailscale/watch.h"
#include "ui/frame.h"
#include "ui/qt/painter.h"
#include "ui/qt/text.h"

namespace {

meshdeck::statusSnapshot peers(int n) {
    meshdeck::statusSnapshot s;
    s.BackendState = "Running";
    s.Hostname = "ops-laptop";
    s.IPv4 = "100.101.22.7";
    for (int i = 0; i < n; ++i) {
        meshdeck::peerInfo p;
        p.ID = "n" + std::to_string(i);
        p.PublicKey = "nodekey:" + std::to_string(i);
        p.Hostname = "host-" + std::to_string(i);
        p.Online = i % 3 != 0;
        p.IPv4 = "100.64.0." + std::to_string(i % 250);
        p.OS = "linux";
        p.Relay = "fra";
        s.Peers.push_back(p);
    }
    return s;
}

meshdeck::cfSnapshot zones(int n) {
    meshdeck::cfSnapshot s;
    s.UserEmail = "ops@example.com";
    s.Accounts.push_back({"01a7362d577a6c3019a474fd6f485823", "Estate Account", "standard"});
    for (int i = 0; i < n; ++i) {
        meshdeck::cfZone z;
        z.ID = "zone" + std::to_string(i);
        z.Name = "site-" + std::to_string(i) + ".example.com";
        z.Status = i % 7 ? "active" : "pending";
        z.Plan = "Free Website";
        z.Type = "full";
        z.Account = "Estate Account";
        z.NameServers = {"ada.ns.cloudflare.com", "bob.ns.cloudflare.com"};
        s.Zones.push_back(z);
    }
    s.WorkerCount = 12;
    return s;
}

meshdeck::umamiSnapshot week() {
    meshdeck::umamiSnapshot s;
    s.WebsiteName = "Wayfarer Notes";
    s.Today = {128, 57, 66};
    s.Last7d = {2087, 911, 1040};
    s.Active = 3;
    s.TopPages = {{"/", 612}, {"/posts/tailnet-notes", 240}, {"/about", 64}};
    const date::sys_days first = date::year{2026} / 12 / 10;
    for (int i = 0; i < 7; ++i) {
        s.Daily.Pageviews.push_back({first + date::days{i}, 300 + 37 * i});
        s.Daily.Sessions.push_back({first + date::days{i}, 120 + 11 * i});
    }
    return s;
}

// The window's state over monitors that fetch nothing: the benchmark stores the readings.
struct windowState {
    std::shared_ptr<const meshdeck::credentialChain> none =
        std::make_shared<const meshdeck::credentialChain>();
    meshdeck::monitors services{none};
    meshdeck::app a{services, none};
};

void frames(benchmark::State& state, meshdeck::app& a) {
    meshdeck::ui::qt::QtTextMeasure measure;
    meshdeck::ui::Frame frame(measure);
    const auto theme = meshdeck::ui::Theme::light();
    meshdeck::ui::qt::ShapedLines lines;
    QImage image(440, 560, QImage::Format_ARGB32_Premultiplied);
    auto view = [&](meshdeck::ui::Ctx& c) { a.view(c); };
    for (auto _ : state) {
        frame.build(view, theme, 440, 560);
        QPainter p(&image);
        meshdeck::ui::qt::QtPainter painter(p, lines);
        frame.paint(painter);
    }
}

void BM_TailscaleScreenFrame(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().tailscale.set(peers(static_cast<int>(state.range(0))));
    a.open(meshdeck::Screen::tailscale);
    frames(state, a);
}
BENCHMARK(BM_TailscaleScreenFrame)
    ->Arg(20)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// 10,000 peers of which some are watched (half of them gone from the tailnet): what a
// frame costs with a watch list of that size.
void BM_TailscaleScreenFrameWatched(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().tailscale.set(peers(10000));
    for (int i = 0; i < state.range(0); ++i) {
        meshdeck::peerInfo p;
        p.PublicKey = "nodekey:" + std::to_string(i % 2 ? i : 20000 + i);
        p.Hostname = "watched-" + std::to_string(i);
        a.cards().toggleWatch(p);
    }
    a.open(meshdeck::Screen::tailscale);
    frames(state, a);
}
BENCHMARK(BM_TailscaleScreenFrameWatched)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What the window's thread does at a poll of a 10,000-peer tailnet with a filter set: a
// new reading (a peer changed, the others shared with the last reading as a poll's are)
// reviewed and built, the filter looking through it.
void BM_TailscalePollWithFilter(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    const int n = static_cast<int>(state.range(0));
    std::vector<meshdeck::statusSnapshot> readings{peers(n)};
    readings.push_back(readings[0]);
    readings[1].Peers[7].Online = !readings[1].Peers[7].Online;
    a.services().tailscale.set(readings[0]);
    a.open(meshdeck::Screen::tailscale);
    a.shown().state<meshdeck::tailscaleScreenState>().peerFilter().text = "host-1";
    meshdeck::ui::qt::QtTextMeasure measure;
    meshdeck::ui::Frame frame(measure);
    const auto theme = meshdeck::ui::Theme::light();
    auto view = [&](meshdeck::ui::Ctx& c) { a.view(c); };
    frame.build(view, theme, 440, 560);
    meshdeck::bench::resources measured(state);
    std::size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.services().tailscale.set(readings[++k % 2]);  // stored on the poller's thread
        state.ResumeTiming();
        a.cards().review(nullptr);
        frame.build(view, theme, 440, 560);
    }
}
BENCHMARK(BM_TailscalePollWithFilter)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What the window's thread does for watched peers at a poll of a 10,000-peer tailnet: the
// events owed between two readings (one peer gone offline) and the watched offline count.
void BM_WatchedPeersAtAPoll(benchmark::State& state) {
    const int watched = static_cast<int>(state.range(0));
    std::vector<meshdeck::statusSnapshot> readings{peers(10000), peers(10000)};
    readings[1].Peers[7].Online = !readings[1].Peers[7].Online;
    meshdeck::WatchList list;
    for (int i = 0; i < watched; ++i)
        (void)list.toggle(readings[0].Peers[static_cast<std::size_t>(i * 7)]);
    meshdeck::bench::resources measured(state);
    for (auto _ : state) {
        auto events = meshdeck::watchEvents(readings[0], readings[1], list.peers());
        benchmark::DoNotOptimize(events);
        benchmark::DoNotOptimize(meshdeck::watchedOffline(readings[1], list));
    }
}
BENCHMARK(BM_WatchedPeersAtAPoll)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same 20 peers with a day of history under the header: a strip of every half hour
// and five incidents (a failure every five minutes of the last one).
void BM_TailscaleScreenFrameWithHistory(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().tailscale.set(peers(20));
    a.open(meshdeck::Screen::tailscale);
    char dir[] = "/tmp/meshdeck-screen-bench-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no scratch folder");
    auto rec = std::make_shared<meshdeck::HistoryRecorder>(
        std::string(dir) + "/history.db", meshdeck::serviceModules().size(), nullptr);
    constexpr meshdeck::Millis kMin = 60 * 1000;
    const meshdeck::Millis end = meshdeck::unixMillis(meshdeck::now());
    for (meshdeck::Millis at = end - meshdeck::kDayMs + kMin; at <= end; at += kMin) {
        const bool down = at > end - 60 * kMin && (at / kMin) % 5 == 0;
        rec->record({0, down ? meshdeck::toneBad : meshdeck::toneOK,
                     down ? "× Error" : "✓ Connected", "failed to connect", at, 40});
    }
    rec->flush();
    a.startHistory(rec);
    frames(state, a);
    a.startHistory(nullptr);
    rec.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TailscaleScreenFrameWithHistory)->Unit(benchmark::kMicrosecond);

void BM_CloudflareScreenFrame(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().cloudflare.set(zones(static_cast<int>(state.range(0))));
    a.open(meshdeck::Screen::cloudflare);
    frames(state, a);
}
BENCHMARK(BM_CloudflareScreenFrame)->Arg(20)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// With a filter set: the rows it lets through are kept until the snapshot or the text
// changes, so a frame costs what one without a filter does.
void BM_FilteredScreenFrame(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().cloudflare.set(zones(static_cast<int>(state.range(0))));
    a.open(meshdeck::Screen::cloudflare);
    a.shown().state<meshdeck::cloudflareScreenState>().zoneFilter().text = "site-1";
    frames(state, a);
}
BENCHMARK(BM_FilteredScreenFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A keystroke in the filter: every row is looked through again (folded once per snapshot).
void BM_FilterKeystroke(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().cloudflare.set(zones(static_cast<int>(state.range(0))));
    a.open(meshdeck::Screen::cloudflare);
    meshdeck::ui::qt::QtTextMeasure measure;
    meshdeck::ui::Frame frame(measure);
    const auto theme = meshdeck::ui::Theme::light();
    auto view = [&](meshdeck::ui::Ctx& c) { a.view(c); };
    bool longer = false;
    for (auto _ : state) {
        a.shown().state<meshdeck::cloudflareScreenState>().zoneFilter().text =
            (longer = !longer) ? "site-12" : "site-1";
        frame.build(view, theme, 440, 560);
    }
}
BENCHMARK(BM_FilterKeystroke)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_UmamiScreenFrame(benchmark::State& state) {
    windowState w;
    meshdeck::app& a = w.a;
    a.services().umami.set(week());
    a.open(meshdeck::Screen::umami);
    frames(state, a);
}
BENCHMARK(BM_UmamiScreenFrame)->Unit(benchmark::kMicrosecond);

// An estate of `n` public hostnames, site-i.example.org, through 50 tunnels (every tenth
// one down) to the first 200 of `tailnet` peers (every third offline).
struct mapEstate {
    meshdeck::statusSnapshot ts;
    meshdeck::cfSnapshot cf;
    meshdeck::waysIn join() const { return meshdeck::joinWaysIn(&ts, &cf, nullptr, ts.FetchedAt); }
};
mapEstate estate(int n, int tailnet = 200) {
    meshdeck::statusSnapshot ts = peers(tailnet);
    ts.FetchedAt = meshdeck::now();
    ts.Online = true;
    meshdeck::cfSnapshot cf;
    cf.FetchedAt = ts.FetchedAt;
    cf.Zones = {{.ID = "z1", .Name = "example.org", .Status = "active"}};
    for (int t = 0; t < 50; ++t)
        cf.Tunnels.push_back({.ID = "t" + std::to_string(t),
                              .Name = "tunnel-" + std::to_string(t),
                              .Status = t % 10 ? "healthy" : "down",
                              .ConfigSrc = "cloudflare",
                              .Connectors = {{.ID = "c",
                                              .Version = "2024.6.1",
                                              .Connections = {{.ColoName = "fra08"}}}},
                              .RulesRead = true});
    for (int i = 0; i < n; ++i) {
        const std::string host = "site-" + std::to_string(i) + ".example.org";
        const int peer = i % 200;
        cf.Tunnels[static_cast<std::size_t>(i % 50)].Ingress.push_back(
            {.Hostname = host,
             .Service = "http://100.64.0." + std::to_string(peer % 250) + ":8080"});
        cf.DnsRecords.push_back({.ID = "r" + std::to_string(i),
                                 .ZoneID = "z1",
                                 .Name = host,
                                 .Type = "CNAME",
                                 .Content = "t" + std::to_string(i % 50) + ".cfargotunnel.com",
                                 .Proxied = true,
                                 .TunnelID = "t" + std::to_string(i % 50)});
    }
    for (auto& t : cf.Tunnels) t.Ingress.push_back({.Service = "http_status:404"});
    for (std::size_t i = 0; i < ts.Peers.size(); ++i) {  // named and reached as the daemon says
        auto& p = ts.Peers[i];
        p.DNSName = p.Hostname + ".tail9c3e.ts.net.";
        p.IPv6 = "fd7a:115c:a1e0::" + std::to_string(i);
        p.CurAddr = "198.51.100." + std::to_string(i % 250) + ":41641";
        p.Addrs = {p.CurAddr, "[2001:db8::" + std::to_string(i) + "]:41641"};
    }
    return {std::move(ts), std::move(cf)};
}

// A frame of the map screen: its rows are virtual as the peers' are, so a frame of 1,000
// hostnames should cost no more than the peer list's (BM_TailscaleScreenFrame).
void BM_MapScreenFrame(benchmark::State& state) {
    const auto map =
        std::make_shared<const meshdeck::waysIn>(estate(static_cast<int>(state.range(0))).join());
    meshdeck::mapScreenState screen;
    meshdeck::ui::qt::QtTextMeasure measure;
    meshdeck::ui::Frame frame(measure);
    const auto theme = meshdeck::ui::Theme::light();
    meshdeck::ui::qt::ShapedLines lines;
    QImage image(440, 560, QImage::Format_ARGB32_Premultiplied);
    auto view = [&](meshdeck::ui::Ctx& c) { meshdeck::mapScreen(c, theme, map, screen); };
    for (auto _ : state) {
        frame.build(view, theme, 440, 560);
        QPainter p(&image);
        meshdeck::ui::qt::QtPainter painter(p, lines);
        frame.paint(painter);
    }
}
BENCHMARK(BM_MapScreenFrame)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The join itself, as the thread that delivers a reading makes it: of 1,000 hostnames or
// none (no Cloudflare account), over a tailnet of 200 or 10,000 peers, whose every reading
// (a fold of the daemon's stream, 4 a second at most) joins the map again.
void BM_WaysInJoin(benchmark::State& state) {
    mapEstate e = estate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (state.range(0) == 0) e.cf = {};
    for (auto _ : state) benchmark::DoNotOptimize(e.join());
}
BENCHMARK(BM_WaysInJoin)
    ->ArgsProduct({{0, 1000}, {200, 10'000}})
    ->ArgNames({"hostnames", "peers"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
