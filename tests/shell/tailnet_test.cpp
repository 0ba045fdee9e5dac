// Acting on the tailnet from the Tailscale screen, through the app record against a
// stand-in `tailscale` that keeps its state between calls: the exit node and LAN access,
// the account, disconnecting and connecting, a ping on a row, one change at a time, and a
// refusal that explains itself.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>

#include "platform/json.h"
#include "support/posting_host.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "tailscale/fetch.h"
#include "tailscale/screen.h"
#include "ui/accessibility.h"

namespace meshdeck {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::Tree;

class Tailnet : public testing::ScreenTest {
  protected:
    void SetUp() override {
        dir.write("bin/tailscale", "#!/bin/sh\nexec python3 " + std::string(MESHDECK_TEST_DATA) +
                                       "/support/fake_tailscale.py \"$@\"\n");
        ::chmod(dir.file("bin/tailscale").c_str(), 0755);
        writeState(stateWith(R"([{"id": "a1b2", "tailnet": "ops@example.org", "login": "ops@example.org"},
                         {"id": "c3d4", "tailnet": "Acme Corp", "login": "alice@acme.com"}])",
                             R"([{"id": "n1", "name": "build-box", "ip": "100.88.14.2", "relay": "fra", "latency": "87ms"},
                      {"id": "n2", "name": "nas", "ip": "100.70.1.9", "online": false},
                      {"id": "n3", "name": "exit-sg", "ip": "100.64.0.9", "exit_option": true},
                      {"id": "n4", "name": "se-got-wg-001", "ip": "100.90.0.1", "exit_option": true,
                       "country": "Sweden", "city": "Gothenburg"}])"));
        a.services().tailscale.setFetch([] { return fetchStatus(); });
        a.attachWindow(&host);
        a.open(Screen::tailscale);
        a.services().tailscale.refresh();
        build();  // the screen opens: what the controls offer is read
        ASSERT_TRUE(host.runUntil([&] { return has("Account: ops@example.org"); }));
    }
    void TearDown() override {
        // What runs in the background answers the app, which goes with the test.
        EXPECT_TRUE(host.runUntil([&] { return a.tailnet().idle(); }));
        a.detachWindow();
    }

    // The stand-in's state: running on account a1b2, with these accounts and peers (JSON).
    std::string stateWith(const std::string& accounts, const std::string& peers) {
        return R"({"backend": "Running", "account": "a1b2", "exit": "", "lan": false,
            "operator": true, "suggest": "se-got-wg-001", "log": ")" + dir.file("calls.log") +
               R"(", "accounts": )" + accounts + R"(, "peers": )" + peers + "}";
    }
    void writeState(const std::string& json) { dir.write("state.json", json); }
    // The tailnet as `json` says from now on, read again and the screen opened anew.
    void becomes(const std::string& json, const std::string& shown) {
        writeState(json);
        a.open(Screen::overview);
        build();
        a.open(Screen::tailscale);
        a.services().tailscale.refresh();
        settle(shown);
        EXPECT_TRUE(host.runUntil([&] { return a.tailnet().idle(); }));
    }
    // Opens the menu of the row showing `text`.
    void rowMenu(const std::string& text) {
        Tree t = build();
        ASSERT_TRUE(t.has(text)) << text;
        const ui::Node& row = t.at(t.find(text));
        frame.pointerPress(row.rect.x + 2, row.rect.y + 2, ui::Button::Right);
    }
    std::string calls() { return testing::readFile(dir.file("calls.log")); }
    bool has(const std::string& text) { return build().has(text); }
    const ui::Node& node(const std::string& text) {
        Tree t = build();
        EXPECT_TRUE(t.has(text)) << text;
        return t.at(std::max(t.find(text), 0));
    }
    // Chooses the open menu's item labelled `label`.
    void choose(const std::string& label) {
        ASSERT_TRUE(frame.menu());
        const auto& items = frame.menu()->items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].label == label) {
                frame.click(frame.menu()->itemId(i));
                return;
            }
        FAIL() << "no item " << label;
    }
    // Runs what was posted until the change and the reading after it are in.
    void settle(const std::string& shown) {
        EXPECT_TRUE(host.runUntil([&] { return has(shown); })) << shown;
    }

    TempDir dir;
    ScopedEnv path{"PATH", dir.file("bin") + ":/usr/bin:/bin"};
    ScopedEnv state{"FAKE_TAILSCALE_STATE", dir.file("state.json")};
    testing::PostingHost host;
};

TEST_F(Tailnet, ChoosingAnExitNodeAndLanAccess) {
    click(node("Exit node: none"));
    ASSERT_TRUE(frame.menu());
    const auto& items = frame.menu()->items;
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].label, "None");
    EXPECT_EQ(items[0].checked, true);
    EXPECT_EQ(items[1].label, "Allow LAN access");
    EXPECT_EQ(items[1].checked, false);
    EXPECT_EQ(items[2].label, "se-got-wg-001");  // the suggestion first
    EXPECT_EQ(items[2].detail, "suggested");
    choose("exit-sg");
    EXPECT_TRUE(has("Exit node: setting…"));  // busy, and every control ignores presses
    click(node("Disconnect"));
    EXPECT_FALSE(frame.menu());
    settle("Exit node: exit-sg");
    EXPECT_NE(calls().find("set --exit-node=100.64.0.9\n"), std::string::npos) << calls();
    EXPECT_EQ(calls().find("down"), std::string::npos);

    click(node("Exit node: exit-sg"));
    choose("Allow LAN access");
    settle("Exit node: exit-sg");
    EXPECT_TRUE(host.runUntil([&] {
        click(node("Exit node: exit-sg"));
        const bool checked = frame.menu() && frame.menu()->items[1].checked == true;
        frame.key(ui::Key::Escape);
        return checked;
    }));
    EXPECT_NE(calls().find("set --exit-node-allow-lan-access=true\n"), std::string::npos);
    click(node("Exit node: exit-sg"));
    choose("None");
    settle("Exit node: none");
    EXPECT_NE(calls().find("set --exit-node=\n"), std::string::npos);
}

// A reading of the daemon's stream says whether LAN access is allowed: the tool's
// preferences are not run for it; the tool's own reading still asks the tool.
TEST_F(Tailnet, LanAccessFromTheStreamRunsNoPrefs) {
    auto reopen = [&] {
        a.open(Screen::overview);
        build();
        a.open(Screen::tailscale);
        build();
        EXPECT_TRUE(host.runUntil([&] { return a.tailnet().idle(); }));
    };
    auto lanChecked = [&] {
        click(node("Exit node: none"));
        const bool checked = frame.menu() && frame.menu()->items[1].checked == true;
        frame.key(ui::Key::Escape);
        return checked;
    };
    statusSnapshot live = *a.services().tailscale.snapshot();
    live.Source = tailscaleSource::stream;
    live.AllowLAN = true;  // the stand-in tool says false
    a.services().tailscale.set(live);
    dir.write("calls.log", "");
    reopen();
    EXPECT_EQ(calls().find("debug prefs"), std::string::npos) << calls();
    EXPECT_TRUE(lanChecked());
    live.Source = tailscaleSource::tool;
    a.services().tailscale.set(live);
    reopen();
    EXPECT_NE(calls().find("debug prefs"), std::string::npos) << calls();
    EXPECT_FALSE(lanChecked());
}

TEST_F(Tailnet, AccountsDisconnectAndConnect) {
    click(node("Account: ops@example.org"));
    ASSERT_TRUE(frame.menu());
    EXPECT_EQ(frame.menu()->items[0].checked, true);
    // A personal tailnet is named after its account: the name is said once.
    EXPECT_EQ(frame.menu()->items[0].detail, "");
    EXPECT_EQ(frame.menu()->items[1].detail, "Acme Corp");
    choose("alice@acme.com");
    settle("Account: alice@acme.com");
    EXPECT_NE(calls().find("switch -- c3d4\n"), std::string::npos);

    click(node("Disconnect"));
    settle("Connect");
    EXPECT_FALSE(has("Exit node: none"));  // while stopped: no exit node to choose
    EXPECT_TRUE(has("Account: alice@acme.com"));
    click(node("Connect"));
    settle("Disconnect");
    const std::string log = calls();
    EXPECT_LT(log.find("down\n"), log.find("up\n"));
}

TEST_F(Tailnet, APingShowsOnItsRowForAMinute) {
    Time clock = now();
    ScopedNow fixed([&] { return clock; });
    click(node("build-box"));  // the row has the focus
    frame.key(ui::Key::Action);  // Ctrl+P
    EXPECT_TRUE(has("pinging…"));
    settle("relay fra · 87 ms");
    EXPECT_NE(calls().find("ping -c 1 --timeout 5s -- 100.88.14.2\n"), std::string::npos);
    build();
    const ui::AccessibleTree tree = ui::accessibleTree(frame);
    bool named = false;
    for (const auto& n : tree.nodes)
        named |= n.role == ui::Role::ListItem && n.name.find("relay fra · 87 ms") != std::string::npos;
    EXPECT_TRUE(named);

    // The menu's "Ping" on an offline peer: no reply, in the warning colour.
    rowMenu("nas");
    choose("Ping");
    settle("no reply");
    Tree t = build();
    EXPECT_EQ(t.at(t.find("no reply")).style.color, theme.warning);
    clock = addDuration(clock, std::chrono::seconds(61));
    EXPECT_FALSE(has("relay fra · 87 ms"));
}

// A ping that gets no reply, however it ends, says "no reply" on its row and why on the
// screen's last line, muted: it changed nothing, so it is no error.
TEST_F(Tailnet, APingWithoutAReplySaysSoOnItsRow) {
    becomes(stateWith(R"([{"id": "a1b2", "tailnet": "example.org", "login": "ops@example.org"}])",
                      R"([{"id": "n2", "name": "nas", "ip": "100.70.1.9", "online": false},
                          {"id": "n5", "name": "old-box", "ip": "100.70.1.10", "ping": "old"},
                          {"id": "n6", "name": "dying", "ip": "100.70.1.11", "ping": "killed"}])"),
            "old-box");
    struct Case {
        const char* peer;
        const char* why;
    } cases[] = {
        {"nas", "ping \"100.70.1.9\" timed out"},
        {"old-box", "timeout waiting for ping reply"},  // before 1.26
        {"dying", "tailscale ended by signal: killed"},
    };
    for (const auto& c : cases) {
        rowMenu(c.peer);
        choose("Ping");
        settle(c.why);
        Tree t = build();
        EXPECT_EQ(t.at(t.find(c.why)).style.color, theme.muted) << c.peer;
        // The answer is on the peer's own row: the one that says "no reply" holds its name.
        ASSERT_TRUE(t.has("no reply")) << c.peer;
        const ui::AccessibleTree tree = ui::accessibleTree(frame);
        bool onItsRow = false;
        for (const auto& n : tree.nodes)
            onItsRow |= n.role == ui::Role::ListItem && n.name.find(c.peer) != std::string::npos &&
                        n.name.find("no reply") != std::string::npos;
        EXPECT_TRUE(onItsRow) << c.peer;
    }
}

// Values from the reading and the tool's lists that would reach the tool as flags are
// refused: a peer whose address is a flag has no "Ping", an account whose id is one cannot
// be chosen, and nothing of theirs is run.
TEST_F(Tailnet, AValueThatIsAFlagIsNeverRun) {
    becomes(stateWith(R"([{"id": "a1b2", "tailnet": "example.org", "login": "ops@example.org"},
                          {"id": "--operator=mallory", "tailnet": "evil.org", "login": "-evil@x"},
                          {"id": "remove", "tailnet": "evil.org", "login": "gone@x"}])",
                      R"([{"id": "n7", "name": "hostile", "ip": "--timeout=30s", "exit_option": true}])"),
            "hostile");
    rowMenu("hostile");
    ASSERT_TRUE(frame.menu());
    for (const auto& item : frame.menu()->items) EXPECT_NE(item.label, "Ping");
    frame.key(ui::Key::Escape);
    click(node("hostile"));
    frame.key(ui::Key::Action);  // Ctrl+P
    EXPECT_FALSE(has("pinging…"));

    click(node("Exit node: none"));
    ASSERT_TRUE(frame.menu());
    for (const auto& item : frame.menu()->items)
        EXPECT_TRUE(item.label != "hostile" || !item.enabled);
    choose("hostile");
    frame.key(ui::Key::Escape);

    for (const char* account : {"-evil@x", "gone@x"}) {
        click(node("Account: ops@example.org"));
        ASSERT_TRUE(frame.menu());
        for (const auto& item : frame.menu()->items)
            EXPECT_TRUE(item.label != account || !item.enabled) << item.label;
        choose(account);
        frame.key(ui::Key::Escape);
    }
    host.runPosted();
    EXPECT_EQ(calls().find("ping"), std::string::npos) << calls();
    EXPECT_EQ(calls().find("--operator"), std::string::npos) << calls();
    EXPECT_EQ(calls().find("switch -- "), std::string::npos) << calls();
    EXPECT_EQ(calls().find("--exit-node=-"), std::string::npos) << calls();
}

// A user who is not the daemon's operator is told how to become one, with their own name;
// nothing is retried.
TEST_F(Tailnet, ARefusedChangeSaysWhy) {
    std::string json = testing::readFile(dir.file("state.json"));
    json.replace(json.find("\"operator\": true"), 16, "\"operator\": false");
    writeState(json);
    click(node("Disconnect"));
    const std::string user = ::getpwuid(::geteuid())->pw_name;
    const std::string why = "Tailscale refused the change: run once  sudo tailscale set --operator=" + user;
    settle(why);
    Tree t = build();
    EXPECT_EQ(t.at(t.find(why)).style.color, theme.danger);
    EXPECT_TRUE(has("Disconnect"));  // still running
    host.runPosted();
    std::string log = calls();
    std::size_t downs = 0;
    for (std::size_t at = log.find("down\n"); at != log.npos; at = log.find("down\n", at + 1)) ++downs;
    EXPECT_EQ(downs, 1u);
}

// The exit node menu over a large estate: the tailnet's own exit nodes by name, then 300
// location nodes grouped under their countries with the city beside each; offline ones
// shown but not choosable; the filter narrows by name, country or city.
TEST(TailnetMenu, GroupsLocationsAndFilters) {
    statusSnapshot s;
    s.BackendState = "Running";
    const char* countries[] = {"Sweden", "Germany", "Japan"};
    const char* cities[] = {"Gothenburg", "Frankfurt", "Tokyo"};
    for (int i = 0; i < 300; ++i) {
        peerInfo p;
        p.Hostname = "loc-" + std::to_string(1000 + i);
        p.IPv4 = "100.90." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        p.Online = i % 10 != 0;
        p.ExitNodeOpt = true;
        p.Country = countries[i % 3];
        p.City = cities[i % 3];
        s.Peers.push_back(p);
    }
    for (const char* name : {"zeta-exit", "alpha-exit"}) {
        peerInfo p;
        p.Hostname = name;
        p.IPv4 = "100.64.0.1";
        p.Online = true;
        p.ExitNodeOpt = true;
        s.Peers.push_back(p);
    }
    s.Peers[5].ExitNode = true;
    std::vector<tsAction> asked;
    auto items = exitNodeMenu(s, {}, [&](tsAction a) { asked.push_back(a); });
    ASSERT_EQ(items.size(), 2u + 2 + 3 + 300);
    EXPECT_EQ(items[2].label, "alpha-exit");
    EXPECT_EQ(items[3].label, "zeta-exit");
    EXPECT_TRUE(items[4].heading);
    EXPECT_EQ(items[4].label, "Germany");
    EXPECT_EQ(items[5].label, "loc-1001 · Frankfurt");
    EXPECT_EQ(items[105].label, "Japan");
    EXPECT_EQ(items[206].label, "Sweden");
    EXPECT_EQ(items[0].checked, false);  // loc-1005 is in use
    const auto labelled = [&](std::string_view start) {
        return *std::find_if(items.begin(), items.end(),
                             [&](const ui::MenuItem& m) { return m.label.starts_with(start); });
    };
    EXPECT_EQ(labelled("loc-1005").checked, true);
    // The node in use is not greyed like an offline one; choosing it again changes nothing.
    EXPECT_TRUE(labelled("loc-1005").enabled);
    labelled("loc-1005").run();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(items[0].enabled);
    EXPECT_FALSE(labelled("loc-1010").enabled);  // offline
    items[5].run();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args, (std::vector<std::string>{"set", "--exit-node=100.90.0.1"}));

    testing::FakeTextMeasure measure;
    ui::Frame frame{measure};
    frame.build([&](ui::Ctx& c) { c.menuButton("Exit node: loc-1005", [&] { return items; }); },
                ui::Theme::light(), 440, 560);
    frame.key(ui::Key::Tab);
    frame.key(ui::Key::Enter);
    ASSERT_TRUE(frame.menu() && frame.menu()->filter);
    frame.typed("tokyo");
    EXPECT_EQ(frame.menu()->shown.size(), 2u + 1 + 100);
    frame.key(ui::Key::SelectAll);
    frame.typed("loc-102");
    EXPECT_EQ(frame.menu()->shown.size(), 2u + 3 + 10);  // loc-1020 to loc-1029 in three countries
}

}  // namespace
}  // namespace meshdeck
