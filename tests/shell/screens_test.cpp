// The overview and the Tailscale screen, built from snapshots and read back as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "cloudflare/card.h"
#include "shell/screens.h"
#include "support/faces.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "support/wait.h"
#include "tailscale/card.h"
#include "tailscale/fetch.h"
#include "tailscale/screen.h"
#include "umami/card.h"

namespace meshdeck {
namespace {

using testing::Tree;
using ui::Kind;
using namespace std::chrono_literals;

// Checks the overview's cards and the service screens by storing snapshots in the monitors,
// building a frame and reading texts, colours and parent links back from the resulting tree. The
// fixture's application holds the current screen and the monitors, so a test stores a snapshot,
// opens a screen, then builds; a tree built earlier does not show later changes. A click is
// followed by a build before its effect is checked, whereas a keyboard command changes the screen
// at once. Tests that start fetches wait for the presses to finish before they read their
// counters, and tests about ages or expiries pin the clock first.
class Screens : public testing::ScreenTest {
  protected:
    // The card whose title is `title`.
    const ui::Node& cardOf(const Tree& t, const std::string& title) {
        // Climbs from the title's text to its row and from the row to the card, so the title must
        // be in the tree and must sit directly in the card's first-level row. The returned node
        // belongs to `t`, so callers keep the tree in a variable for as long as they use the card.
        int text = t.find(title);
        int row = t.at(text).parent;
        return t.at(t.at(row).parent);
    }
};

// The window, the history and the headless modes keep a service's things at its id's place:
// the registry's list holds each module there, beside a monitor of the same service, and
// the names each module declares are its own.
TEST(Registry, EachModuleSitsAtItsIdsPlaceBesideItsMonitor) {
    auto none = std::make_shared<const credentialChain>();
    monitors services(none);
    const auto modules = serviceModules();
    // Stops the test when the lengths differ, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(services.listedServices().size(), modules.size());
    std::set<std::string_view> names, lowerNames, keys;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        SCOPED_TRACE(modules[i]->name);
        // Ties the id to the position: code that indexes by id and code that walks the list must
        // reach the same module.
        EXPECT_EQ(indexOf(modules[i]->id), i);
        EXPECT_EQ(services.listedServices()[i].module, modules[i]);
        EXPECT_EQ(services.listedServices()[i].watcher->service(), modules[i]->id);
        // Compares addresses, so the lookup has to give the registry's own object and not an equal
        // one.
        EXPECT_EQ(&moduleOf(modules[i]->id), modules[i]);
        // `insert(...).second` is false for a value already in the set, so a name shared by two
        // modules fails at the second one.
        EXPECT_TRUE(names.insert(modules[i]->name).second);
        EXPECT_TRUE(lowerNames.insert(modules[i]->lowerName).second);
        EXPECT_TRUE(keys.insert(modules[i]->cardKey).second);
    }
}

TEST_F(Screens, OverviewOfZeroSnapshots) {
    Tree t = build();
    // Compares the whole list, so the order of the cards and the absence of extra lines, such as
    // an age or a warning, are checked together with the words.
    EXPECT_EQ(t.texts(),
              (std::vector<std::string>{
                  "Overview", "Asia/Shanghai · auto-refresh", "Settings…", "Tailscale", "· Unknown",
                  "0 online · 0 peers", "Cloudflare", "· OK", "0 domains active", "Umami", "· OK",
                  "Today 0 views · 0 active", "Wayfarer Notes · 7d 0", "点卡片进入详情"}));
    const ui::Node& ts = cardOf(t, "Tailscale");
    // The two children are the title row and the summary; Umami's card below has a third, the line
    // for its site.
    EXPECT_EQ(ts.children.size(), 2u);  // no empty sub-line
    EXPECT_EQ(ts.style.background->rgb(), 0xF1F5F9u);
    EXPECT_EQ(ts.style.radius, 10);
    EXPECT_TRUE(ts.style.pointer);
    EXPECT_EQ(ts.style.border->color, theme.border);
    // The neutral mark is a round box in the muted colour.
    const ui::Node& mark = t.at(t.at(ts.children[0]).children[0]);
    EXPECT_EQ(mark.style.background, theme.muted);
    EXPECT_EQ(mark.style.radius, 6);
    EXPECT_EQ(cardOf(t, "Umami").children.size(), 3u);
    // Nothing fetched yet is no success: Umami's card is as neutral as Cloudflare's.
    EXPECT_EQ(cardOf(t, "Umami").style.background, cardOf(t, "Cloudflare").style.background);
    EXPECT_EQ(t.at(t.find("Wayfarer Notes · 7d 0")).style.color, theme.muted);
}

// Each round starts and ends on the overview, so the next card can be found again without
// resetting anything.
TEST_F(Screens, CardsOpenTheirScreensAndBackReturns) {
    struct Case {
        const char* card;
        Screen screen;
        // Holds the footer's refresh interval, not a heading. The interval differs between the
        // three services, which is what tells their screens apart here.
        const char* title;
    } cases[] = {{"Tailscale", Screen::tailscale, "auto 5s"},
                 {"Cloudflare", Screen::cloudflare, "auto 45s"},
                 {"Umami", Screen::umami, "auto 60s"}};
    for (const auto& c : cases) {
        Tree t = build();
        click(cardOf(t, c.card));
        Tree detail = build();
        EXPECT_EQ(a.screen(), c.screen);
        // The frame that takes the click counts two builds, so the tree it leaves behind already
        // shows the newly opened screen rather than the overview.
        EXPECT_EQ(frame.buildsInLastFrame(), 2);
        EXPECT_TRUE(detail.has(c.title)) << c.card;
        click(detail.at(detail.find("‹ Overview")));
        Tree back = build();
        EXPECT_EQ(a.screen(), Screen::overview);
        EXPECT_TRUE(back.has("点卡片进入详情"));
    }
}

// A connected node with one online and one offline peer, the base that many tests copy and alter.
// The online peer has an address and the offline one only an OS, since the rows show the one or
// the other. `FetchedAt` stays unset, so tests that care about age set it themselves.
statusSnapshot running() {
    statusSnapshot s;
    s.BackendState = "Running";
    s.Hostname = "ops-laptop";
    s.IPv4 = "100.101.22.7";
    peerInfo on, off;
    on.ID = "n1";
    on.Hostname = "build-box";
    on.Online = true;
    on.IPv4 = "100.88.14.2";
    off.ID = "n2";
    off.Hostname = "nas";
    off.OS = "linux";
    s.Peers = {on, off};
    return s;
}

// One snapshot and what the Tailscale screen must show for it. The badge's text is also the key by
// which the test finds the badge node, and `badgeColor` is its background.
struct TsCase {
    const char* name;
    statusSnapshot snap;
    std::string badge;
    std::uint32_t badgeColor;
    std::string node;
    std::string problem;             // "" for none
    std::vector<std::string> block;  // title and hint, or empty
};

// Reads the screen's texts from top to bottom with a cursor, because some lines appear in certain
// states only. For "warnings" the fixed texts take 0 to 4, then come Disconnect at 5, the exit
// node at 6, the problem at 7 and Peers at 8.
TEST_F(Screens, TailscaleScreenStates) {
    statusSnapshot missing;
    missing.BackendState = "NoBinary";
    missing.MissingCLI = true;
    missing.Err = "Tailscale CLI not found on PATH. Install Tailscale, then reopen this app.";
    statusSnapshot failed;
    failed.BackendState = "FetchError";
    failed.Err = "tailscale status failed: exit status 1";
    statusSnapshot login;
    login.BackendState = "NeedsLogin";
    statusSnapshot stopped = running();
    stopped.BackendState = "Stopped";
    statusSnapshot lonely = running();
    lonely.Peers.clear();
    statusSnapshot warned = running();
    // Two warnings are stored but only the first is expected: the text right after it must be
    // "Peers", so a second warning line would fail the case.
    warned.Health = {"first problem", "second problem"};
    statusSnapshot nameless;
    // Has a host name but no backend state, the reverse of `noName` below, which is connected but
    // has no host name and so shows a dash before its address.
    nameless.Hostname = "me";
    statusSnapshot noName = running();
    noName.Hostname.clear();

    TsCase cases[] = {
        {"zero", {}, "· Unknown", 0xF1F5F9, "—", "", {}},
        {"missing",
         missing,
         "× Not installed",
         0x1E293B,
         "—",
         missing.Err,
         {"Tailscale 不可用", "安装 CLI 后点 Refresh"}},
        {"failed", failed, "× Error", 0x1E293B, "—", failed.Err, {"无法读取状态", failed.Err}},
        {"login", login, "! Needs login", 0xB45309, "—", "", {"需要登录", "运行 tailscale up"}},
        {"stopped",
         stopped,
         "× Stopped",
         0x1E293B,
         "ops-laptop · 100.101.22.7",
         "",
         {"已停止", "启动 Tailscale 后刷新"}},
        {"no peers",
         lonely,
         "✓ Connected",
         0x1D4ED8,
         "ops-laptop · 100.101.22.7",
         "",
         {"暂无 peers"}},
        {"warnings",  // the backend state's blue: the colours follow the state alone
         warned,
         "! Connected",
         0x1D4ED8,
         "ops-laptop · 100.101.22.7",
         "first problem",
         {}},
        {"state unknown", nameless, "· Unknown", 0xF1F5F9, "me", "", {}},
        {"dash and address", noName, "✓ Connected", 0x1D4ED8, "— · 100.101.22.7", "", {}},
    };
    a.open(Screen::tailscale);
    for (const auto& c : cases) {
        // The screen stays open over all cases; storing a snapshot replaces the previous one and
        // the next build reads it.
        a.services().tailscale.set(c.snap);
        Tree t = build();
        std::vector<std::string> texts = t.texts();
        int badge = t.find(c.badge);
        // A missing badge gives a negative index, so the test must stop before that index is used.
        ASSERT_GE(badge, 0) << c.name;
        EXPECT_EQ(t.at(badge).kind, Kind::Badge);
        EXPECT_EQ(t.at(badge).style.background->rgb(), c.badgeColor) << c.name;
        // back, title, badge, Refresh, node line [Disconnect | Connect], [Exit node],
        // [problem], Peers, rows..., [block], footer
        ASSERT_GE(texts.size(), 7u);
        EXPECT_EQ(texts[0], "‹ Overview");
        EXPECT_EQ(texts[3], "Refresh") << c.name;
        EXPECT_EQ(texts[4], c.node) << c.name;
        // Points at the first text after the node line and moves on by one for each optional line
        // that the state calls for.
        std::size_t next = 5;
        const std::string& state = c.snap.BackendState;
        // Only a running or a stopped node gets the button, and its word is the action on offer,
        // not the present state.
        if (state == "Running" || state == "Stopped") {
            EXPECT_EQ(texts[next++], state == "Running" ? "Disconnect" : "Connect") << c.name;
        }
        if (state == "Running") {
            EXPECT_EQ(texts[next++], "Exit node: none") << c.name;
        }
        if (!c.problem.empty()) {
            EXPECT_EQ(texts[next], c.problem) << c.name;
            const ui::Node& line = t.at(t.find(c.problem));
            // An error and a health warning share this place but differ in colour and size. In the
            // "failed" case the same error text appears twice, here and again as the hint of the
            // block under the peers.
            bool isErr = !c.snap.Err.empty();
            EXPECT_EQ(line.style.color, isErr ? theme.danger : theme.warning) << c.name;
            EXPECT_EQ(line.style.fontSize, isErr ? 12 : 11) << c.name;
            ++next;
        }
        EXPECT_EQ(texts[next], "Peers") << c.name;
        // Takes what lies between the "Peers" heading and the footer. For "zero", `next` is 5 of 7
        // texts, so the range is empty, which proves that neither rows nor a block are shown.
        std::vector<std::string> tail(texts.begin() + static_cast<long>(next) + 1, texts.end() - 1);
        std::vector<std::string> rows;
        // Each peer gives three texts: name, badge and detail. With the two peers of `running()`,
        // the "stopped" case expects six row texts followed by the two of its block.
        for (const auto& p : c.snap.Peers) {
            rows.push_back(p.Hostname);
            rows.push_back(p.Online ? "✓ 在线" : "× 离线");
            rows.push_back(p.Online ? p.IPv4 + " · online" : p.OS + " · offline");
        }
        rows.insert(rows.end(), c.block.begin(), c.block.end());
        EXPECT_EQ(tail, rows) << c.name;
        EXPECT_EQ(texts.back(), "auto 5s");
    }
}

// Runs a stored status document through the real parser, so both the choice of the name and its
// display are covered: the device names must appear and "localhost" must not.
TEST_F(Screens, AndroidPeersShowTheirDeviceNames) {
    auto s = parseStatusJSON(testing::readFile(std::string(MESHDECK_TEST_DATA) +
                                               "/tailscale/fixtures/status_android_peers.json"));
    // The parse result is dereferenced below, so a failed parse has to end the test here.
    ASSERT_TRUE(s.ok());
    a.services().tailscale.set(*s);
    std::vector<std::string> texts = show(Screen::tailscale).texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "pixel-6a"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "galaxy-tab"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "localhost"), texts.end());
}

TEST_F(Screens, PeerBadgesAndRowIdentity) {
    statusSnapshot s = running();
    peerInfo twinA, twinB;
    // The twins get the same name and no ID, which leaves only the host name to make a row key
    // from.
    twinA.Hostname = twinB.Hostname = "twin";
    s.Peers.push_back(twinA);
    s.Peers.push_back(twinB);
    a.services().tailscale.set(s);
    a.open(Screen::tailscale);
    Tree t = build();
    // The offline badge is told from the online one by its border as well as its colours; the
    // online badge must have none.
    const ui::Node& off = t.at(t.find("× 离线"));
    EXPECT_EQ(off.style.background->rgb(), 0xF1F5F9u);
    EXPECT_EQ(off.style.color->rgb(), 0x0F172Au);
    EXPECT_EQ(off.style.border->color.rgb(), 0x64748Bu);
    EXPECT_EQ(off.style.border->width, 1);
    const ui::Node& on = t.at(t.find("✓ 在线"));
    EXPECT_EQ(on.style.background->rgb(), 0x1D4ED8u);
    EXPECT_FALSE(on.style.border.has_value());
    EXPECT_EQ(on.style.padding, ui::Insets(0, 6));

    // A row's key is the peer's ID where there is one, so a row keeps its identity when the list
    // changes order.
    EXPECT_EQ(a.shown().state<tailscaleScreenState>().peerList().rowKey(0),
              ui::RowKey{std::string("n1")});
    EXPECT_EQ(
        a.shown().state<tailscaleScreenState>().peerList().rowKey(2),
        a.shown().state<tailscaleScreenState>().peerList().rowKey(3));  // same empty ID, same name
    EXPECT_EQ(a.shown().state<tailscaleScreenState>().peerList().rowKey(2),
              ui::RowKey{std::string("twin")});
    // Four peers fill rows 0 to 3, so 4 is past the end. The key is then the row number itself, an
    // integer that cannot equal a key made from text.
    EXPECT_EQ(a.shown().state<tailscaleScreenState>().peerList().rowKey(4),
              ui::RowKey{std::int64_t{4}});
}

// A host name longer than the row elides; the badge beside it keeps its whole width.
TEST_F(Screens, ALongHostNameElidesAndItsBadgeStaysWhole) {
    statusSnapshot s = running();
    ASSERT_FALSE(s.Peers.empty());
    s.Peers.front().Hostname = std::string(120, 'w');
    a.services().tailscale.set(s);
    a.open(Screen::tailscale);
    // Lays the frame out; the widths and the broken lines read below come from this build. The
    // node pointers collected from it are used before another build replaces the frame.
    build();
    std::vector<const ui::Node*> badges;
    // Filtering by the two peer words leaves out the header's badge, which is of the same kind,
    // and the width test leaves out nodes with no room on screen.
    for (const ui::Node& n : frame.nodes())
        if (n.kind == Kind::Badge && n.rect.w > 0 && (n.text == "✓ 在线" || n.text == "× 离线"))
            badges.push_back(&n);
    ASSERT_EQ(badges.size(), 2u);
    for (const ui::Node* b : badges) {
        ASSERT_EQ(b->block.lines.size(), 1u) << b->text;
        EXPECT_EQ(b->block.lines.front(), b->text);  // not elided
        // The box must hold the full text and the padding on both sides; a row that shrank the
        // badge to make room for the name would fail here.
        EXPECT_GE(b->rect.w, b->block.width + b->style.padding.horizontal()) << b->text;
    }
    const ui::Node* name = nullptr;
    for (const ui::Node& n : frame.nodes())
        if (n.text == s.Peers.front().Hostname) name = &n;
    ASSERT_TRUE(name);
    ASSERT_EQ(name->block.lines.size(), 1u);
    EXPECT_TRUE(name->block.lines.front().ends_with("…"));
}

TEST_F(Screens, DataAgeAndStaleness) {
    statusSnapshot s = running();
    s.FetchedAt = *parseRFC3339("2024-11-02T06:03:27Z");  // 14:03:27 in the display zone
    a.services().tailscale.set(s);
    {
        // 33 seconds after the fetch the data still counts as fresh. The inner block ends this
        // clock before the later one is set.
        ScopedNow fresh([] { return *parseRFC3339("2024-11-02T06:04:00Z"); });
        Tree overview = show(Screen::overview);
        EXPECT_FALSE(overview.has("stale · updated 14:03:27"));
        Tree detail = show(Screen::tailscale);
        const ui::Node& age = detail.at(detail.find("updated 14:03:27"));
        EXPECT_EQ(age.style.color, theme.muted);
        const ui::Node& autoText = detail.at(detail.find("auto 5s"));
        EXPECT_EQ(age.parent, autoText.parent);  // one row, the age at its right end
        // Compares right edges, the age's against its row's, with half a unit of tolerance for
        // rounding in the layout.
        EXPECT_NEAR(age.rect.x + age.rect.w,
                    detail.at(autoText.parent).rect.x + detail.at(autoText.parent).rect.w, 0.5);
    }
    ScopedNow late([] { return *parseRFC3339("2024-11-02T06:04:03Z"); });  // 36 s later
    Tree detail = show(Screen::tailscale);
    EXPECT_EQ(detail.at(detail.find("stale · updated 14:03:27")).style.color, theme.warning);
    Tree overview = show(Screen::overview);
    const ui::Node& card = cardOf(overview, "Tailscale");
    ASSERT_EQ(card.children.size(), 4u);  // title row, summary, sub-line, the stale line
    const ui::Node& line = overview.at(card.children[3]);
    EXPECT_EQ(line.text, "stale · updated 14:03:27");
    EXPECT_EQ(line.style.color, ui::Theme::light().warning);
    EXPECT_TRUE(overview.has("✓ Connected"));  // tone and texts stay as the rules give them
    EXPECT_EQ(card.style.background->rgb(), 0xEFF6FFu);
}

// The four tones must differ without relying on one trait alone: "ok" and "neutral" share the
// round shape and differ in colour, while "warning" and "failed" have shapes of their own.
TEST_F(Screens, EachToneHasItsOwnMarkShape) {
    statusSnapshot ok = running(), warn = running(), bad = running();
    warn.BackendState = "Starting";
    bad.BackendState = "Stopped";
    struct Case {
        const char* name;
        statusSnapshot snap;
        ui::Color fill;
        float radius;
    } cases[] = {
        {"ok", ok, ui::Color::hex(0x1D4ED8), 6},
        {"warning", warn, ui::Color::hex(0xB45309), 2},
        {"failed", bad, ui::Color::hex(0x1E293B), 0},  // square: told from the round neutral
        {"neutral", statusSnapshot{}, theme.muted, 6},
    };
    for (const auto& c : cases) {
        a.services().tailscale.set(c.snap);
        Tree t = build();
        const ui::Node& mark = t.at(t.at(cardOf(t, "Tailscale").children[0]).children[0]);
        EXPECT_EQ(mark.style.background, c.fill) << c.name;
        EXPECT_EQ(mark.style.radius, c.radius) << c.name;
    }
}

TEST_F(Screens, CardTextsKeepTheirReadableColoursInTheDarkTheme) {
    // Has to come before the build, which reads the fixture's theme. The cards keep the light
    // theme's text colours, while their border is expected from the dark one.
    theme = ui::Theme::forScheme(true);
    const ui::Theme light = ui::Theme::light();
    Tree t = build();
    for (const char* title : {"Tailscale", "Cloudflare", "Umami"})
        EXPECT_EQ(t.at(t.find(title)).style.color, light.text) << title;
    EXPECT_EQ(t.at(t.find("0 online · 0 peers")).style.color, light.text);
    EXPECT_EQ(t.at(t.find("Wayfarer Notes · 7d 0")).style.color, light.muted);
    EXPECT_EQ(cardOf(t, "Umami").style.border->color, theme.border);  // the frame follows
}

TEST_F(Screens, EachRefreshRunsItsOwnServiceOnly) {
    // Atomic because a press runs its fetch on another thread while the test reads the counters.
    std::atomic<int> ts{0}, cf{0}, um{0};
    a.services().tailscale.setFetch([&] {
        ++ts;
        return running();
    });
    a.services().cloudflare.setFetch([&] {
        ++cf;
        cfSnapshot s;
        s.MissingToken = true;  // the not-configured screen has its own button
        return s;
    });
    a.services().umami.setFetch([&] {
        ++um;
        return umamiSnapshot{};
    });
    // Stores the snapshot without a token before the loop, so that the Cloudflare case already
    // opens on the not-configured screen. The fetch this needs is taken off the count again on the
    // next line.
    a.services().cloudflare.refresh();
    cf = 0;
    struct Case {
        Screen screen;
        std::atomic<int>* mine;
    } cases[] = {{Screen::tailscale, &ts}, {Screen::cloudflare, &cf}, {Screen::umami, &um}};
    for (const auto& c : cases) {
        ts = cf = um = 0;
        Tree t = show(c.screen);
        click(t.at(t.find("Refresh")));
        // The click takes effect in this build; without it there would be no press to wait for.
        build();
        a.waitForPresses();  // whatever the press started has fetched
        EXPECT_EQ(*c.mine, 1) << static_cast<int>(c.screen);
        // The sum catches what the line above cannot: a press that also fetched for another
        // service would make it 2.
        EXPECT_EQ(ts + cf + um, 1) << static_cast<int>(c.screen);
    }
}

// Holds the first fetch at a gate while the burst arrives, which makes the outcome independent of
// timing. Of the 60 presses one fetches, one waits its turn and the other 58 are dropped, so
// `started` ends at 2.
TEST_F(Screens, ABurstOfPressesRunsAtMostTwoRefreshesOfAServiceOneAfterTheOther) {
    std::atomic<int> started{0}, inFetch{0}, most{0};
    std::promise<void> release;
    // Shared, because more than one fetch waits on it. Once released it stays open, so the second
    // fetch and the later third one pass straight through.
    std::shared_future<void> gate = release.get_future().share();
    a.services().tailscale.setFetch([&] {
        ++started;
        // `inFetch` counts the fetches inside at this moment and `most` keeps the highest count
        // seen; a value of 2 would mean that two had overlapped.
        most = std::max(most.load(), ++inFetch);
        gate.wait();  // a slow tool
        --inFetch;
        return running();
    });
    a.open(Screen::tailscale);
    for (int i = 0; i < 60; ++i) a.command(ui::Command::Refresh);
    // Waits for a fetch to have really begun, so the refusal checked next is met while the service
    // is busy.
    ASSERT_TRUE(testing::waitUntil([&] { return started >= 1; }));  // held at the gate
    // Two presses are under way and the rest of the burst was dropped: no room for one more.
    EXPECT_FALSE(a.services().tailscale.refreshInBackground());
    release.set_value();
    a.waitForPresses();
    EXPECT_EQ(started, 2);
    EXPECT_EQ(most, 1);               // the second waited for the first
    a.command(ui::Command::Refresh);  // room again
    a.waitForPresses();
    EXPECT_EQ(started, 3);
}

TEST_F(Screens, KeyboardCommands) {
    std::atomic<int> ts{0}, cf{0}, um{0};
    // The comma counts the call and then yields an empty snapshot as the result.
    a.services().tailscale.setFetch([&] { return ++ts, statusSnapshot{}; });
    a.services().cloudflare.setFetch([&] { return ++cf, cfSnapshot{}; });
    a.services().umami.setFetch([&] { return ++um, umamiSnapshot{}; });
    a.command(ui::Command::Open2);
    EXPECT_EQ(a.screen(), Screen::cloudflare);
    a.command(ui::Command::Open3);
    EXPECT_TRUE(build().has("auto 60s"));
    a.command(ui::Command::Refresh);  // its own service only
    a.command(ui::Command::Back);
    EXPECT_EQ(a.screen(), Screen::overview);
    // Umami is refreshed twice, once from its own screen and once from here, hence 2 below and 1
    // for the others. Both presses are kept even if the first is still running, as a service has
    // room for one more.
    a.command(ui::Command::Refresh);  // the overview: all three
    a.waitForPresses();
    EXPECT_EQ(ts, 1);
    EXPECT_EQ(cf, 1);
    EXPECT_EQ(um, 2);
    a.command(ui::Command::Open1);
    EXPECT_TRUE(build().has("auto 5s"));
}

// The header's badge is coloured by the card's tone: a word the card marks for attention
// is on amber whatever the backend state alone would say.
TEST_F(Screens, TailscaleBadgeColoursFollowTheStateAlone) {
    const Time at = *parseRFC3339("2026-03-01T00:00:00Z");
    ScopedNow clock([at] { return at; });
    struct Case {
        const char* state;
        std::string label;
        std::uint32_t background, text;
        std::vector<std::string> health = {};
        // Left at its default for a node whose key has no expiry; only the last case sets it, to
        // an hour before the pinned time.
        Time keyExpiry = {};
    } cases[] = {
        {"Stopping", "! Stopping", 0xF1F5F9, 0x0F172A},  // an amber word in neutral colours
        {"Starting", "! Starting", 0xB45309, 0xFFFFFF},
        {"running", "! running", 0xF1F5F9, 0x0F172A},  // the daemon's words are exact
        {"NeedsMachineAuth", "! Needs machine auth", 0xB45309, 0xFFFFFF},
        {"NoBinary", "× Not installed", 0x1E293B, 0xFFFFFF},
        // A running node keeps the blue, with warnings or a key past its date: the mark and
        // the word are the card's.
        {"Running", "! Connected", 0x1D4ED8, 0xFFFFFF, {"DNS unreachable"}},
        {"Running", "× Expired", 0x1D4ED8, 0xFFFFFF, {}, addDuration(at, -1h)},
    };
    a.open(Screen::tailscale);
    for (const auto& c : cases) {
        // A new snapshot for each case, so warnings or an expiry from one case cannot reach the
        // next. It is stamped with the pinned time and therefore has no age.
        statusSnapshot s;
        s.FetchedAt = at;
        s.BackendState = c.state;
        s.Health = c.health;
        s.KeyExpiry = c.keyExpiry;
        a.services().tailscale.set(s);
        const testing::badgeFace header = testing::badgeBeside(build(), "Tailscale");
        EXPECT_EQ(header.text, c.label) << c.state;
        // Both colours are dereferenced below, so the test stops if the badge lacks either.
        ASSERT_TRUE(header.background && header.color) << c.state;
        EXPECT_EQ(header.background->rgb(), c.background) << c.state;
        EXPECT_EQ(header.color->rgb(), c.text) << c.state;
    }
}

TEST_F(Screens, CardAndBadgeAgreeForEveryBackendState) {
    // Includes the empty state and an unknown word, since the card and the header must agree on
    // states that have no rule of their own too.
    for (const char* state : {"", "Running", "Stopped", "Starting", "Stopping", "NeedsLogin",
                              "NeedsMachineAuth", "NoBinary", "FetchError", "Odd"}) {
        statusSnapshot s;
        s.BackendState = state;
        a.services().tailscale.set(s);
        const auto [card, header] = facesOf(Service::tailscale);
        // Without this check, two faces that were both empty would pass as equal.
        EXPECT_FALSE(card.text.empty()) << state;
        EXPECT_EQ(card.text, header.text) << state;
        // Its colours are the backend state's alone (TailscaleBadgeColoursFollowTheStateAlone).
        const healthTriple pair = healthColors(tsStateColours(s));
        EXPECT_EQ(header.background, pair.badge) << state;
        EXPECT_EQ(header.color, pair.badgeText) << state;
    }
}

// Every service in the states where a screen's own rules once told another verdict than the
// card's (a key or token near or past its expiry, a node with warnings), and in the plain
// ones: the card's badge and the screen header's are one face, text and colours.
TEST_F(Screens, CardAndHeaderShowOneVerdict) {
    const Time at = *parseRFC3339("2026-03-01T00:00:00Z");
    ScopedNow clock([at] { return at; });
    const Time hourAgo = addDuration(at, -1h);
    // Applies the change last, so a case can override the defaults, even the fetch time, or
    // replace the whole snapshot as "ts not installed" does. The two helpers below work the same
    // way.
    auto node = [&](std::function<void(statusSnapshot&)> change) {
        statusSnapshot s = running();
        s.FetchedAt = at;
        change(s);
        return s;
    };
    auto account = [&](std::function<void(cfSnapshot&)> change) {
        cfSnapshot s;
        s.FetchedAt = at;
        s.Zones = {{.ID = "z1", .Name = "example.org", .Status = "active"}};
        change(s);
        return s;
    };
    auto website = [&](std::function<void(umamiSnapshot&)> change) {
        umamiSnapshot s;
        s.FetchedAt = at;
        s.Today.Pageviews = 12;
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        Service service;
        // Stores the case's snapshot in its monitor when the loop reaches it; the other services
        // keep what they had, which does not matter as only this service's faces are read.
        std::function<void(monitors&)> store;
        std::string label;  // the card's, which the header must show too
    } cases[] = {
        {"ts key expired", Service::tailscale,
         [&](monitors& m) {
             m.tailscale.set(node([&](auto& s) { s.KeyExpiry = addDuration(at, -1h); }));
         },
         "× Expired"},
        {"ts key due", Service::tailscale,
         [&](monitors& m) {
             m.tailscale.set(node([&](auto& s) { s.KeyExpiry = addDuration(at, 4 * 24h); }));
         },
         "! Expiring"},
        {"ts warnings", Service::tailscale,
         [&](monitors& m) {
             m.tailscale.set(node([](auto& s) { s.Health = {"DNS unreachable"}; }));
         },
         "! Connected"},
        {"ts not installed", Service::tailscale,
         [&](monitors& m) {
             m.tailscale.set(node([](auto& s) {
                 s = statusSnapshot{};
                 s.BackendState = "NoBinary";
                 s.MissingCLI = true;
             }));
         },
         "× Not installed"},
        {"ts failed", Service::tailscale,
         [&](monitors& m) {
             m.tailscale.set(node([](auto& s) {
                 s.BackendState = "FetchError";
                 s.Err = "tailscale status failed: exit status 1";
             }));
         },
         "× Error"},
        {"ts stale", Service::tailscale,
         [&](monitors& m) { m.tailscale.set(node([&](auto& s) { s.FetchedAt = hourAgo; })); },
         "✓ Connected"},
        {"cf token due", Service::cloudflare,
         [&](monitors& m) {
             m.cloudflare.set(
                 account([&](auto& s) { s.TokenExpiresOn = addDuration(at, 4 * 24h); }));
         },
         "! Expiring"},
        {"cf token expired", Service::cloudflare,
         [&](monitors& m) {
             m.cloudflare.set(account([&](auto& s) { s.TokenExpiresOn = addDuration(at, -1h); }));
         },
         "× Expired"},
        {"cf not configured", Service::cloudflare,
         [&](monitors& m) {
             m.cloudflare.set(account([](auto& s) {
                 s.Zones.clear();
                 // Both the missing token and an error are set, and the label must be "! 未配置":
                 // missing configuration outranks the error, which alone would give "× Error". The
                 // Umami case below checks the same order.
                 s.MissingToken = true;
                 s.Err = "未配置 API Token / API token not configured";
             }));
         },
         "! 未配置"},
        {"cf failed", Service::cloudflare,
         [&](monitors& m) {
             m.cloudflare.set(account([](auto& s) {
                 s.Zones.clear();
                 s.Err = "Cloudflare API: Invalid request headers";
             }));
         },
         "× Error"},
        {"cf stale", Service::cloudflare,
         [&](monitors& m) { m.cloudflare.set(account([&](auto& s) { s.FetchedAt = hourAgo; })); },
         "✓ OK"},
        {"um not configured", Service::umami,
         [&](monitors& m) {
             m.umami.set(website([](auto& s) {
                 s.Today.Pageviews = 0;
                 s.MissingAuth = true;
                 s.Err = "未配置 Umami 账号 / Umami account not configured";
             }));
         },
         "! 未配置"},
        {"um failed", Service::umami,
         [&](monitors& m) {
             m.umami.set(website([](auto& s) {
                 s.Today.Pageviews = 0;
                 s.Err = "stats: 502";
             }));
         },
         "× Error"},
        {"um stale", Service::umami,
         [&](monitors& m) { m.umami.set(website([&](auto& s) { s.FetchedAt = hourAgo; })); },
         "✓ OK"},
    };
    for (const auto& c : cases) {
        c.store(a.services());
        const auto [card, header] = facesOf(c.service);
        EXPECT_EQ(card.text, c.label) << c.name;
        EXPECT_EQ(card.text, header.text) << c.name;
        // The Tailscale header's colours are the backend state's, tested on their own.
        if (c.service != Service::tailscale) {
            EXPECT_EQ(card, header) << c.name;
        }
    }
}

// This node's key and the peers' keys as they near their expiry: the card, the "Coming up"
// line that opens the screen, the node line and the rows; nothing of it while far off.
TEST_F(Screens, KeysNearTheirExpiryShowWhereTheOperatorLooks) {
    const Time at = *parseRFC3339("2026-03-01T00:00:00Z");
    ScopedNow clock([at] { return at; });
    statusSnapshot s = running();
    s.FetchedAt = at;
    // The extra three hours show that only whole days are counted: 5 days and 3 hours reads "in 5
    // d".
    s.KeyExpiry = addDuration(at, 5 * 24h + 3h);
    s.Peers[0].KeyExpiry = addDuration(at, 6 * 24h);
    // Sets the flag without a date, so the row must say "key expired" from the flag alone.
    s.Peers[1].KeyExpired = true;
    peerInfo far;
    far.ID = "n3";
    far.Hostname = "printer";
    far.KeyExpiry = addDuration(at, 20 * 24h);
    s.Peers.push_back(far);
    a.services().tailscale.set(s);

    Tree overview = show(Screen::overview);
    EXPECT_TRUE(overview.has("! Expiring"));  // the key made it amber, not the daemon
    EXPECT_FALSE(overview.has("! Connected"));
    EXPECT_TRUE(overview.has("ops-laptop · key expires in 5 d"));
    EXPECT_TRUE(overview.has("Coming up"));
    const ui::Node& line = overview.at(overview.find("node key · ops-laptop · in 5 d"));
    EXPECT_EQ(line.style.color, theme.warning);
    click(line);
    Tree detail = build();
    EXPECT_EQ(a.screen(), Screen::tailscale);
    EXPECT_TRUE(detail.has("! Expiring"));  // the header's badge says what the card says
    // The node line ends in a separator because the expiry is a text node of its own, which lets
    // it take the warning colour. With the key far off, the line further down has no such ending.
    EXPECT_TRUE(detail.has("ops-laptop · 100.101.22.7 · "));
    EXPECT_EQ(detail.at(detail.find("key expires in 5 d")).style.color, theme.warning);
    EXPECT_EQ(detail.at(detail.find("key expires in 6 d")).style.color, theme.warning);
    EXPECT_EQ(detail.at(detail.find("key expired")).style.color, theme.danger);
    EXPECT_FALSE(detail.has("key expires in 20 d"));  // a peer's key shows within 14 days

    // Only this node's key moves away; one peer's key is still due in 6 days and another's has
    // expired. The card nevertheless returns to "✓ Connected" and "Coming up" goes, so peers' keys
    // count in their rows and not in the overview.
    s.KeyExpiry = addDuration(at, 40 * 24h);
    a.services().tailscale.set(s);
    overview = show(Screen::overview);
    EXPECT_FALSE(overview.has("Coming up"));
    EXPECT_TRUE(overview.has("✓ Connected"));
    EXPECT_TRUE(show(Screen::tailscale).has("ops-laptop · 100.101.22.7"));

    s.KeyExpiry = addDuration(at, -1h);
    a.services().tailscale.set(s);
    overview = show(Screen::overview);
    EXPECT_TRUE(overview.has("× Expired"));
    EXPECT_EQ(overview.at(overview.find("node key · ops-laptop · expired")).style.color,
              theme.danger);
    EXPECT_TRUE(show(Screen::tailscale).has("× Expired"));

    // A warning of the daemon's own is a state it names: the word stays, the key due or not.
    s.KeyExpiry = addDuration(at, 5 * 24h);
    // The key is due in 5 days again, which gave "! Expiring" above; with a health warning present
    // the word must be "Connected" on both the card and the header.
    s.Health = {"routes not accepted"};
    a.services().tailscale.set(s);
    EXPECT_TRUE(show(Screen::overview).has("! Connected"));
    EXPECT_TRUE(show(Screen::tailscale).has("! Connected"));
}

}  // namespace
}  // namespace meshdeck
