// History through the app record: what each fetch showed is kept, shown under the
// detail screen's header, and told when a service comes back.
#include <gtest/gtest.h>

#include "cloudflare/module.h"
#include "history/store.h"
#include "shell/app.h"
#include "shell/screens.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "ui/accessibility.h"
#include "views/history.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::Tree;

TEST(AppHistory, TheRecoveryNoticeSaysHowLongTheTroubleLasted) {
    testing::testApp a;
    std::vector<notice> told;
    a.cards().tell({.notify = [&](Service, const notice& n) { told.push_back(n); }});
    Time clock = *parseRFC3339("2024-11-02T06:03:27Z");
    ScopedNow fixed([&] { return clock; });
    auto store = [&](const char* state) {
        statusSnapshot s;
        s.BackendState = state;
        s.FetchedAt = clock;
        a.services().tailscale.set(s);
        a.cards().review(nullptr);
    };
    store("Running");
    store("Stopped");
    clock = addDuration(clock, 20s);
    store("Stopped");
    clock = addDuration(clock, 115s);
    store("Running");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].body.find("back after"), std::string::npos);
    EXPECT_EQ(told[1].summary, "Tailscale: ✓ Connected");
    EXPECT_EQ(told[1].body.substr(told[1].body.rfind('\n') + 1), "back after 2 min 15 s");
}

// The monitors' keeper of certificate dates waits for the history file, which the window
// opens after its first frame, and keeps nothing without one.
TEST(AppHistory, KeptDatesWaitForTheHistoryFile) {
    testing::TempDir dir;
    auto kept = std::make_shared<historyKeeper>();
    monitors services(std::make_shared<const credentialChain>(), {kept});
    app a(services, nullptr, kept);
    EXPECT_EQ(kept->kept(expiryKind::certificate), std::nullopt);
    kept->keep(expiryKind::certificate, {"zone1", "a.example", {}, {}, {}});  // nowhere yet
    a.startHistory(nullptr);
    EXPECT_EQ(kept->kept(expiryKind::certificate), std::vector<keptExpiry>{});
    auto recorder =
        std::make_shared<HistoryRecorder>(dir.file("history.db"), serviceModules().size(), nullptr);
    a.startHistory(recorder);
    recorder->flush();
    const Time at = *parseRFC3339("2026-12-16T06:00:00.250Z");  // kept to the millisecond
    const keptExpiry read{"zone2", "b.example", at, at, at};
    kept->keep(expiryKind::certificate, read);
    recorder->flush();
    EXPECT_EQ(kept->kept(expiryKind::certificate), std::vector<keptExpiry>{read});
}

class AppHistoryScreen : public testing::ScreenTest {
  protected:
    testing::TempDir dir;
};

TEST_F(AppHistoryScreen, FetchesAreKeptAndShownUnderTheHeader) {
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");  // 14:00 in the display zone
    ScopedNow fixed([&] { return clock; });
    a.startHistory(std::make_shared<HistoryRecorder>(dir.file("history.db"),
                                                     serviceModules().size(), nullptr));
    bool down = false;
    a.services().tailscale.setFetch([&] {
        statusSnapshot s;
        s.BackendState = down ? "Stopped" : "Running";
        s.FetchedAt = clock;
        return s;
    });
    a.services().tailscale.refresh();
    clock = addDuration(clock, 60s);
    down = true;
    a.services().tailscale.refresh();
    clock = addDuration(clock, 60s);
    a.services().tailscale.refresh();
    a.history()->flush();

    Tree t = show(Screen::tailscale);
    EXPECT_TRUE(t.has("24h · 50.0 % up · 1 incident"));
    EXPECT_TRUE(t.has("× Stopped · since 14:01:00 · backend state Stopped"));  // not the peers
    const ui::AccessibleTree tree = ui::accessibleTree(frame);
    int strips = 0, items = 0;
    for (const auto& n : tree.nodes) {
        if (n.role == ui::Role::Chart && n.name == "Last 24 hours: 50.0 % up, 1 incident") ++strips;
        if (n.role == ui::Role::ListItem && n.name.rfind("× Stopped · since", 0) == 0) ++items;
    }
    EXPECT_EQ(strips, 1);
    EXPECT_EQ(items, 1);

    // The newest half hour is failed, and says what was seen in it.
    const ui::Node& strip = t.at(t.findKind(ui::Kind::Strip));
    ASSERT_EQ(strip.strip->strip.segments.size(), 48u);
    EXPECT_EQ(strip.strip->strip.segments.back().color->rgb(), 0x1E293Bu);
    EXPECT_EQ(strip.strip->strip.tip(47), "14:00–14:30 · ✓ Connected 1 min, × Stopped 1 min");
    EXPECT_FALSE(strip.strip->strip.segments.front().color);  // nothing recorded then
    a.startHistory(nullptr);
}

// Right after a change the reading is shown before history has written it: the run still
// open in history ends there, and the new trouble is open since it, in its own words.
TEST_F(AppHistoryScreen, TheRunGoingOnIsTheReadingsBesideIt) {
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");  // 14:00 in the display zone
    ScopedNow fixed([&] { return clock; });
    auto recorder =
        std::make_shared<HistoryRecorder>(dir.file("history.db"), serviceModules().size(), nullptr);
    a.startHistory(recorder);
    auto store = [&](const char* state, std::vector<std::string> health) {
        statusSnapshot s;
        s.BackendState = state;
        s.Hostname = "ops-laptop";
        s.Health = std::move(health);
        s.FetchedAt = clock;
        for (bool online : {true, false}) {
            peerInfo p;
            p.ID = p.Hostname = online ? "nas" : "printer";
            p.Online = online;
            s.Peers.push_back(p);
        }
        a.services().tailscale.set(s);
    };
    store("Running", {"routes not accepted"});
    clock = addDuration(clock, 60s);
    store("Running", {"routes not accepted"});
    recorder->flush();
    EXPECT_TRUE(show(Screen::tailscale).has("! Connected · since 14:00:00 · routes not accepted"));

    a.startHistory(nullptr);  // the writer has not taken the next reading yet
    clock = addDuration(clock, 60s);
    store("Stopped", {});
    a.startHistory(recorder);
    Tree t = show(Screen::tailscale);
    EXPECT_TRUE(t.has("× Stopped"));
    EXPECT_TRUE(t.has("× Stopped · since 14:02:00 · backend state Stopped"));
    EXPECT_TRUE(t.has("! Connected · 14:00:00–14:02:00 · 2 min · routes not accepted"));
    EXPECT_FALSE(t.has("! Connected · since 14:00:00 · routes not accepted"));
    EXPECT_TRUE(t.has("24h · 100.0 % up · 100 % with warnings · 2 incidents"));

    a.startHistory(nullptr);
    clock = addDuration(clock, 60s);
    store("Running", {});  // back: nothing is open
    a.startHistory(recorder);
    t = show(Screen::tailscale);
    EXPECT_FALSE(t.has("since"));
    EXPECT_TRUE(t.has("! Connected · 14:00:00–14:03:00 · 3 min · routes not accepted"));
    a.startHistory(nullptr);
}

// The time before a service is set up is not judged: no incident, no share of it, on
// every screen alike; after the set-up the share is of what was judged since.
TEST_F(AppHistoryScreen, NotConfiguredIsNeitherJudgedNorAnIncident) {
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed([&] { return clock; });
    a.startHistory(std::make_shared<HistoryRecorder>(dir.file("history.db"),
                                                     serviceModules().size(), nullptr));
    bool saved = false;
    a.services().cloudflare.setFetch([&] {
        cfSnapshot s;
        s.FetchedAt = clock;
        s.MissingToken = !saved;
        if (saved) s.Accounts = {{"a1", "Ops", "standard"}};
        return s;
    });
    a.services().umami.setFetch([&] {
        umamiSnapshot s;
        s.FetchedAt = clock;
        s.MissingAuth = true;
        return s;
    });
    for (int minute = 0; minute <= 60; minute += 5) {
        clock = addDuration(*parseRFC3339("2026-12-16T06:00:00Z"), std::chrono::minutes(minute));
        a.services().cloudflare.refresh();
        a.services().umami.refresh();
    }
    a.history()->flush();
    EXPECT_TRUE(show(Screen::cloudflare).has("24h · — up · 0 incidents"));
    EXPECT_TRUE(show(Screen::umami).has("24h · — up · 0 incidents"));

    saved = true;  // the first reading after the save, and the next
    for (int second : {5, 65}) {
        clock = addDuration(*parseRFC3339("2026-12-16T07:00:00Z"), std::chrono::seconds(second));
        a.services().cloudflare.refresh();
        a.history()->flush();
        EXPECT_TRUE(show(Screen::cloudflare).has("24h · 100.0 % up · 0 incidents")) << second;
    }
    a.startHistory(nullptr);
}

// The range toggles beside the strip: the chosen one pressed in (24h at start, kept per
// screen), the strip and its line for the range once the writer has summarised it, then
// "Show all 14" expanding the incidents in place; until a range is summarised, the
// picture before it stays.
TEST_F(AppHistoryScreen, RangesAndAllTheirIncidents) {
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");
    ScopedNow fixed([&] { return clock; });
    const Millis t = unixMillis(clock);
    constexpr Millis kMin = 60 * 1000;
    {
        auto opened = HistoryStore::open(dir.file("history.db"), t);
        sqliteError err;
        for (int day = 6; day >= 0; --day)  // two failures a day, 14 in the week
            for (int k = 0; k < 2; ++k) {
                const Millis at = t - day * kDayMs - (k + 1) * 120 * kMin;
                historyRun bad{0, 0, toneBad, "× Stopped", "down", at, at + kMin, 2};
                historyRun ok{0,  0, toneOK, "✓ Connected", "", at + kMin + 5000, at + 60 * kMin,
                              700};
                ASSERT_TRUE(opened.store->save(bad, err) && opened.store->save(ok, err));
            }
    }
    auto recorder =
        std::make_shared<HistoryRecorder>(dir.file("history.db"), serviceModules().size(), nullptr);
    a.startHistory(recorder);
    recorder->flush();
    Tree tree = show(Screen::tailscale);
    EXPECT_TRUE(tree.has("24h · 98.2 % up · 2 incidents"));
    EXPECT_EQ(tree.at(tree.find("24h")).checked, true);
    EXPECT_EQ(tree.at(tree.find("7d")).checked, false);
    click(tree.at(tree.find("7d")));
    build();
    recorder->flush();
    tree = build();
    EXPECT_EQ(tree.at(tree.find("7d")).checked, true);
    EXPECT_TRUE(tree.has("7d · 98.2 % up · 14 incidents"));
    EXPECT_EQ(tree.at(tree.findKind(ui::Kind::Strip)).strip->strip.segments.size(), 56u);
    EXPECT_EQ(tree.at(tree.findKind(ui::Kind::Strip)).strip->strip.name,
              "Last 7 days: 98.2 % up, 14 incidents");
    const int list = tree.findKind(ui::Kind::List);
    EXPECT_EQ(tree.at(list).rowCount, 5);
    click(tree.at(tree.find("Show all 14")));
    build();
    recorder->flush();
    tree = build();
    EXPECT_EQ(tree.at(tree.findKind(ui::Kind::List)).rowCount, 14);
    EXPECT_FALSE(tree.has("Show all 14"));
    // Each screen keeps its own range; the Cloudflare screen is at 24h.
    EXPECT_TRUE(show(Screen::cloudflare).has("24h"));
    EXPECT_EQ(a.shown().historyRangeOf(Service::cloudflare), historyRange::day);
    EXPECT_EQ(a.shown().historyRangeOf(Service::tailscale), historyRange::week);
    a.startHistory(nullptr);
}

// What a panel shows: the range summarised last for it, else the day's, whatever is chosen.
TEST(HistoryPanel, ThePictureStaysUntilTheRangeIsSummarised) {
    auto view = std::make_shared<historyView>(historyView::of(1));
    view->services[0].range = historyRange::day;
    historyPanel panel{.view = view, .service = 0, .range = historyRange::month};
    EXPECT_EQ(shownHistory(panel).range, historyRange::day);
    serviceHistory week;
    week.range = historyRange::week;
    view->ranges[0] = week;
    EXPECT_EQ(shownHistory(panel).range, historyRange::week);
}

}  // namespace
}  // namespace meshdeck

namespace meshdeck {
namespace {

cfSnapshot accountWithTunnel(std::string status, const Time& at) {
    cfSnapshot s;
    s.FetchedAt = at;
    s.Accounts = {{"a1", "Field Co", "standard"}};
    cfTunnel t;
    t.ID = "33333333-cccc";
    t.Name = "office";
    t.Account = "a1";
    t.Status = std::move(status);
    t.ConfigSrc = "local";
    s.Tunnels = {t};
    return s;
}

// Each tunnel's runs are kept in the history file (surviving a restart) and shown on its
// own screen: its strip, its share and its incidents.
TEST_F(AppHistoryScreen, ATunnelsRunsAreKeptAndShownOnItsScreen) {
    Time clock = *parseRFC3339("2026-12-16T06:00:00Z");  // 14:00 in the display zone
    ScopedNow fixed([&] { return clock; });
    auto open = [&] {
        a.startHistory(std::make_shared<HistoryRecorder>(dir.file("history.db"),
                                                         serviceModules().size(), nullptr));
    };
    open();
    for (const char* status : {"healthy", "down", "down"}) {
        a.services().cloudflare.set(accountWithTunnel(status, clock));
        clock = addDuration(clock, 60s);
    }
    a.history()->flush();
    a.startHistory(nullptr);  // a restart: the file holds the runs
    open();
    a.services().cloudflare.set(accountWithTunnel("down", clock));
    a.history()->flush();

    a.shown().state<cloudflareScreenState>().showTunnel("33333333-cccc");
    show(Screen::cloudflare);  // asks for the tunnel's history
    a.history()->flush();
    Tree t = build();
    EXPECT_TRUE(t.has("‹ Cloudflare"));
    EXPECT_TRUE(t.has("24h · 33.3 % up · 1 incident")) << ::testing::PrintToString(t.texts());
    EXPECT_TRUE(t.has("× down · since 14:01:00")) << ::testing::PrintToString(t.texts());
    a.startHistory(nullptr);
}

}  // namespace
}  // namespace meshdeck
