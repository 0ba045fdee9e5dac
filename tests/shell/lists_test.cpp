// Finding, copying and watching on the Tailscale and Cloudflare screens, through the app
// record and the element layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "cloudflare/module.h"
#include "shell/screens.h"
#include "support/fakes.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "umami/module.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;

using testing::Tree;

using testing::FakeClipboard;

peerInfo peer(int i, bool online = true) {
    peerInfo p;
    p.ID = "n" + std::to_string(i);
    p.PublicKey = "nodekey:" + std::to_string(i);
    p.Hostname = i == 7 ? "Straße-box" : "host-" + std::to_string(i);
    p.DNSName = "host-" + std::to_string(i) + ".tail1234.ts.net";
    p.IPv4 = "100.64.0." + std::to_string(i % 250);
    if (i % 2 == 0) p.IPv6 = "fd7a:115c:a1e0::" + std::to_string(i);
    p.OS = i % 3 == 0 ? "windows" : "linux";
    p.Online = online;
    return p;
}

statusSnapshot tailnet(int peers) {
    statusSnapshot s;
    s.BackendState = "Running";
    s.Hostname = "me";
    s.FetchedAt = now();
    for (int i = 0; i < peers; ++i) s.Peers.push_back(peer(i));
    return s;
}

class Lists : public testing::ScreenTest {
  protected:
    void SetUp() override {
        frame.setClipboard(&clipboard);
        frame.onCopied = [this](const std::string& t) { a.copied(t); };
    }
    // What the list shows: its row count, as built.
    int rowsShown() {
        Tree t = build();
        return t.at(t.findKind(ui::Kind::List)).rowCount;
    }
    void type(const std::string& text) {
        a.command(ui::Command::Find);
        build();
        frame.typed(text);
        build();
    }
    int focusedRow() {
        for (const ui::Node& n : frame.nodes())
            if (n.id == frame.focused()) return n.rowIndex;
        return -2;
    }
    const ui::Node& nodeWith(const std::string& text) {
        Tree t{frame.nodes()};
        return t.at(t.find(text));
    }

    FakeClipboard clipboard;
};

TEST_F(Lists, FilteringPeersByAnyOfTheirTextsAndClearingWithEscape) {
    a.services().tailscale.set(tailnet(500));
    a.open(Screen::tailscale);
    EXPECT_EQ(rowsShown(), 500);
    struct Case {
        const char* typed;
        int shown;
    } cases[] = {
        {"HOST-42", 1 + 10},         // host-42 and host-420…429, by name and DNS name
        {"strasse", 1},              // Unicode case folding: "Straße-box"
        {"100.64.0.7", 22},          // by address: .7 and .70–.79, twice over (i % 250)
        {"fd7a:115c:a1e0::498", 1},  // an IPv6 address
        {"windows", 167},            // the OS
        {"no such peer", 0},
    };
    for (const auto& c : cases) {
        a.shown().state<tailscaleScreenState>().peerFilter().text.clear();
        type(c.typed);
        EXPECT_EQ(a.shown().state<tailscaleScreenState>().peerFilter().text, c.typed);
        Tree t = build();
        EXPECT_EQ(t.at(t.findKind(ui::Kind::List)).rowCount, c.shown) << c.typed;
        EXPECT_TRUE(t.has(std::to_string(c.shown) + " of 500")) << c.typed;
    }
    // Escape clears the filter first, wherever the focus is, then goes back.
    a.command(ui::Command::Dismiss);
    EXPECT_EQ(a.screen(), Screen::tailscale);
    EXPECT_EQ(rowsShown(), 500);
    EXPECT_FALSE(build().has("500 of 500"));
    a.command(ui::Command::Dismiss);
    EXPECT_EQ(a.screen(), Screen::overview);
}

// The filter also finds the words a row shows of its path and exit, and a filter that lets
// nothing through says so on every list, the list's own empty block aside.
TEST_F(Lists, TheFilterFindsTheRowsWordsAndSaysWhenNothingMatches) {
    statusSnapshot s = tailnet(5);
    s.Peers[1].Relay = "sin";
    s.Peers[2].ExitNodeOpt = true;
    s.Peers[3].ExitNodeOpt = s.Peers[3].ExitNode = true;
    a.services().tailscale.set(s);
    a.open(Screen::tailscale);
    struct Case {
        const char* typed;
        int shown;
    } cases[] = {{"via sin", 1}, {"offers exit", 1}, {"exit node", 1}, {"exit", 2}, {"xyz", 0}};
    for (const auto& c : cases) {
        a.shown().state<tailscaleScreenState>().peerFilter().text.clear();
        type(c.typed);
        Tree t = build();
        EXPECT_EQ(t.at(t.findKind(ui::Kind::List)).rowCount, c.shown) << c.typed;
        EXPECT_EQ(t.has("No peers match '" + std::string(c.typed) + "'"), c.shown == 0) << c.typed;
        EXPECT_EQ(t.has("Escape clears the filter"), c.shown == 0) << c.typed;
    }

    cfSnapshot cf;
    cf.FetchedAt = now();
    for (const char* name : {"example.com", "example.org"})
        cf.Zones.push_back({.ID = name,
                            .Name = name,
                            .Status = "active",
                            .Type = "partial",
                            .Plan = "Free Website",
                            .Account = "Ops Account"});
    a.services().cloudflare.set(cf);
    a.open(Screen::cloudflare);
    a.shown().state<cloudflareScreenState>().zoneFilter().text =
        "ops account";  // the account and the type: on the row
    EXPECT_EQ(rowsShown(), 2);
    a.shown().state<cloudflareScreenState>().zoneFilter().text = "partial";
    EXPECT_EQ(rowsShown(), 2);
    a.shown().state<cloudflareScreenState>().zoneFilter().text = " xyz ";
    EXPECT_EQ(rowsShown(), 0);
    EXPECT_TRUE(build().has("No zones match 'xyz'"));
    a.services().cloudflare.set(cfSnapshot{.FetchedAt = now()});  // no zones at all
    Tree none = build();
    EXPECT_TRUE(none.has("暂无 domains"));
    EXPECT_FALSE(none.has("No zones match 'xyz'"));

    umamiSnapshot um;
    um.FetchedAt = now();
    um.Several = true;
    for (const char* id : {"a", "b"}) {
        umamiSiteReading r;
        r.ID = id;
        r.Name = std::string("Site ") + id;
        um.Sites.push_back(r);
    }
    a.services().umami.set(um);
    a.open(Screen::umami);
    a.shown().state<umamiScreenState>().siteFilter().text = "xyz";
    EXPECT_TRUE(build().has("No websites match 'xyz'"));
    a.shown().state<umamiScreenState>().siteFilter().text = "site b";
    EXPECT_FALSE(build().has("No websites match 'site b'"));
}

// A new reading under a filter reuses what was folded for unchanged texts: whatever moved,
// was renamed or repeats, each row answers for its own text.
TEST_F(Lists, ANewReadingUnderAFilterShowsItsOwnRows) {
    a.services().tailscale.set(tailnet(50));
    a.open(Screen::tailscale);
    type("host-4");
    EXPECT_EQ(rowsShown(), 11);  // host-4 and host-40…49
    struct Case {
        const char* what;
        std::function<void(statusSnapshot&)> change;
        int shown;
    } cases[] = {
        {"the same texts", [](statusSnapshot&) {}, 11},
        {"renamed in and out",
         [](statusSnapshot& s) {
             s.Peers[5] = peer(45);       // a second host-45
             s.Peers[41].Hostname = "x";  // still host-41 by its DNS name
             s.Peers[42] = peer(7);       // Straße-box is no host-4
         },
         11},
        {"another order", [](statusSnapshot& s) { std::reverse(s.Peers.begin(), s.Peers.end()); },
         11},
        {"every row the same", [](statusSnapshot& s) { s.Peers.assign(30, peer(44)); }, 30},
        {"fewer", [](statusSnapshot& s) { s.Peers.resize(10); }, 1},
    };
    for (const auto& c : cases) {
        statusSnapshot s = tailnet(50);
        c.change(s);
        a.services().tailscale.set(s);
        EXPECT_EQ(rowsShown(), c.shown) << c.what;
    }
    // The same after the reading shown, sharing the peers it does not change (as a poll's
    // reading does): a row showing one of them keeps its text, a changed one answers anew.
    Case after[] = {
        {"renamed out",
         [](statusSnapshot& s) {
             s.Peers[4].Hostname = "x";
             s.Peers[4].DNSName = "x.tail1234.ts.net";
         },
         10},
        {"renamed in", [](statusSnapshot& s) { s.Peers[3] = peer(44); }, 12},
        {"one fewer before them", [](statusSnapshot& s) { s.Peers.erase(s.Peers.begin()); }, 11},
        {"fewer", [](statusSnapshot& s) { s.Peers.resize(45); }, 6},
    };
    for (const auto& c : after) {
        a.services().tailscale.set(tailnet(50));
        ASSERT_EQ(rowsShown(), 11);
        statusSnapshot s = *a.services().tailscale.snapshot();
        c.change(s);
        a.services().tailscale.set(s);
        EXPECT_EQ(rowsShown(), c.shown) << c.what;
    }
}

TEST_F(Lists, TheFilterIsKeptPerScreenAndZonesFilterByTheirOwnTexts) {
    cfSnapshot cf;
    cf.FetchedAt = now();
    for (int i = 0; i < 2000; ++i) {
        cfZone z;
        z.ID = "z" + std::to_string(i);
        z.Name = "site" + std::to_string(i) + ".example";
        z.Status = i % 100 == 0 ? "pending" : "active";
        z.Plan = i % 500 == 0 ? "Enterprise Website" : "Free Website";
        z.NameServers = {i == 3 ? "ada.ns.cloudflare.com" : "kim.ns.cloudflare.com"};
        cf.Zones.push_back(z);
    }
    a.services().cloudflare.set(cf);
    a.services().tailscale.set(tailnet(20));
    a.open(Screen::cloudflare);
    type("enterprise");
    EXPECT_EQ(rowsShown(), 4);
    a.shown().state<cloudflareScreenState>().zoneFilter().text = "PENDING";
    EXPECT_EQ(rowsShown(), 20);
    a.shown().state<cloudflareScreenState>().zoneFilter().text = "ada.ns";
    EXPECT_EQ(rowsShown(), 1);
    a.command(ui::Command::Open1);
    EXPECT_EQ(rowsShown(), 20);  // the Tailscale screen has none set
    a.command(ui::Command::Open2);
    EXPECT_EQ(rowsShown(), 1);
    EXPECT_TRUE(build().has("1 of 2000"));
}

TEST_F(Lists, DownFromTheFieldThenCopyTheRowsAddress) {
    a.services().tailscale.set(tailnet(30));
    a.open(Screen::tailscale);
    type("host-1");  // host-1, host-10…19
    frame.key(ui::Key::Down);
    EXPECT_EQ(focusedRow(), 0);
    frame.key(ui::Key::Down);
    build();
    EXPECT_EQ(focusedRow(), 1);
    frame.key(ui::Key::Copy);
    build();
    EXPECT_EQ(clipboard.held, "100.64.0.10");
    EXPECT_TRUE(build().has("Copied 100.64.0.10"));
    // A left click on a row still does nothing but take the focus.
    const ui::Node& row = nodeWith("host-11");
    click(row);
    EXPECT_EQ(a.screen(), Screen::tailscale);
}

TEST_F(Lists, MenusOfferWhatEachRowHas) {
    a.services().tailscale.set(tailnet(4));
    a.open(Screen::tailscale);
    build();
    auto labelsAt = [&](const std::string& text) {
        const ui::Node& n = nodeWith(text);
        frame.pointerPress(n.rect.x + 2, n.rect.y + 2, ui::Button::Right);
        std::vector<std::string> labels;
        for (const auto& item : frame.menu()->items) labels.push_back(item.label);
        frame.key(ui::Key::Escape);
        return labels;
    };
    EXPECT_EQ(labelsAt("host-2"),
              (std::vector<std::string>{"Copy IPv4", "Copy IPv6", "Copy DNS name", "Ping", "Watch"}));
    EXPECT_EQ(labelsAt("host-1"),
              (std::vector<std::string>{"Copy IPv4", "Copy DNS name", "Ping", "Watch"}));
    // "Copy DNS name" copies it without the trailing dot, as the snapshot keeps it.
    const ui::Node& n = nodeWith("host-1");
    frame.pointerPress(n.rect.x + 2, n.rect.y + 2, ui::Button::Right);
    frame.key(ui::Key::Down);
    frame.key(ui::Key::Enter);
    EXPECT_EQ(clipboard.held, "host-1.tail1234.ts.net");

    cfSnapshot cf;
    cfZone z;
    z.ID = "z1";
    z.Name = "example.com";
    z.Status = "active";
    z.NameServers = {"ada.ns.cloudflare.com", "kim.ns.cloudflare.com"};
    cf.Zones = {z};
    a.services().cloudflare.set(cf);
    a.open(Screen::cloudflare);
    build();
    EXPECT_EQ(labelsAt("example.com"),
              (std::vector<std::string>{"Copy name", "Copy name servers"}));
    const ui::Node& zone = nodeWith("example.com");
    frame.pointerPress(zone.rect.x + 2, zone.rect.y + 2, ui::Button::Right);
    frame.key(ui::Key::End);
    frame.key(ui::Key::Enter);
    EXPECT_EQ(clipboard.held, "ada.ns.cloudflare.com\nkim.ns.cloudflare.com");
    EXPECT_TRUE(build().has("Copied ada.ns.cloudflare.com, kim.ns.cloudflare.com"));
}

TEST_F(Lists, AWatchedPeerTellsWhenItGoesAndComesBackAndIsRemembered) {
    testing::TempDir dir;
    EXPECT_FALSE(a.cards().loadWatched(dir.file("watched.tsv")));
    std::vector<std::string> told;
    std::vector<int> offline;
    a.cards().tell({.notifyPeer = [&](const peerEvent& e) { told.push_back(e.summary); },
                    .showWatched = [&](int n) { offline.push_back(n); }});
    auto store = [&](statusSnapshot s) {
        a.services().tailscale.set(std::move(s));
        a.cards().review(nullptr);
    };

    store(tailnet(3));
    a.open(Screen::tailscale);
    build();
    const ui::Node& n = nodeWith("host-1");
    frame.pointerPress(n.rect.x + 2, n.rect.y + 2, ui::Button::Right);
    frame.key(ui::Key::End);  // "Watch"
    frame.key(ui::Key::Enter);
    EXPECT_TRUE(a.cards().watched().contains(peer(1)));
    // The mark beside the name: a ring in the focus colour.
    Tree t = build();
    const ui::Node& nameRow = t.at(t.at(t.find("host-1")).parent);
    ASSERT_EQ(nameRow.children.size(), 3u);  // mark, name, badge
    EXPECT_EQ(t.at(nameRow.children[0]).style.border->color, theme.focus);

    statusSnapshot down = tailnet(3);
    down.Peers[1].Online = false;
    down.Peers[2].Online = false;  // not watched: says nothing
    store(down);
    store(tailnet(3));
    statusSnapshot left = tailnet(3);
    left.Peers.erase(left.Peers.begin() + 1);
    store(left);
    EXPECT_EQ(told, (std::vector<std::string>{"host-1 is offline", "host-1 is back online",
                                              "host-1 left the tailnet"}));
    EXPECT_EQ(offline, (std::vector<int>{1, 0}));

    // Gone from the tailnet, it stays listed as watched, last, until unwatched.
    Tree gone = build();
    const int line = gone.find("left the tailnet");
    ASSERT_GE(line, 0);
    const ui::Node& nameRow2 = gone.at(gone.at(gone.at(line).parent).children[0]);
    EXPECT_EQ(gone.at(nameRow2.children[1]).text, "host-1");  // after its mark
    const ui::Node& row = gone.at(line);
    frame.pointerPress(row.rect.x + 2, row.rect.y + 2, ui::Button::Right);
    ASSERT_EQ(frame.menu()->items.size(), 1u);
    EXPECT_EQ(frame.menu()->items[0].label, "Stop watching");
    frame.key(ui::Key::Enter);
    EXPECT_FALSE(build().has("left the tailnet"));
    EXPECT_TRUE(a.cards().watched().peers().empty());
    a.cards().toggleWatch(peer(1));  // watched again, for the restart below
    a.cards().flushFiles();          // as at the program's end

    // Kept across restarts, and nothing is told for the first reading after one.
    testing::testApp restarted;
    EXPECT_FALSE(restarted.cards().loadWatched(dir.file("watched.tsv")));
    EXPECT_TRUE(restarted.cards().watched().contains(peer(1)));
    int toldAfterRestart = 0;
    restarted.cards().tell({.notifyPeer = [&](const peerEvent&) { ++toldAfterRestart; }});
    restarted.services().tailscale.set(down);
    restarted.cards().review(nullptr);
    EXPECT_EQ(toldAfterRestart, 0);
}

// A watch that cannot be saved holds for the session, and the screen's last line says why:
// when the file's write fails (on the writer's thread), and when the file did not load.
TEST_F(Lists, AWatchNotSavedIsSaidOnTheScreen) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo.tsv").c_str(), 0600), 0);
    struct Case {
        std::string path, said;
        std::string inTheWay;  // a file put, after the load, where the folder would be made
    } cases[] = {
        {dir.file("later/watched.tsv"), "Watched peers not saved: create ", "later"},
        {dir.file("fifo.tsv"), "Watched peers not saved: the file could not be read"},
    };
    a.services().tailscale.set(tailnet(3));
    a.open(Screen::tailscale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        a.cards().loadWatched(c.path);
        if (!c.inTheWay.empty()) dir.write(c.inTheWay, "");
        build();
        const ui::Node& n = nodeWith("host-1");
        frame.pointerPress(n.rect.x + 2, n.rect.y + 2, ui::Button::Right);
        frame.key(ui::Key::End);  // "Watch"
        frame.key(ui::Key::Enter);
        a.cards().flushFiles();
        EXPECT_TRUE(a.cards().watched().contains(peer(1)));
        build();
        EXPECT_TRUE(std::any_of(frame.nodes().begin(), frame.nodes().end(),
                                [&](const ui::Node& n) { return n.text.rfind(c.said, 0) == 0; }));
    }
}

// Each expiring item is told once at each step, the node's key and a watched peer's (not
// an unwatched one's), and not again after a restart; a renewed one starts afresh.
TEST_F(Lists, ExpiringKeysAreToldOnceAStepAcrossRestarts) {
    testing::TempDir dir;
    Time clock = *parseRFC3339("2026-03-01T00:00:00Z");
    ScopedNow fixed([&] { return clock; });
    const Time due = addDuration(clock, 10 * 24h);
    statusSnapshot s = tailnet(3);
    s.KeyExpiry = due;
    s.Peers[1].KeyExpiry = due;
    s.Peers[2].KeyExpiry = due;  // not watched
    std::vector<std::string> told;
    auto start = [&](testing::testApp& app) {
        EXPECT_FALSE(app.cards().loadWatched(dir.file("watched.tsv")));
        EXPECT_FALSE(app.cards().loadExpiryNotices(dir.file("expiry-notices.tsv")));
        app.cards().tell({.notifyExpiry = [&](const expiryItem&, const notice& n) {
            told.push_back(n.summary);
        }});
    };
    auto poll = [&](testing::testApp& app, std::chrono::hours after) {
        clock = addDuration(clock, after);
        s.FetchedAt = clock;
        app.services().tailscale.set(s);
        app.cards().review(nullptr);
    };
    start(a);
    a.cards().toggleWatch(s.Peers[1]);
    poll(a, 0h);
    poll(a, 1h);
    EXPECT_EQ(told, (std::vector<std::string>{"Expires in 10 days: me node key",
                                              "Expires in 10 days: host-1 peer key"}));
    a.cards().flushFiles();  // as at the program's end
    EXPECT_EQ(std::filesystem::status(dir.file("expiry-notices.tsv")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    told.clear();
    {
        testing::testApp restarted;
        start(restarted);
        poll(restarted, 1h);
        EXPECT_TRUE(told.empty());
        poll(restarted, 3 * 24h);  // within 7 days
        poll(restarted, 1h);
        EXPECT_EQ(told, (std::vector<std::string>{"Expires in 6 days: me node key",
                                                  "Expires in 6 days: host-1 peer key"}));
        told.clear();
        s.KeyExpiry = addDuration(clock, 365 * 24h);  // renewed: far off, nothing to tell
        s.Peers[1].KeyExpiry = addDuration(clock, -1h);
        poll(restarted, 0h);
        EXPECT_EQ(told, (std::vector<std::string>{"Expired: host-1 peer key"}));
    }
}

}  // namespace
}  // namespace meshdeck
